/*
 * Pins down how customer records and the small records inside them are read from JSON, written
 * back, copied and summarised. Most tests read a text into a record and compare the whole written
 * text, so key order, defaults and number or date formatting all count. Wrong input is checked
 * through the error message, which names the path to the faulty key. The values computed from the
 * address list, namely main address, label and search text, build on one another and are tested
 * from tables of small inputs. A change to a written key, its place or its default has to be
 * matched in the expected texts here and in the fixtures.
 */
#include "model/customers/customer.h"

#include <gtest/gtest.h>

#include "customer_fixtures.h"
#include "support/json_test_helpers.h"
#include "support/record_property.h"
#include "support/record_text.h"

#include "foundation/json.h"
#include "foundation/json_error.h"

namespace json = km::json;
using km::Customer;
using km::CustomerAddress;
using km::test::readAs;
using km::test::readErrorOf;
using km::test::roundTrip;
using km::test::textOf;

// Equality is on the exact text, so a fixture has to be in the writer's own form, with the same
// key order and the same number and date formatting. Input that is merely equivalent JSON would
// fail here.
TEST(Customer, RoundTripKeepsWriterOrder) {
    EXPECT_EQ(roundTrip<CustomerAddress>(km::test::kAddressFixture), km::test::kAddressFixture);
    EXPECT_EQ(roundTrip<Customer>(km::test::kCustomerFixture), km::test::kCustomerFixture);
}

TEST(Customer, EmptyObjectsTakeDefaults) {
    // createdAt is the one key given because a customer cannot be read without it; every other key
    // in the expected text below shows its default.
    Customer c = readAs<Customer>(R"({"createdAt":"2024-01-01"})");
    EXPECT_EQ(c.type, "customer");
    EXPECT_FALSE(c.isFromApp);
    EXPECT_FALSE(c.version.has_value());  // only a customer made in memory starts at version 1
    EXPECT_EQ(c.storeName(), "customers");
    // A date without time reads as midnight and is written without a trailing Z, so it is not
    // turned into UTC. searchDescription comes out as empty text rather than null because it is
    // computed at writing time.
    EXPECT_EQ(
        textOf(c),
        R"({"_id":null,"type":"customer","addresses":null,"blockedPlaces":null,"usedPlaces":null,)"
        R"("fcmId":null,"passwordHash":null,"customerPoints":null,"discountCodes":null,"qelId":null,)"
        R"("fidelityCards":null,"isFromApp":false,"privacy":null,"createdAt":"2024-01-01T00:00:00.000",)"
        R"("deletedAt":null,"updatedAt":null,"version":null,"searchDescription":""})");

    // One millisecond of slack is needed because a new customer's time is cut to whole
    // milliseconds. If the clock stands at 12.345678 s, createdAt becomes 12.345 s, which lies
    // before the clock reading but after the slackened 12.344678 s.
    const km::DateTime before = km::DateTime::nowUtc().addMicroseconds(-1000);
    Customer made = Customer::create();
    EXPECT_EQ(made.version, 1);
    EXPECT_TRUE(made.createdAt.isUtc());
    EXPECT_GE(made.createdAt, before);
    // No remainder below a millisecond may stay, as the written form has just three decimals and a
    // finer time would not survive a round trip.
    EXPECT_EQ(made.createdAt.microsecondsSinceEpoch() % 1000, 0);

    // An address has no required key, so an empty object is valid. Of its flags, isFromApp
    // defaults to false while isMain and isSplitPayment stay null, which keeps "not stated" apart
    // from "no".
    EXPECT_EQ(
        roundTrip<CustomerAddress>("{}"),
        R"({"id":null,"customerType":null,"externalId":null,"SDIcustomerType":null,)"
        R"("businessDescription":null,"firstName":null,"lastName":null,"address":null,"number":null,)"
        R"("province":null,"city":null,"country":null,"zipCode":null,"intercomName":null,"birthDate":null,)"
        R"("gender":null,"pronoun":null,"latitude":null,"longitude":null,"distanceFromBusiness":null,)"
        R"("fiscalCodes":null,"specificVATDefinition":null,"preferredPayments":null,)"
        R"("specificDiscountDefinitions":null,"contacts":null,"lotteryCode":null,"isMain":null,)"
        R"("isSplitPayment":null,"isFromApp":false,"daoData":null})");
}

// Covers the records whose defaults are not simply null, and the conversions made while reading.
// Fractions are cut, not rounded: sellDepartment 2.9 becomes 2 and points 7.8 becomes 7.
TEST(Customer, SmallRecordsReadTheirDefaultsAndKeys) {
    struct Case {
        std::string written;
        std::string expected;
    };
    // The written texts are produced while this table is being built, so every read has run before
    // the first comparison.
    const Case cases[] = {
        {roundTrip<km::CustomerVATDefinition>("{}"), R"({"sellDepartment":1,"reason":null})"},
        {roundTrip<km::CustomerVATDefinition>(R"({"sellDepartment":2.9})"),
         R"({"sellDepartment":2,"reason":null})"},
        {roundTrip<km::CustomerSpecificDiscountDefinition>(R"({"context":"c"})"),
         R"({"context":"c","type":"fixed","value":null,"paymentCode":""})"},
        // A decimal comma reads as a point; a text that is no number reads as no value.
        {roundTrip<km::CustomerSpecificDiscountDefinition>(R"({"context":"c","value":"1,50"})"),
         R"({"context":"c","type":"fixed","value":"1.5","paymentCode":""})"},
        {roundTrip<km::CustomerSpecificDiscountDefinition>(R"({"context":"c","value":"molto"})"),
         R"({"context":"c","type":"fixed","value":null,"paymentCode":""})"},
        {roundTrip<km::CustomerSpecificPaymentDefinition>(R"({"context":"c"})"),
         R"({"context":"c","payment":""})"},
        {roundTrip<km::CustomerPoints>(R"({"points":7.8})"), R"({"cc":null,"points":7,"entity":null})"},
        {roundTrip<km::CustomerPrivacySettings>("{}"),
         R"({"general":null,"marketing":null,"profiling":null})"},
        {roundTrip<km::FatturaElettronicaDatiDocumentiCorrelati>(R"({"data":"2024-03-05"})"),
         R"({"context":null,"riferimentoNumeroLinea":null,"idDocumento":null,"data":"2024-03-05T00:00:00.000",)"
         R"("numItem":null,"codiceCommessaConvenzione":null,"codiceCUP":null,"codiceCIG":null})"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.written, c.expected);

    // The member is called paymentCode but travels under the key "payment", whereas the discount
    // definition above uses "paymentCode" as its key. Renaming either key to match the other would
    // break stored texts.
    auto payment = readAs<km::CustomerSpecificPaymentDefinition>(R"({"context":"c","payment":"cash"})");
    EXPECT_EQ(payment.paymentCode, "cash");
}

// An error message starts with the path from the outermost record: keys are joined by dots and
// list positions, counted from zero, stand in brackets. Nested records therefore have to pass
// their errors up with their own key put in front.
TEST(Customer, WrongValuesFailByKeyPath) {
    struct Case {
        std::string text;
        const char* message;
    };
    // A null for a required key counts as missing, and a null inside a list is an error of its
    // own, although null is accepted for optional keys. Cases about other keys carry a valid
    // createdAt so that its absence is not what gets reported. Types are not converted: "45.5" is
    // no number and "true" is no boolean.
    const Case cases[] = {
        {"{}", "createdAt: required key missing"},
        {R"({"createdAt":null})", "createdAt: required key missing"},
        {R"({"createdAt":"ieri"})", "createdAt: expected ISO-8601 date"},
        {R"({"createdAt":"2024-01-01","searchDescription":3})",
         "searchDescription: expected text, got number"},
        {R"({"createdAt":"2024-01-01","addresses":[1]})", "addresses[0]: expected object, got number"},
        {R"({"createdAt":"2024-01-01","addresses":[{"contacts":[{"value":5}]}]})",
         "addresses[0].contacts[0].value: expected text, got number"},
        {R"({"createdAt":"2024-01-01","addresses":[{"specificDiscountDefinitions":[{"type":"fixed"}]}]})",
         "addresses[0].specificDiscountDefinitions[0].context: required key missing"},
        {R"({"createdAt":"2024-01-01","addresses":[{"birthDate":"17/05/1980"}]})",
         "addresses[0].birthDate: expected ISO-8601 date"},
        {R"({"createdAt":"2024-01-01","addresses":[{"latitude":"45.5"}]})",
         "addresses[0].latitude: expected number, got text"},
        {R"({"createdAt":"2024-01-01","addresses":[{"isMain":"true"}]})",
         "addresses[0].isMain: expected boolean, got text"},
        {R"({"createdAt":"2024-01-01","addresses":[{"daoData":{"data":"x"}}]})",
         "addresses[0].daoData.data: expected ISO-8601 date"},
        {R"({"createdAt":"2024-01-01","discountCodes":[{"type":"gift"}]})",
         R"(discountCodes[0].type: unknown value, expected one of "ticketChange", "campaign", "cashChange", )"
         R"("ticketFiller")"},
        {R"({"createdAt":"2024-01-01","fidelityCards":[{"campaign":{"priority":"1"}}]})",
         "fidelityCards[0].campaign.priority: expected number, got text"},
        {R"({"createdAt":"2024-01-01","privacy":{"general":1}})",
         "privacy.general: expected boolean, got number"},
        {R"({"createdAt":"2024-01-01","blockedPlaces":[null]})",
         "blockedPlaces[0]: expected list element, got null"},
    };
    // The input is added to the failure output because many cases differ only deep inside the
    // text.
    for (const auto& c : cases) EXPECT_EQ(readErrorOf<Customer>(c.text), c.message) << c.text;
}

// The choice goes by list order. With a, b and c where b and c are both marked, b wins; with no
// mark at all the first address is taken, and a missing isMain counts the same as false.
TEST(Customer, MainAddressIsTheFirstMarkedMainElseTheFirst) {
    struct Case {
        const char* addresses;
        const char* mainId;  // nullptr: none
    };
    const Case cases[] = {
        {R"([{"id":"a"},{"id":"b","isMain":true},{"id":"c","isMain":true}])", "b"},
        {R"([{"id":"a","isMain":false},{"id":"b"}])", "a"},
        {R"([{"id":"a"}])", "a"},
        {"[]", nullptr},
        {"null", nullptr},
    };
    for (const auto& c : cases) {
        // The list is pasted in as raw JSON, so the entry "null" becomes a JSON null and tests an
        // absent list, while "[]" tests an empty one. Both must give no main address.
        Customer customer =
            readAs<Customer>(std::string(R"({"createdAt":"2024-01-01","addresses":)") + c.addresses + "}");
        const CustomerAddress* main = customer.mainAddress();
        if (!c.mainId) {
            EXPECT_EQ(main, nullptr) << c.addresses;
            // Without a main address there is no label, and without addresses there are no terms,
            // so the search text is empty and has no separator.
            EXPECT_EQ(customer.searchDescription(), "") << c.addresses;
        } else {
            // The assertion leaves the test on a null pointer, before the next line reads through
            // it.
            ASSERT_NE(main, nullptr) << c.addresses;
            EXPECT_EQ(main->id, c.mainId) << c.addresses;
        }
    }
}

TEST(Customer, AddressLabel) {
    struct Case {
        const char* address;
        const char* label;
    };
    // The label is the business description and the person's name joined by " - ", the name being
    // first and last name joined by a space. Empty text is treated like a missing key, so no stray
    // separator appears: an empty first name with "Neri" gives "Neri", not " Neri".
    const Case cases[] = {
        {R"({"businessDescription":"Bar Sole","firstName":"Anna"})", "Bar Sole - Anna"},
        {R"({"businessDescription":"Bar Sole","lastName":"Neri"})", "Bar Sole - Neri"},
        {R"({"businessDescription":"Bar Sole","firstName":"Anna","lastName":"Neri"})",
         "Bar Sole - Anna Neri"},
        {R"({"lastName":"Neri"})", "Neri"},
        {R"({"firstName":"Anna","lastName":"Neri"})", "Anna Neri"},
        {R"({"firstName":"","lastName":"Neri"})", "Neri"},
        {R"({"businessDescription":"","firstName":"Anna","lastName":""})", "Anna"},
        {R"({"businessDescription":"Bar Sole"})", "Bar Sole"},
        {"{}", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(readAs<CustomerAddress>(c.address).description(), c.label) << c.address;
}

TEST(Customer, SearchTextHoldsTheMainLabelThenEveryAddressTerms) {
    struct Case {
        const char* addresses;
        const char* search;
    };
    // Terms are joined with "|", and a term that is empty is left out together with its separator,
    // so an empty VAT code alone gives an empty text. The contact type must match "phone" in exact
    // case. In the third case the label "Neri" comes from the second address, V1 from the first
    // and 333 from the second.
    const Case cases[] = {
        // The empty label of the main address still stands first.
        {R"([{"fiscalCodes":{"vatCode":"V1"},"contacts":[{"type":"phone","value":"333"}]}])", "|V1|333"},
        // Other contact types and empty phone values never count; VAT code before fiscal code.
        {R"([{"firstName":"Anna","fiscalCodes":{"fiscalCode":"F1","vatCode":"V1"},)"
         R"("contacts":[{"type":"email","value":"a@x"},{"type":"phone","value":""},{"type":"Phone","value":"9"},)"
         R"({"type":"phone","value":"02"}]}])",
         "Anna|V1|F1|02"},
        // The main address gives the label; all addresses, in order, give their terms.
        {R"([{"firstName":"Anna","fiscalCodes":{"vatCode":"V1"}},)"
         R"({"lastName":"Neri","isMain":true,"contacts":[{"type":"phone","value":"333"}]}])",
         "Neri|V1|333"},
        {R"([{"fiscalCodes":{"vatCode":""}}])", ""},
    };
    for (const auto& c : cases) {
        Customer customer =
            readAs<Customer>(std::string(R"({"createdAt":"2024-01-01","addresses":)") + c.addresses + "}");
        // The value is checked both from the method and in the written record, since the two have
        // to agree.
        EXPECT_EQ(customer.searchDescription(), c.search) << c.addresses;
        // Whatever text was received, the written one is computed.
        boost::json::value written = customer.toJson();
        EXPECT_EQ(written.at("searchDescription").as_string(), c.search);
    }
    // There are no addresses to compute from, so the received "vecchio" is replaced by empty text
    // instead of being kept.
    Customer stale = readAs<Customer>(R"({"createdAt":"2024-01-01","searchDescription":"vecchio"})");
    EXPECT_EQ(stale.toJson().at("searchDescription").as_string(), "");
}

// copy() differs from a plain member copy in one respect, the dropped password hash. The test
// first proves that, then puts the hashes back and compares whole texts, so a field forgotten in
// copy() shows up if the fixture fills it.
TEST(Customer, CopyIsIndependentAndLeavesThePasswordHashBehind) {
    Customer source = readAs<Customer>(km::test::kCustomerFixture);
    Customer copy = source.copy();
    EXPECT_FALSE(copy.passwordHash.has_value());
    EXPECT_EQ(copy.createdAt, source.createdAt);
    EXPECT_EQ(copy.updatedAt, source.updatedAt);
    EXPECT_EQ(copy.deletedAt, source.deletedAt);
    EXPECT_EQ(copy.version, source.version);
    // The customers inside its codes and cards are copied the same way.
    ASSERT_TRUE(copy.discountCodes && copy.discountCodes->at(0).customer);
    EXPECT_FALSE(copy.discountCodes->at(0).customer->passwordHash.has_value());
    ASSERT_TRUE(copy.fidelityCards && copy.fidelityCards->at(0).customer);
    EXPECT_FALSE(copy.fidelityCards->at(0).customer->passwordHash.has_value());

    // Apart from the password hashes the copy writes what its source writes.
    copy.passwordHash = source.passwordHash;
    // This must equal the hash the fixture gives the nested customers, or the comparison of the
    // full text below fails.
    copy.discountCodes->at(0).customer->passwordHash = "h2";
    copy.fidelityCards->at(0).customer->passwordHash = "h2";
    EXPECT_EQ(textOf(copy), km::test::kCustomerFixture);

    // Changes one value deep inside a nested list and the length of another list. If copy and
    // source shared either of them, the source's text would change too.
    copy.addresses->at(0).contacts->at(0).value = "999";
    copy.blockedPlaces->push_back("p9");
    EXPECT_EQ(textOf(source), km::test::kCustomerFixture);
}

// Unlike a customer, an address loses nothing when copied, so it can be compared with its source
// directly.
TEST(Customer, AddressCopyKeepsEverythingAndStandsAlone) {
    CustomerAddress source = readAs<CustomerAddress>(km::test::kAddressFixture);
    CustomerAddress copy = source.copy();
    EXPECT_EQ(copy, source);
    // An address has a lottery code of its own and another inside its fiscal codes. The fixture
    // gives them different values so that a copy that mixes them up is noticed.
    EXPECT_EQ(copy.lotteryCode, "LOT2");
    ASSERT_TRUE(copy.fiscalCodes);
    EXPECT_EQ(copy.fiscalCodes->lotteryCode, "LOT1");
    copy.contacts->at(0).value = "999";
    copy.fiscalCodes->vatCode.reset();
    EXPECT_EQ(source.contacts->at(0).value, "0212345");
    EXPECT_EQ(source.fiscalCodes->vatCode, "01234567890");
}

KM_RECORD_PROPERTY(km::Customer, km::test::kCustomerFixture.c_str());
KM_RECORD_PROPERTY(km::CustomerAddress, km::test::kAddressFixture.c_str());
KM_RECORD_PROPERTY(km::CustomerContact, R"({"type":"phone","description":"casa","value":"0212345"})");
KM_RECORD_PROPERTY(km::CustomerFiscalCode,
                   R"({"fiscalCode":"F","vatCode":"V","sdiCode":"S","lotteryCode":"L","ipaCode":"I"})");
KM_RECORD_PROPERTY(km::CustomerPoints, R"({"cc":"cc1","points":40,"entity":"e1"})");
KM_RECORD_PROPERTY(km::CustomerPrivacySettings, R"({"general":true,"marketing":false,"profiling":true})");
KM_RECORD_PROPERTY(km::CustomerQELId, R"({"telephone":"333","email":"anna@example.invalid"})");
KM_RECORD_PROPERTY(km::CustomerVATDefinition, R"({"sellDepartment":3,"reason":"N4"})");
// The amount is text in its shortest form, the form the writer produces: "12.50" would come back
// as "12.5".
KM_RECORD_PROPERTY(km::CustomerSpecificDiscountDefinition,
                   R"({"context":"table","type":"percentage","value":"12.5","paymentCode":"d1"})");
KM_RECORD_PROPERTY(km::CustomerSpecificPaymentDefinition, R"({"context":"delivery","payment":"cash"})");
// The date ends in Z and so is read as UTC, the counterpart of the date without zone used for this
// record earlier.
KM_RECORD_PROPERTY(km::FatturaElettronicaDatiDocumentiCorrelati,
                   R"({"context":"ordine","riferimentoNumeroLinea":"1","idDocumento":"D1",)"
                   R"("data":"2024-03-05T00:00:00.000Z","numItem":"2","codiceCommessaConvenzione":"CC",)"
                   R"("codiceCUP":"CUP","codiceCIG":"CIG"})");
