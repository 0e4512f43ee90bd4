/*
 * Checks how a money acceptor is read from JSON, written back and created, and how its type
 * decides which flags it holds. The flag rule is tested through both reading and create, and the
 * definitions behind it through flagDefinitions. Reads that must fail are compared by message and
 * key path. The two validators are static and need no record: they return no value for good input
 * and the message to show for bad input.
 */
#include "model/customers/money_acceptor.h"

#include <gtest/gtest.h>

#include "support/record_property.h"
#include "support/record_test_helpers.h"

#include "foundation/json.h"

namespace json = km::json;
using km::MoneyAcceptor;
using km::StringMap;

using km::test::readAs;

namespace {

// The round trip compares this text whole, so it keeps the writer's key order and has no spaces.
// Its flags are limited to keys that a cashmatic record keeps, as any dropped on reading would
// break the comparison.
constexpr const char* kRichMoneyAcceptor =
    R"({"id":"ma1","description":"Cassa automatica","type":"cashmatic","address":"192.168.1.40:8080",)"
    R"("enabledTerminalIds":["t1","t2"],"options":{"currency":"EUR","timeout":"30"},)"
    R"("flags":{"round_5_cents":"1","ekk":"k"}})";

}  // namespace

TEST(MoneyAcceptor, RoundTripKeepsWriterOrder) {
    EXPECT_EQ(json::serialize(readAs<MoneyAcceptor>(kRichMoneyAcceptor).toJson()), kRichMoneyAcceptor);
}

TEST(MoneyAcceptor, EmptyObjectTakesDefaults) {
    MoneyAcceptor a = readAs<MoneyAcceptor>("{}");
    EXPECT_EQ(a.id.size(), 36u);
    // Each read without an id makes a new one, so two empty objects must not end up equal here.
    EXPECT_NE(a.id, readAs<MoneyAcceptor>("{}").id);
    EXPECT_EQ(
        json::serialize(a.toJson()),
        R"({"id":")" + a.id +
            R"(","description":null,"type":null,"address":null,"enabledTerminalIds":null,"options":null,)"
            R"("flags":null})");
}

TEST(MoneyAcceptor, FlagsFollowTheKind) {
    struct Case {
        const char* text;
        std::optional<StringMap> flags;
        std::optional<std::string> type;
    };
    // Flags that belong to the type are filled in as "0" when absent, foreign ones are dropped,
    // and a type without definitions, or no type, leaves no map at all. The match minds case, so
    // "Cashmatic" loses the flag it was given. Reading also turns "ingenicoV2" into "ingenico".
    const Case cases[] = {
        {R"({"type":"cashmatic"})", StringMap{{"round_5_cents", "0"}}, "cashmatic"},
        {R"({"type":"vne","flags":{"round_5_cents":"1","other":"1"}})", StringMap{{"round_5_cents", "1"}},
         "vne"},
        {R"({"type":"argentea"})",
         StringMap{{"argentea_staging", "0"}, {"argentea_attach_receipt", "0"}, {"debug_mode", "0"}},
         "argentea"},
        {R"({"type":"ingenicoV2"})", StringMap{{"ingenico_attach_receipt", "0"}}, "ingenico"},
        {R"({"type":"Cashmatic","flags":{"round_5_cents":"1"}})", std::nullopt, "Cashmatic"},
        {R"({"flags":{"round_5_cents":"1"}})", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        MoneyAcceptor a = readAs<MoneyAcceptor>(c.text);
        EXPECT_EQ(a.flags, c.flags) << c.text;
        EXPECT_EQ(a.type, c.type) << c.text;
    }
    // A discarded map is written as null, not as an empty object.
    EXPECT_EQ(
        json::serialize(readAs<MoneyAcceptor>(R"({"type":"other","flags":{"a":"1"}})").toJson().at("flags")),
        "null");

    MoneyAcceptor values;
    values.type = "ditron_safemoney";
    MoneyAcceptor made = MoneyAcceptor::create(values);
    EXPECT_EQ(made.id.size(), 36u);
    // No flags were given, so create builds the map from the type just as reading does.
    EXPECT_EQ(made.flags, (StringMap{{"round_5_cents", "0"}}));
    // Definitions come by pointer, and the assertion must stop the test on null before the next
    // line follows it.
    ASSERT_NE(MoneyAcceptor::flagDefinitions("cashlogy"), nullptr);
    EXPECT_EQ(MoneyAcceptor::flagDefinitions("cashlogy")->at(0).description,
              "Implementa l'arrotondamento del pagamento secondo ");
}

TEST(MoneyAcceptor, WrongTypesFailTheReadByKeyPath) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"id":7})", "id: expected text, got number"},
        {R"({"enabledTerminalIds":[null]})", "enabledTerminalIds[0]: expected list element, got null"},
        {R"({"options":{"a":false}})", "options.a: expected text, got boolean"},
        {R"({"flags":"1"})", "flags: expected object, got text"},
    };
    km::test::expectReadErrors<MoneyAcceptor>(cases);
}

TEST(MoneyAcceptor, Validators) {
    // Text that is not a whole number gets one message, a whole number outside 0 to 32767 the
    // other. One leading sign is accepted, so "+12" passes and "-1" fails by range, while "+-1"
    // and " 12" do not count as numbers.
    const std::pair<std::optional<std::string>, std::optional<std::string>> twips[] = {
        {"0", std::nullopt},
        {"32767", std::nullopt},
        {"+12", std::nullopt},
        {"32768", "Il numero deve essere compreso tra 0 e 32767"},
        {"-1", "Il numero deve essere compreso tra 0 e 32767"},
        {"99999999999999999999", "Il numero va inserito"},  // no 64-bit integer
        {"", "Il numero va inserito"},
        {std::nullopt, "Il numero va inserito"},
        {"abc", "Il numero va inserito"},
        {"12a", "Il numero va inserito"},
        {"1.5", "Il numero va inserito"},
        {" 12", "Il numero va inserito"},
        {"+-1", "Il numero va inserito"},
    };
    for (const auto& [text, message] : twips)
        EXPECT_EQ(MoneyAcceptor::twipsValidator(text), message) << text.value_or("<none>");

    EXPECT_EQ(MoneyAcceptor::emptyValidator("x"), std::nullopt);
    // Empty text and no text get the same message.
    EXPECT_EQ(MoneyAcceptor::emptyValidator(""), "Il valore va inserito");
    EXPECT_EQ(MoneyAcceptor::emptyValidator(std::nullopt), "Il valore va inserito");
}

KM_RECORD_PROPERTY(km::MoneyAcceptor, kRichMoneyAcceptor);
