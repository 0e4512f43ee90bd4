/*
 * Checks how a payment specification is read, written and copied. An absent how stays empty and is
 * written as null, while an absent when falls back to PAGADOPO. Errors inside the nested record
 * carry the path down to the key that failed.
 */
#include "model/config/payment_spec.h"

#include <gtest/gtest.h>

#include "support/read_errors.h"
#include "support/record_property.h"
#include "support/record_text.h"

#include "foundation/json.h"

namespace json = km::json;
using km::PaymentSpec;
using km::PaymentSpecHow;

using km::test::readAs;

namespace {

constexpr const char* kRichPaymentSpec =
    R"({"how":{"card":true,"safePayAfter":true,"kiosko":true,"sella":true,"nexi":true,"cashAllowed":true},)"
    R"("when":"PAGAPRIMA"})";

std::string write(const PaymentSpec& p) {
    return json::serialize(p.toJson());
}

}  // namespace

TEST(PaymentSpec, RoundTripAndDefaults) {
    EXPECT_EQ(write(readAs<PaymentSpec>(kRichPaymentSpec)), kRichPaymentSpec);
    const PaymentSpec empty = readAs<PaymentSpec>("{}");
    EXPECT_FALSE(empty.how);
    EXPECT_EQ(write(empty), R"({"how":null,"when":"PAGADOPO"})");
    // An empty how object is not the same as an absent one: it gives a record whose six flags are
    // all false.
    EXPECT_EQ(json::serialize(readAs<PaymentSpec>(R"({"how":{}})").how->toJson()),
              R"({"card":false,"safePayAfter":false,"kiosko":false,"sella":false,"nexi":false,)"
              R"("cashAllowed":false})");
}

TEST(PaymentSpec, CopySharesItsHowRecord) {
    const PaymentSpec source = readAs<PaymentSpec>(kRichPaymentSpec);
    PaymentSpec copy = source.copy();
    EXPECT_EQ(copy.how, source.how);
    // Changing when on the copy must leave the source at PAGAPRIMA, so this field belongs to each
    // object separately.
    copy.when = "PAGADOPO";
    EXPECT_EQ(source.when, "PAGAPRIMA");
    // Copying also has to work when there is no how record to pass on.
    EXPECT_FALSE(readAs<PaymentSpec>("{}").copy().how);
}

TEST(PaymentSpec, WrongTypesFailTheRead) {
    km::test::expectReadErrors<km::PaymentSpec>({
        {R"({"how":true})", "how: expected object, got boolean"},
        {R"({"how":{"nexi":"1"}})", "how.nexi: expected boolean, got text"},
        {R"({"when":0})", "when: expected text, got number"},
    });
}

KM_RECORD_PROPERTY(km::PaymentSpec, kRichPaymentSpec);
KM_RECORD_PROPERTY(
    km::PaymentSpecHow,
    R"({"card":true,"safePayAfter":false,"kiosko":true,"sella":false,"nexi":true,"cashAllowed":true})");
