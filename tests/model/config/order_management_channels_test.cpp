/*
 * Pins the JSON form of three configuration records: what an empty object turns into, that a
 * filled text comes back character for character, and which message a badly typed value gives. The
 * comparisons are made on text, so key order and number format count as much as the values. The
 * filled texts at the top serve both the round trips and the registrations at the end.
 */
#include <gtest/gtest.h>

#include "support/record_property.h"
#include "support/record_test_helpers.h"

#include "foundation/json.h"
#include "model/config/asterisk_pbx_config.h"
#include "model/config/notification_channel.h"
#include "model/config/order_management.h"

namespace json = km::json;
using km::AsteriskPBXConfig;
using km::OrderManagement;
using km::test::readAs;
using km::test::readErrorOf;
using km::test::roundTrip;

namespace {

// Each value here differs from its default, so a key that the reader skipped would come back as
// the default and break the round trip.
constexpr const char* kRichOrderManagement =
    R"({"ordersBySlot":4,"orderMargin":20,"slotDuration":10,"addSlotThreshold":2,"orderWeightIsOne":true,)"
    R"("shopOrderHasWeightZero":true,"slotByModeSelectionHook":"byMode","futureReservationDays":3,)"
    R"("futureReservationDaysStart":1,"handleTakeAwayAndDeliveryOrdersWithSeparateCounter":false,)"
    R"("keepOrderNumberAcrossRelatedTakeAwayAndDeliveryOrders":false,)"
    R"("numberTakeAwayAndDeliveryOrdersByRequestedDay":true,"printAdvance":15,"printAdvanceForLocalOrders":5,)"
    R"("defaultOrderType":"takeaway","showSlotsOnlyInWorkingHours":false,"showPreparationTimeField":true,)"
    R"("highlightedProductDescription":"Consigliato","highlightedProductsFirst":false,)"
    R"("printPreviewOnTakeAwayDeliveryOrders":true})";
constexpr const char* kRichChannel =
    R"({"type":"email","username":"mailer","password":"pw","apiKey":"key","serverAddress":"smtp.example.com",)"
    R"("senderName":"Da Mario","replyTo":"info@example.com"})";
constexpr const char* kRichPbx =
    R"({"enabled":true,"host":"pbx.example.com","username":"ami","password":"pw","port":5038})";

}  // namespace

TEST(OrderManagement, DefaultsAndRoundTrip) {
    const auto empty = readAs<OrderManagement>("{}");
    // This flag has three states: unset is kept apart from false and is written as null, unlike
    // the other booleans, which fall back to true or false.
    EXPECT_FALSE(empty.numberTakeAwayAndDeliveryOrdersByRequestedDay.has_value());
    EXPECT_EQ(
        json::serialize(empty.toJson()),
        R"({"ordersBySlot":0,"orderMargin":30,"slotDuration":15,"addSlotThreshold":0,"orderWeightIsOne":false,)"
        R"("shopOrderHasWeightZero":false,"slotByModeSelectionHook":"","futureReservationDays":0,)"
        R"("futureReservationDaysStart":0,"handleTakeAwayAndDeliveryOrdersWithSeparateCounter":true,)"
        R"("keepOrderNumberAcrossRelatedTakeAwayAndDeliveryOrders":true,)"
        R"("numberTakeAwayAndDeliveryOrdersByRequestedDay":null,"printAdvance":-1,"printAdvanceForLocalOrders":-1,)"
        R"("defaultOrderType":"delivery","showSlotsOnlyInWorkingHours":true,"showPreparationTimeField":false,)"
        R"("highlightedProductDescription":"Best Seller","highlightedProductsFirst":true,)"
        R"("printPreviewOnTakeAwayDeliveryOrders":false})");
    EXPECT_EQ(empty.toJson().as_object().size(), 20u);
    EXPECT_EQ(roundTrip<OrderManagement>(kRichOrderManagement), kRichOrderManagement);
    // Fractions are cut toward zero, not rounded: 12.7 gives 12 and -12.7 gives -12, where
    // rounding down would give -13. The null printAdvance in the second text is accepted without
    // an error.
    EXPECT_EQ(readAs<OrderManagement>(R"({"orderMargin":12.7})").orderMargin, 12);
    EXPECT_EQ(readAs<OrderManagement>(R"({"orderMargin":-12.7,"printAdvance":null})").orderMargin, -12);
    EXPECT_EQ(readErrorOf<OrderManagement>(R"({"orderMargin":"30"})"),
              "orderMargin: expected number, got text");
    EXPECT_EQ(readErrorOf<OrderManagement>(R"({"orderWeightIsOne":1})"),
              "orderWeightIsOne: expected boolean, got number");
}

TEST(NotificationChannel, EmptyAndRoundTrip) {
    // Absent settings are written as null rather than left out, so even an empty channel is
    // written with its seven keys.
    EXPECT_EQ(roundTrip<km::NotificationChannel>("{}"),
              R"({"type":null,"username":null,"password":null,"apiKey":null,"serverAddress":null,)"
              R"("senderName":null,"replyTo":null})");
    EXPECT_EQ(roundTrip<km::NotificationChannel>(kRichChannel), kRichChannel);
    // The error names the key, never the value.
    EXPECT_EQ(readErrorOf<km::NotificationChannel>(R"({"password":12345})"),
              "password: expected text, got number");
}

TEST(AsteriskPBXConfig, PortMustBeAnInteger) {
    EXPECT_EQ(roundTrip<AsteriskPBXConfig>(kRichPbx), kRichPbx);
    EXPECT_EQ(roundTrip<AsteriskPBXConfig>("{}"),
              R"({"enabled":false,"host":null,"username":null,"password":null,"port":null})");
    // The port is stricter than orderMargin above: the way the number is spelled counts. 5038.0
    // and 5e3 have whole values, yet both fail because they are not written as plain integers, and
    // the message then says "got number" since the JSON type itself is a number.
    const std::pair<const char*, const char*> failures[] = {
        {R"({"port":5038.5})", "port: expected integer, got number"},
        {R"({"port":5038.0})", "port: expected integer, got number"},
        {R"({"port":5e3})", "port: expected integer, got number"},
        {R"({"port":"5038"})", "port: expected integer, got text"},
        {R"({"enabled":"true"})", "enabled: expected boolean, got text"},
    };
    km::test::expectReadErrors<AsteriskPBXConfig>(failures);
}

KM_RECORD_PROPERTY(km::OrderManagement, kRichOrderManagement);
KM_RECORD_PROPERTY(km::NotificationChannel, kRichChannel);
KM_RECORD_PROPERTY(km::AsteriskPBXConfig, kRichPbx);
