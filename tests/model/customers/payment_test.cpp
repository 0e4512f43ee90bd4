/*
 * Checks payments and discounts: reading and writing, creation, applying an amount, rounding and
 * copying. A discount is a payment with four more fields and its own rules, so many checks run on
 * both and look at where they differ, above all in default name, flags and the sign and size of
 * the applied amount. Reading and create fill in what depends on the type, but not in the same
 * way. Only the creation test changes the shared Configuration, and it resets it before and after.
 */
#include "model/customers/payment.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "support/decimal_text.h"
#include "support/record_property.h"
#include "support/record_test_helpers.h"

#include "foundation/json.h"
#include "model/config/configuration.h"
#include "model/customers/discount.h"
#include "support/json_test_helpers.h"

namespace json = km::json;
using km::Decimal;
using km::Discount;
using km::Payment;
using km::StringMap;

using km::test::readAs;

namespace {

using km::test::keysOf;

using km::test::dec;

std::string write(const Payment& p) {
    return json::serialize(p.toJson());
}

// Every key with a value other than its default.
constexpr const char* kRichPayment =
    R"({"id":"p1","type":"creditcard","group":"G","code":"C1","name":"VISA","currency":"EUR",)"
    R"("extraFields":{"terminal":"7","mode":"a"},"value":"2.5","isPaymentHandledByDevice":true,)"
    R"("externalHandlerType":"argentea","externalHandlerAddress":"10.0.0.5","fatturaElettronicaPaymentType":"MP08",)"
    R"("ibanCode":"IT60X0542811101000000123456","valueCanBeModifiedOnBill":true,"isPreferredPayment":false,)"
    R"("isPreferredPaymentOnPreview":true,"moneyAcceptorIds":["m1","m2"],"isLotteryCashBack":true,)"
    R"("isDelayedPayment":false,"isCashDrawal":true,"canBeUsedOnPOS":false,"canBeUsedOnHandheld":false,)"
    R"("canBeUsedOnApp":false,"canBeUsedOnTakeAway":true,"canBeUsedOnDelivery":true,"canBeUsedOnSelfOrdering":true,)"
    R"("costCenterId":"cc1","statTags":["bar","food"],"isDiscountToPay":true,"vatRate":"22","forcedTender":"5",)"
    R"("generatesWasteMovement":true,"isGroupWide":true,"allowedOperators":["o1"],)"
    R"("flags":{"round_5_cents":"1","ekk":"k"},"descrizioneEstesa":[],"multiLanguageOrderDescription":[],)"
    R"("billDescription":[{"main":true,"contenuto":"Carta","lingua":"IT"}],"externalDescription":[],)"
    R"("descrizione":[{"main":false,"contenuto":"Card","lingua":"EN"}]})";

// The "custom" flag matters: a payment would drop it on reading, but a discount keeps its flags as
// they came. The four keys that only a discount has stand just before the five description lists.
constexpr const char* kRichDiscount =
    R"({"id":"d1","type":"discount","group":null,"code":"S10","name":"SCONTO 10","currency":null,)"
    R"("extraFields":null,"value":"10","isPaymentHandledByDevice":false,"externalHandlerType":null,)"
    R"("externalHandlerAddress":null,"fatturaElettronicaPaymentType":null,"ibanCode":null,)"
    R"("valueCanBeModifiedOnBill":true,"isPreferredPayment":null,"isPreferredPaymentOnPreview":null,)"
    R"("moneyAcceptorIds":null,"isLotteryCashBack":false,"isDelayedPayment":false,"isCashDrawal":false,)"
    R"("canBeUsedOnPOS":true,"canBeUsedOnHandheld":false,"canBeUsedOnApp":true,"canBeUsedOnTakeAway":true,)"
    R"("canBeUsedOnDelivery":false,"canBeUsedOnSelfOrdering":false,"costCenterId":null,"statTags":["wine"],)"
    R"("isDiscountToPay":false,"vatRate":null,"forcedTender":null,"generatesWasteMovement":false,)"
    R"("isGroupWide":true,"allowedOperators":null,"flags":{"custom":"x","round_5_cents":"1"},)"
    R"("isPercentage":true,"reference":"promo","applyBefore":true,"applyToStatTags":true,)"
    R"("descrizioneEstesa":[],"multiLanguageOrderDescription":[],"billDescription":[],"externalDescription":[],)"
    R"("descrizione":[{"main":true,"contenuto":"Sconto vino","lingua":"IT"}]})";

// A holder of flags that is not a payment, used to show that the rounding flag turns such a holder
// down.
struct OtherFlagHolder : km::ObjectWithGenericFlags {};

}  // namespace

TEST(Payment, RoundTripKeepsWriterOrder) {
    EXPECT_EQ(write(readAs<Payment>(kRichPayment)), kRichPayment);
}

TEST(Payment, EmptyObjectTakesDefaults) {
    Payment p = readAs<Payment>("{}");
    EXPECT_EQ(p.id.size(), 36u);
    EXPECT_NE(p.id, readAs<Payment>("{}").id);
    // Reading adds no descriptions, whereas create makes one for the bill.
    EXPECT_TRUE(p.descriptions.empty());
    // Though the text has no flags, the payment gets a map with round_5_cents at "0". The type
    // "cash" also supplies the name "CONTANTI".
    EXPECT_EQ(
        write(p),
        R"({"id":")" + p.id +
            R"(","type":"cash","group":null,"code":null,"name":"CONTANTI","currency":null,"extraFields":null,)"
            R"("value":null,"isPaymentHandledByDevice":false,"externalHandlerType":null,"externalHandlerAddress":null,)"
            R"("fatturaElettronicaPaymentType":null,"ibanCode":null,"valueCanBeModifiedOnBill":null,)"
            R"("isPreferredPayment":null,"isPreferredPaymentOnPreview":null,"moneyAcceptorIds":null,)"
            R"("isLotteryCashBack":false,"isDelayedPayment":true,"isCashDrawal":false,"canBeUsedOnPOS":true,)"
            R"("canBeUsedOnHandheld":true,"canBeUsedOnApp":true,"canBeUsedOnTakeAway":false,)"
            R"("canBeUsedOnDelivery":false,"canBeUsedOnSelfOrdering":false,"costCenterId":null,"statTags":null,)"
            R"("isDiscountToPay":false,"vatRate":null,"forcedTender":null,"generatesWasteMovement":false,)"
            R"("isGroupWide":false,"allowedOperators":null,"flags":{"round_5_cents":"0"},"descrizioneEstesa":[],)"
            R"("multiLanguageOrderDescription":[],"billDescription":[],"externalDescription":[],"descrizione":[]})");
}

TEST(Payment, NameDefaultsByTypeAndFlagsAreRebuilt) {
    EXPECT_EQ(readAs<Payment>(R"({"type":"discounttopay"})").name, "SCONTO A PAGARE");
    // A null name counts as a missing one and takes the default of the type.
    EXPECT_EQ(readAs<Payment>(R"({"type":"freeofchargededuction","name":null})").name, "OMAGGIO");
    EXPECT_EQ(readAs<Payment>(R"({"type":"other","name":""})").name, "");  // a given name stays, even empty
    // The map is rebuilt from the known flags: "other" goes, a missing round_5_cents is added as
    // "0", and ekk is kept when given but not added when absent.
    EXPECT_EQ(readAs<Payment>(R"({"flags":{"round_5_cents":"1","other":"1"}})").flags,
              (StringMap{{"round_5_cents", "1"}}));
    EXPECT_EQ(readAs<Payment>(R"({"flags":{"ekk":"e","other":"1"}})").flags,
              (StringMap{{"round_5_cents", "0"}, {"ekk", "e"}}));
}

TEST(Payment, AmountsReadByTheirOwnMoneyRules) {
    struct Case {
        const char* text;
        const char* value;    // written "value"
        const char* vatRate;  // written "vatRate"
    };
    // Only the value accepts a comma as decimal sign. A point is a decimal sign for both, so
    // "1.230" is 1.23 and not a thousand. Numbers are written back as text, hence the inner
    // quotes, and a value of an unsuitable kind, such as true or a list, reads as none without
    // failing the read.
    const Case cases[] = {
        {R"({"value":"2,50","vatRate":"2,50"})", R"("2.5")", "null"},  // no "," for the VAT rate
        {R"({"value":"1.230","vatRate":"22.0"})", R"("1.23")", R"("22")"},
        {R"({"value":3,"vatRate":10})", R"("3")", R"("10")"},
        {R"({"value":"abc","vatRate":"x"})", "null", "null"},  // text that is no number reads as none
        {R"({"value":true,"vatRate":[1]})", "null", "null"},
    };
    for (const auto& c : cases) {
        const boost::json::value written = readAs<Payment>(c.text).toJson();
        EXPECT_EQ(json::serialize(written.at("value")), c.value) << c.text;
        EXPECT_EQ(json::serialize(written.at("vatRate")), c.vatRate) << c.text;
    }
}

TEST(Payment, WrongTypesFailTheReadByKeyPath) {
    // The missing name is reported under "name", although the cause is a type with no default to
    // offer. When the outermost value is of the wrong kind there is no key to name, so the message
    // has no path.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"id":1})", "id: expected text, got number"},
        {R"({"isDelayedPayment":"true"})", "isDelayedPayment: expected boolean, got text"},
        {R"({"valueCanBeModifiedOnBill":0})", "valueCanBeModifiedOnBill: expected boolean, got number"},
        {R"({"extraFields":{"a":1}})", "extraFields.a: expected text, got number"},
        {R"({"flags":{"round_5_cents":true}})", "flags.round_5_cents: expected text, got boolean"},
        {R"({"flags":[]})", "flags: expected object, got list"},
        {R"({"statTags":["a",2]})", "statTags[1]: expected text, got number"},
        {R"({"moneyAcceptorIds":"m1"})", "moneyAcceptorIds: expected list, got text"},
        {R"({"billDescription":{}})", "billDescription: expected list, got object"},
        {R"({"type":"other"})", "name: no name, and the type has no default name"},
        {"[]", "expected object, got list"},
    };
    km::test::expectReadErrors<Payment>(cases);
    const std::pair<const char*, const char*> discountCases[] = {
        {R"({"type":"other"})", "name: no name, and the type has no default name"},
        {R"({"isPercentage":"yes"})", "isPercentage: expected boolean, got text"},
    };
    km::test::expectReadErrors<Discount>(discountCases);
}

TEST(Payment, CreateFillsWhatDependsOnTheOtherFields) {
    // The configuration is one instance for the whole program. It is reset first so that earlier
    // settings do not count, and again at the end so that "DE" does not reach later tests. The
    // language has to be set before create, which uses it for the description.
    km::Configuration::resetForTests();
    km::Configuration::instance().defaultLanguage = "DE";
    Payment p = Payment::create();
    EXPECT_EQ(p.id.size(), 36u);
    EXPECT_EQ(p.name, "CONTANTI");
    EXPECT_EQ(p.flags, (StringMap{{"round_5_cents", "0"}}));
    // The one description made is for the bill: it repeats the name, in the default language, and
    // is marked as main.
    const km::ItemDescriptionMap bill{
        {km::ItemDescriptionContext::Bill, {{"DE", km::ItemDescription{true, "CONTANTI", "DE"}}}}};
    EXPECT_EQ(p.descriptions, bill);

    Payment values;
    values.id = "given";
    values.type = "ticket";
    // Shows what create respects: the given "1" stays, "stale" is dropped as an unknown flag, and
    // the given id is not replaced.
    values.flags = StringMap{{"round_5_cents", "1"}, {"stale", "1"}};
    Payment ticket = Payment::create(values);
    EXPECT_EQ(ticket.id, "given");
    EXPECT_EQ(ticket.name, "TICKET");
    EXPECT_EQ(ticket.flags, (StringMap{{"round_5_cents", "1"}}));

    // No default name exists for this type, so create throws, where reading reports an error at
    // "name". Giving a name is enough to make the same values pass.
    values.type = "other";
    EXPECT_THROW(Payment::create(values), std::invalid_argument);
    values.name = "Buono pasto";
    EXPECT_EQ(Payment::create(values).name, "Buono pasto");

    // A created discount does get the rounding flag, unlike one read from an empty object, whose
    // flags stay unset. Its valueCanBeModifiedOnBill is false, where a payment starts with none.
    Discount d = Discount::create();
    EXPECT_EQ(d.type, "discount");
    EXPECT_EQ(d.name, "SCONTO");
    EXPECT_EQ(d.valueCanBeModifiedOnBill, false);
    EXPECT_EQ(d.flags, (StringMap{{"round_5_cents", "0"}}));
    EXPECT_EQ(d.descriptions.size(), 1u);
    km::Configuration::resetForTests();
}

TEST(Payment, ApplyByTheRulesOfPaymentTypesAndDiscounts) {
    // On a failed row the kind is printed as a number: 0 payment, 1 fixed, 2 percentage.
    enum Kind { payment, fixed, percentage };
    struct Case {
        Kind kind;
        const char* type;
        // An empty value or override means that none was given, which is not zero: a cash payment
        // with neither takes the whole base.
        std::optional<const char*> value;
        std::optional<const char*> override;
        const char* base;
        std::int64_t quantity;
        const char* expected;
    };
    // Results are negative because they are taken off the base. For a plain payment the override
    // comes first and is not multiplied: 1.25 at quantity 3 gives -1.25. Next comes value times
    // quantity, 2 x 3 giving -6, and last the base alone. The itemscredit type has no such last
    // step and gives 0 without an amount. Discount, rounding, free-of-charge and unknown types
    // give 0 on a plain payment, whatever the amounts.
    const Case cases[] = {
        {payment, "cash", {}, "10", "7", 1, "-10"},
        {payment, "cash", "2", {}, "7", 3, "-6"},
        {payment, "cash", {}, {}, "7.5", 4, "-7.5"},  // the base alone, whatever the quantity
        {payment, "creditcard", "2", "1.25", "7", 3, "-1.25"},
        {payment, "itemscredit", {}, {}, "7", 1, "0"},
        {payment, "itemscredit", "4", {}, "7", 2, "-8"},
        {payment, "servicecredit", {}, "3", "7", 2, "-3"},
        {payment, "discount", "5", "5", "7", 1, "0"},
        {payment, "cashroundings", {}, "0.05", "7", 1, "0"},
        {payment, "freeofchargededuction", {}, {}, "7", 1, "0"},
        {payment, "unknown", "5", "5", "7", 1, "0"},
        {percentage, "discount", "10", {}, "25", 1, "-2.5"},
        {percentage, "discount", "10", "20", "25", 1, "-5"},
        {percentage, "discount", {}, {}, "25", 1, "0"},
        {percentage, "discount", "10", {}, "33.33", 1, "-3.333"},  // not rounded here
        {percentage, "discount", "12.5", {}, "8", 3, "-3"},
        {fixed, "discount", "5", {}, "99", 3, "-15"},
        {fixed, "discount", "5", "2", "99", 2, "-4"},
        {fixed, "discount", {}, {}, "99", 2, "0"},
        {fixed, "freeofchargededuction", {}, {}, "12", 2, "-24"},
        {percentage, "freeofchargededuction", "50", "1", "12", 2, "-24"},
    };
    // In the discount rows the override replaces the value and quantity still multiplies it: fixed
    // 2 x 2 gives -4. A percentage is taken from the base first, so 12.5 percent of 8 is 1, and
    // quantity 3 makes it -3. A freeofchargededuction takes base times quantity, 12 x 2 giving
    // -24, and ignores percentage, value and override.
    for (const auto& c : cases) {
        Discount discount;
        discount.isPercentage = c.kind == percentage;
        Payment plain;
        // A discount applied through its payment type still takes its own rule.
        Payment& p = c.kind == payment ? plain : discount;
        p.type = c.type;
        // Amounts are set only where the row has them, so the other rows run with the unset state
        // of a new record.
        if (c.value) p.value = dec(*c.value);
        std::optional<Decimal> override;
        if (c.override) override = dec(*c.override);
        EXPECT_EQ(p.apply(dec(c.base), c.quantity, override).toString(), c.expected)
            << c.kind << " " << c.type << " " << c.base;
    }
}

TEST(Payment, RoundingByType) {
    // The rule works by exclusion: any type not on the list of exceptions may round, even an
    // unknown or empty one.
    for (const char* type : {"cash", "creditcard", "ticket", "multiusevoucher", "anything", ""})
        EXPECT_TRUE(Payment::canRound(type)) << type;
    // "Cash" stands among the exceptions as a counter-example. Names are compared with case, so it
    // is not one of them and is expected to round, while all the others here are not.
    for (const char* type :
         {"internal", "ticketchange", "genericcredit", "itemscredit", "servicecredit", "futurebilledcredit",
          "roomtransfert", "advancepayment", "discount", "cashroundings", "cashwithdrawal", "discounttopay",
          "freeofchargededuction", "Cash"})
        EXPECT_EQ(Payment::canRound(type), std::string(type) == "Cash") << type;

    Payment cash;
    Payment withdrawal;
    withdrawal.type = "cashwithdrawal";
    Discount discount;
    OtherFlagHolder other;
    // The first definition is the rounding flag, and its appliesTo decides whether a given holder
    // may carry it. A new Payment has the type "cash", so it qualifies as it is.
    const auto& applies = Payment::flagDefinitions().at(0).appliesTo;
    EXPECT_TRUE(applies(cash));
    EXPECT_FALSE(applies(withdrawal));
    EXPECT_FALSE(applies(discount));
    // The same discount now qualifies, so the answer depends on the type and not on the class.
    discount.type = "cash";
    EXPECT_TRUE(applies(discount));
    EXPECT_FALSE(applies(other));
}

TEST(Payment, CashRoundingFollowsTheShopSetting) {
    // Three starting states: cash with rounding on, a ticket whose flag was set to "0" by reading,
    // and a new cash payment with no flag map yet.
    std::vector<Payment> payments{readAs<Payment>(R"({"flags":{"round_5_cents":"1"}})"),
                                  readAs<Payment>(R"({"type":"ticket"})"), Payment()};
    // The call needs no km:: because the compiler also looks in the namespace of Payment, the
    // vector's element type. Passing false overwrites the "1" of the first payment.
    alignCashPaymentsRounding(payments, false);
    EXPECT_EQ(payments[0].flags, (StringMap{{"round_5_cents", "0"}}));
    EXPECT_EQ(payments[1].flags, (StringMap{{"round_5_cents", "0"}}));  // not cash: as readPayment
    EXPECT_EQ(payments[2].flags, (StringMap{{"round_5_cents", "0"}}));  // a map is made
    // The second call works on the list left by the first, where every flag is "0". Turning the
    // setting on reaches the cash payment but not the ticket, although canRound accepts a ticket.
    alignCashPaymentsRounding(payments, true);
    EXPECT_TRUE(payments[0].checkBoolFlag("round_5_cents"));
    EXPECT_FALSE(payments[1].checkBoolFlag("round_5_cents"));
}

TEST(Discount, RoundTripKeepsWriterOrderAndFlagsAsReceived) {
    // The unknown "custom" flag has to survive, so this would fail if a discount rebuilt its flags
    // as a payment does.
    EXPECT_EQ(json::serialize(Discount::fromJson(json::parse(kRichDiscount)).toJson()), kRichDiscount);
}

TEST(Discount, EmptyObjectTakesDefaults) {
    Discount d = Discount::fromJson(json::parse("{}"));
    EXPECT_EQ(d.type, "discount");
    EXPECT_EQ(d.name, "SCONTO");
    EXPECT_EQ(d.valueCanBeModifiedOnBill, false);
    // Reading leaves the flags unset when none came, and they are written as null below.
    EXPECT_FALSE(d.flags.has_value());
    EXPECT_EQ(d.id.size(), 36u);

    const boost::json::value written = d.toJson();
    std::vector<std::string> expected = keysOf(readAs<Payment>("{}").toJson());
    const std::vector<std::string> own{"isPercentage", "reference", "applyBefore", "applyToStatTags"};
    // The expected keys are those of a payment with the four own keys put in before the last five,
    // which are the description lists. A new list at the end of the payment's output would shift
    // this place, and the 5 would have to follow.
    expected.insert(expected.end() - 5, own.begin(), own.end());
    EXPECT_EQ(keysOf(written), expected);
    EXPECT_EQ(json::serialize(written.at("flags")), "null");
    EXPECT_EQ(json::serialize(written.at("valueCanBeModifiedOnBill")), "false");
    // Three of the own fields are booleans that start false; reference is a text and starts as
    // null.
    for (const auto& key : own)
        EXPECT_EQ(json::serialize(written.at(key)), key == "reference" ? "null" : "false");
}

TEST(Discount, CopyIsEqualAndIndependent) {
    const Discount source = Discount::fromJson(json::parse(kRichDiscount));
    Discount copy = source.copy();
    EXPECT_EQ(copy, source);
    // A list, a map and the descriptions are changed in the copy. The source is then compared with
    // a fresh read of the same text, so shared storage in any of the three would show.
    copy.statTags->push_back("beer");
    copy.flags->set("custom", "y");
    copy.descriptions.clear();
    EXPECT_EQ(write(source), write(Discount::fromJson(json::parse(kRichDiscount))));

    // A payment copied into a discount leaves the discount's own fields alone.
    Discount target = source.copy();
    const Payment payment = readAs<Payment>(kRichPayment);
    // This form of copy writes into an existing object, which may be of the derived type.
    payment.copy(target);
    // The cast limits the comparison to the payment part, since the discount's own fields are
    // expected to keep what they held before.
    EXPECT_EQ(static_cast<const Payment&>(target), payment);
    EXPECT_TRUE(target.isPercentage);
    EXPECT_EQ(target.reference, "promo");
}

KM_RECORD_PROPERTY(km::Payment, kRichPayment);
// The four fields that only a discount has all differ from their defaults in this sample, so
// losing any of them would change the record.
KM_RECORD_PROPERTY(km::Discount, kRichDiscount);
