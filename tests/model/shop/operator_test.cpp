/*
 * Pins the JSON form of an operator and the rules computed from it: the rights check, the full
 * name and the copy. Operators come either from readAs, which demands a uuid and a creation date,
 * or from Operator::create, which fills these in itself. Most expectations are exact texts, so a
 * changed default, key order or error wording shows up here. The helpers at the top serialize an
 * operator and build one that differs only in its rights.
 */
#include "model/shop/operator.h"

#include <gtest/gtest.h>

#include "support/json_test_helpers.h"
#include "support/record_property.h"
#include "support/record_text.h"

#include "foundation/json.h"

namespace json = km::json;
using km::Operator;

using km::test::readAs;

namespace {

// The flags hold the opposite of their defaults (isActive false, type "admin" and so on), so a key
// that was dropped on reading would come back with its default and break the text comparison.
constexpr const char* kRichOperator =
    R"({"uuid":"0b6f3c1e-8a4d-4f7e-9c2b-1d5e6f7a8b9c","businessId":"b1","email":"anna@example.it",)"
    R"("password":"pw-1","firstName":"Anna","lastName":"Rossi","facebookId":"fb","imageUrl":"https://img/anna.png",)"
    R"("pin":"1234","card":"C-9","type":"admin","isTwoFactorAuthenticationEnabled":true,"isActive":false,)"
    R"("isAllowedToInteractOnPOS":false,"isAllowedToInteractOnHandheld":false,)"
    R"("userRights":["all/order@S1","quilbrenta/changesoldquantity@S1"],)"
    R"("createdAt":"2024-02-01T08:00:00.000Z","updatedAt":"2024-02-02T09:30:00.000Z",)"
    R"("deletedAt":"2024-02-03T10:00:00.000Z",)"
    R"("printerMappings":{"mappings":[{"fromPrinter":"Cucina","toPrinter":"Bar"}]},"version":3,)"
    R"("statTags":["sala"]})";

std::string write(const Operator& o) {
    return json::serialize(o.toJson());
}

// create({}) supplies the uuid and creation date, so a rights case needs to give nothing but its
// list. A null list and an empty one stay distinct inputs.
Operator withRights(std::optional<std::vector<std::string>> rights) {
    Operator o = Operator::create({});
    o.userRights = std::move(rights);
    return o;
}

}  // namespace

TEST(Operator, RichRecordRoundTripsExactly) {
    EXPECT_EQ(write(readAs<Operator>(kRichOperator)), kRichOperator);
    // Shop codes are readOperator but never written; repeated rights count once.
    Operator o = readAs<Operator>(
        R"({"uuid":"u","createdAt":"2024-02-01T08:00:00Z","authorizedShopCodes":["S1","S2","S1"],)"
        R"("userRights":["all/order@S1","all/order@S1","all/all@S2"]})");
    // The repeated "S1" is dropped and the first-seen order kept: S1, S2, S1 becomes S1, S2. The
    // rights below follow the same rule.
    EXPECT_EQ(o.authorizedShopCodes, (std::vector<std::string>{"S1", "S2"}));
    EXPECT_EQ(o.userRights, (std::vector<std::string>{"all/order@S1", "all/all@S2"}));
    EXPECT_EQ(write(o).find("authorizedShopCodes"), std::string::npos);
}

TEST(Operator, UuidAndCreatedAtAloneGiveTheDefaults) {
    Operator o = readAs<Operator>(R"({"uuid":"u","createdAt":"2024-02-01T08:00:00Z"})");
    EXPECT_EQ(
        write(o),
        R"({"uuid":"u","businessId":null,"email":null,"password":null,"firstName":null,"lastName":null,)"
        R"("facebookId":null,"imageUrl":null,"pin":null,"card":null,"type":"normal",)"
        R"("isTwoFactorAuthenticationEnabled":false,"isActive":true,"isAllowedToInteractOnPOS":true,)"
        R"("isAllowedToInteractOnHandheld":true,"userRights":null,"createdAt":"2024-02-01T08:00:00.000Z",)"
        R"("updatedAt":null,"printerMappings":null,"version":null,"statTags":null})");
    // An unset deletedAt is left out of the object, while the other unset optional values are
    // written as null. With a deletion date there would be 22 keys, as in the rich fixture.
    EXPECT_EQ(o.toJson().as_object().size(), 21u);
    EXPECT_FALSE(o.authorizedShopCodes.has_value());
    // A fractional version is accepted and loses its fraction: 2.9 reads as 2.
    EXPECT_EQ(readAs<Operator>(R"({"uuid":"u","createdAt":"2024-02-01T08:00:00Z","version":2.9})").version,
              2);

    // A newly created operator starts at version 1, whereas one read without a version keeps it
    // null. The uuid has 36 characters in its usual form, 32 hex digits and 4 hyphens, and a
    // second call must give a different one.
    Operator built = Operator::create({.firstName = "Anna"});
    EXPECT_EQ(built.version, 1);
    EXPECT_EQ(built.uuid.size(), 36u);
    EXPECT_TRUE(built.createdAt.isUtc());
    EXPECT_EQ(built.type, "normal");
    EXPECT_NE(built.uuid, Operator::create({}).uuid);
}

TEST(Operator, ReadFailuresNameTheKey) {
    struct Case {
        const char* text;
        const char* message;
    };
    // Apart from the first two cases, each text carries a valid uuid and createdAt, so the failure
    // comes from the key under test. Null counts as missing for a required key, list positions are
    // counted from zero, and nested keys are joined with a dot.
    const Case cases[] = {
        {R"({"createdAt":"2024-02-01T08:00:00Z"})", "uuid: required key missing"},
        {R"({"uuid":"u","createdAt":null})", "createdAt: required key missing"},
        {R"({"uuid":"u","createdAt":"ieri"})", "createdAt: expected ISO-8601 date"},
        {R"({"uuid":"u","createdAt":"2024-02-01T08:00:00Z","updatedAt":"x"})",
         "updatedAt: expected ISO-8601 date"},
        // A PIN of the wrong type is named by its key alone.
        {R"({"uuid":"u","createdAt":"2024-02-01T08:00:00Z","pin":1234})", "pin: expected text, got number"},
        {R"({"uuid":"u","createdAt":"2024-02-01T08:00:00Z","isActive":"true"})",
         "isActive: expected boolean, got text"},
        {R"({"uuid":"u","createdAt":"2024-02-01T08:00:00Z","userRights":["all/all@S1",1]})",
         "userRights[1]: expected text, got number"},
        {R"({"uuid":"u","createdAt":"2024-02-01T08:00:00Z","authorizedShopCodes":"S1"})",
         "authorizedShopCodes: expected list, got text"},
        {R"({"uuid":"u","createdAt":"2024-02-01T08:00:00Z","printerMappings":{}})",
         "printerMappings.mappings: required key missing"},
        {R"({"uuid":"u","createdAt":"2024-02-01T08:00:00Z","version":"1"})",
         "version: expected number, got text"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(km::test::jsonErrorOf([&] { readAs<Operator>(c.text); }), c.message) << c.text;
}

TEST(Operator, RightsFollowProductOperationAndShop) {
    using Rights = std::optional<std::vector<std::string>>;
    struct Case {
        Rights rights;
        const char* shop;
        const char* operation;
        bool allowed;
    };
    // A right has the form product/operation@shop. The cases using this pair show that either
    // product, "all" or "quilbrenta", can grant its operation.
    const Rights mixed = std::vector<std::string>{"all/order@S1", "quilbrenta/changesoldquantity@S1"};
    const Rights everything = std::vector<std::string>{"all/all@S1"};
    // The product must be "all" or "quilbrenta", so "other/order@S1" grants nothing. The shop has
    // to match in full: "S1x" does not open "S1". The operation "all" covers any operation when
    // the product is "all" too, but "quilbrenta/all@S1" does not allow "order". Null and empty
    // lists both deny.
    const Case cases[] = {
        {mixed, "S1", "order", true},
        {mixed, "S1", "changesoldquantity", true},
        {mixed, "S1", "other", false},
        {mixed, "S2", "order", false},
        {mixed, "s1", "order", false},  // letter case counts
        {mixed, "S1", "Order", false},
        {everything, "S1", "order", true},
        {everything, "S1", "anything", true},
        {everything, "S2", "order", false},
        {std::vector<std::string>{"quilbrenta/all@S1"}, "S1", "order", false},
        {std::vector<std::string>{"quilbrenta/order@S1"}, "S1", "order", true},
        {std::vector<std::string>{"quilbrenta/order@S1x"}, "S1", "order", false},
        {std::vector<std::string>{"other/order@S1"}, "S1", "order", false},
        {std::vector<std::string>{}, "S1", "order", false},
        {std::nullopt, "S1", "order", false},
    };
    for (const auto& c : cases) {
        // front() is undefined on an empty vector, so the label tests for both a null and an empty
        // list first. It prints just the first right of a longer list.
        EXPECT_EQ(withRights(c.rights).canDoOperationOnProgram(c.shop, c.operation), c.allowed)
            << (c.rights && !c.rights->empty() ? c.rights->front() : "no rights") << " " << c.shop << " "
            << c.operation;
    }
}

TEST(Operator, FullName) {
    using Name = std::optional<std::string>;
    struct Case {
        Name first;
        Name last;
        const char* fullName;
    };
    // A part that is missing or made of blanks is skipped, and "Anonimo" stands in when both are.
    // Parts that are used are not trimmed: "Banco " joined to "Bar" with a space gives two spaces.
    const Case cases[] = {
        {"Banco", "Bar", "Banco Bar"},           {"Banco", "   ", "Banco"},
        {std::nullopt, std::nullopt, "Anonimo"}, {"", "\t", "Anonimo"},
        {"Banco ", "Bar", "Banco  Bar"},         {std::nullopt, "Bar", "Bar"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Operator::create({.firstName = c.first, .lastName = c.last}).fullName(), c.fullName);
    }
}

TEST(Operator, CopyOwnsItsListsAndKeepsItsIdentity) {
    Operator source = readAs<Operator>(kRichOperator);
    Operator copy = source.copy();
    // Changing the nested lists of the copy shows whether any storage is shared. The arrows need
    // both optionals to be set, which the rich fixture ensures.
    copy.userRights->push_back("all/all@S1");
    copy.printerMappings->mappings.clear();
    EXPECT_EQ(source.userRights->size(), 2u);
    EXPECT_EQ(source.printerMappings->mappings.size(), 1u);
    EXPECT_EQ(copy.uuid, source.uuid);
    EXPECT_EQ(copy.createdAt, source.createdAt);
    EXPECT_EQ(copy.storeName(), "operators");
}

KM_RECORD_PROPERTY(km::Operator, kRichOperator);
