/*
 * Checks three small records around an order: its status, its totals and the context used while
 * totals are computed. The first two are read from JSON and written back, with different
 * tolerance: a wrong value fails the status read but only empties an amount in the totals. The
 * context is built in code, takes its default currency from the global configuration and can lend
 * out a temporary copy of itself.
 */
#include "model/orders/order_status.h"

#include <gtest/gtest.h>

#include "support/read_errors.h"
#include "support/record_property.h"
#include "support/record_text.h"

#include "model/config/configuration.h"
#include "model/orders/order_total_context.h"
#include "model/orders/order_totals.h"

using km::Decimal;
using km::OrderStatus;
using km::OrderTotalContext;
using km::OrderTotals;
using km::test::readAs;
using km::test::textOf;

namespace {

constexpr const char* kStatus =
    R"({"isPrinted":true,"isParked":true,"createdAt":"2024-03-05T19:00:00.000Z",)"
    R"("parkedAt":"2024-03-05T19:05:00.000Z","printedAt":"2024-03-05T19:10:00.000Z"})";
constexpr const char* kTotals = R"({"items":"42.5","discounts":"-4.25","payments":"-40","change":"-1.75"})";

}  // namespace

KM_RECORD_PROPERTY(km::OrderStatus, kStatus);
KM_RECORD_PROPERTY(km::OrderTotals, kTotals);

TEST(OrderStatus, RoundTripAndDefaults) {
    EXPECT_EQ(km::test::roundTrip<OrderStatus>(kStatus), kStatus);
    // Lower bound for createdAt, which takes the current UTC time when the key is missing, both on
    // reading and in create().
    const km::DateTime before = km::DateTime::nowUtc();
    const OrderStatus s = readAs<OrderStatus>("{}");
    EXPECT_FALSE(s.isPrinted || s.isParked || s.parkedAt || s.printedAt);
    EXPECT_TRUE(s.createdAt.isUtc());
    EXPECT_GE(s.createdAt, before);
    EXPECT_LE(s.createdAt, km::DateTime::nowUtc());
    EXPECT_GE(OrderStatus::create().createdAt, before);
    EXPECT_EQ(textOf(readAs<OrderStatus>(R"({"createdAt":"2024-03-05T19:00:00.000Z"})")),
              R"({"isPrinted":false,"isParked":false,"createdAt":"2024-03-05T19:00:00.000Z",)"
              R"("parkedAt":null,"printedAt":null})");
    km::test::expectReadErrors<OrderStatus>({
        {R"({"isPrinted":1})", "isPrinted: expected boolean, got number"},
        {R"({"createdAt":"adesso"})", "createdAt: expected ISO-8601 date"},
        {R"({"parkedAt":12})", "parkedAt: expected text, got number"},
    });
}

// Absent, null and unusable amounts all end up as null in the written text. An amount given as a
// number is written back as text, so 12 becomes "12", and a decimal comma is normalized, so
// "-1,50" becomes "-1.5".
TEST(OrderTotals, AmountsNeverFailTheRead) {
    EXPECT_EQ(km::test::roundTrip<OrderTotals>(kTotals), kTotals);
    constexpr const char* kEmpty = R"({"items":null,"discounts":null,"payments":null,"change":null})";
    EXPECT_EQ(km::test::roundTrip<OrderTotals>("{}"), kEmpty);
    EXPECT_EQ(
        km::test::roundTrip<OrderTotals>(R"({"items":"dieci","discounts":[1],"payments":true,"change":{}})"),
        kEmpty);
    EXPECT_EQ(km::test::roundTrip<OrderTotals>(R"({"items":12,"discounts":"-1,50"})"),
              R"({"items":"12","discounts":"-1.5","payments":null,"change":null})");
}

TEST(OrderTotalContext, NewContextAndTemporaryCopies) {
    // The configuration is one object shared by the whole test program, so it is reset before use
    // and again once the symbol has been read.
    km::Configuration::resetForTests();
    km::Configuration::instance().defaultCurrencySymbol = "CHF";
    OrderTotalContext c = OrderTotalContext::create(true);
    EXPECT_TRUE(c.isSplitPayment);
    EXPECT_EQ(c.currencySymbol, "CHF");
    EXPECT_EQ(OrderTotalContext::create(false, "€").currencySymbol, "€");
    EXPECT_FALSE(c.currentTotal || c.levelLockedPrice || c.composedItemRowId);
    EXPECT_EQ(c.parentTotal, Decimal());
    EXPECT_EQ(c.level, 0);
    km::Configuration::resetForTests();

    c.currentTotal = Decimal::fromInt64(10);
    c.netToPay = Decimal::fromInt64(8);
    // The callback works on a copy: it computes 10 + 5 = 15 and returns that, while c keeps its
    // total of 10, its netToPay of 8 and its level 0.
    const Decimal result = c.withTemporaryContext([](OrderTotalContext& t) {
        t.currentTotal = *t.currentTotal + Decimal::fromInt64(5);
        t.netToPay = Decimal();
        t.level = 3;
        return *t.currentTotal;
    });
    EXPECT_EQ(result, Decimal::fromInt64(15));
    EXPECT_EQ(c.currentTotal, Decimal::fromInt64(10));
    EXPECT_EQ(c.netToPay, Decimal::fromInt64(8));
    EXPECT_EQ(c.level, 0);
    const OrderTotalContext copy = c.copy();
    // The configuration was reset long before this line, so "CHF" shows that the symbol was stored
    // when the context was created.
    EXPECT_EQ(copy.currencySymbol, "CHF");
    EXPECT_EQ(copy.currentTotal, c.currentTotal);
}
