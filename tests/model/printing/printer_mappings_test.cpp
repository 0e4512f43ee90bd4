/*
 * Checks that printer mappings, the scenarios that contain them and joined printer rules are read
 * from JSON, written in a fixed key order and refused with the path of the faulty value. Good
 * samples go through roundTrip and are compared as text, faulty ones through readErrorOf. A
 * scenario reads its mappings as a nested record, so an inner error arrives with the outer key in
 * front.
 */
#include "model/printing/printer_mappings.h"

#include <gtest/gtest.h>

#include "support/json_test_helpers.h"
#include "support/record_property.h"
#include "support/record_text.h"

#include "foundation/json.h"
#include "model/printing/joined_printer_rule.h"
#include "model/printing/printer_mappings_scenario.h"

namespace json = km::json;
using km::JoinedPrinterRule;
using km::PrinterMappings;
using km::PrinterMappingsScenario;
using km::test::roundTrip;

using km::test::readErrorOf;

namespace {

// The second mapping leads to a printer that the first one maps onwards. Both entries are kept as
// they stand; reading does not resolve the chain.
constexpr const char* kMappings =
    R"({"mappings":[{"fromPrinter":"Cucina","toPrinter":"Cucina2"},{"fromPrinter":"Bar","toPrinter":"Cucina"}]})";

// The two booleans and the validity rule differ from the defaults, so a reader that ignored these
// keys would fail the round trip.
constexpr const char* kScenario =
    R"({"active":false,"automaticallySelectable":true,"id":"s-1","name":"Sera",)"
    R"("scopes":[{"scope":"room","id":"r1","description":"Sala grande"}],)"
    R"("printerMappings":{"mappings":[{"fromPrinter":"Cucina","toPrinter":"Pizzeria"}]},)"
    R"("validityRules":[{"index":2,"type":"A","content":"P01"}]})";

}  // namespace

TEST(PrinterMappings, ReadWriteAndRequiredList) {
    EXPECT_EQ(roundTrip<PrinterMappings>(kMappings), kMappings);
    // An empty list is valid, whereas a missing or null one is an error, as the cases below show.
    EXPECT_TRUE(PrinterMappings::fromJson(json::parse(R"({"mappings":[]})")).mappings.empty());
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"{}", "mappings: required key missing"},
        {R"({"mappings":null})", "mappings: required key missing"},
        {R"({"mappings":{}})", "mappings: expected list, got object"},
        {R"({"mappings":[{"fromPrinter":"a"}]})", "mappings[0].toPrinter: required key missing"},
        {R"({"mappings":[{"fromPrinter":"a","toPrinter":"b"},7]})",
         "mappings[1]: expected object, got number"},
    };
    for (const auto& c : cases) EXPECT_EQ(readErrorOf<PrinterMappings>(c.text), c.message) << c.text;
}

TEST(PrinterMappingsScenario, ReadWriteAndDefaults) {
    EXPECT_EQ(roundTrip<PrinterMappingsScenario>(kScenario), kScenario);

    // Every key is optional here. A missing and a null id both get a freshly generated one, so two
    // records never share a default id.
    PrinterMappingsScenario a = PrinterMappingsScenario::fromJson(json::parse("{}"));
    PrinterMappingsScenario b = PrinterMappingsScenario::fromJson(json::parse(R"({"id":null})"));
    EXPECT_EQ(a.id.size(), 36u);
    EXPECT_NE(a.id, b.id);
    boost::json::object written = a.toJson().as_object();
    // The random id is replaced by a fixed text. Assigning to an existing key keeps its place in
    // the object, so the order can still be compared.
    written["id"] = "ID";
    EXPECT_EQ(json::serialize(written),
              R"({"active":true,"automaticallySelectable":false,"id":"ID","name":"","scopes":[],)"
              R"("printerMappings":{"mappings":[]},"validityRules":[{"index":1,"type":"S"}]})");
    // An empty list of rules stays empty.
    EXPECT_TRUE(
        PrinterMappingsScenario::fromJson(json::parse(R"({"validityRules":[]})")).validityRules.empty());
    EXPECT_EQ(readErrorOf<PrinterMappingsScenario>(R"({"scopes":[{"scope":"room","id":"r1"}]})"),
              "scopes[0].description: required key missing");
    EXPECT_EQ(readErrorOf<PrinterMappingsScenario>(R"({"printerMappings":{}})"),
              "printerMappings.mappings: required key missing");
}

TEST(JoinedPrinterRule, PayloadOnlyForSjoinAndPrintersAsASet) {
    struct Case {
        const char* text;
        const char* written;
    };
    // The payload survives only with type "sjoin"; "join" turns "P" into null. The repeated "Bar"
    // is dropped and the first one keeps its place. The last case gives its keys in another order
    // and without a payload, and both are accepted.
    const Case cases[] = {
        {R"({"type":"sjoin","payload":"P","printerName":"Cucina","withPrinters":["Bar","Pizzeria"]})",
         R"({"type":"sjoin","payload":"P","printerName":"Cucina","withPrinters":["Bar","Pizzeria"]})"},
        {R"({"type":"join","payload":"P","printerName":"Cucina","withPrinters":["Bar","Pizzeria","Bar"]})",
         R"({"type":"join","payload":null,"printerName":"Cucina","withPrinters":["Bar","Pizzeria"]})"},
        {R"({"withPrinters":[],"printerName":"Cucina","type":"sjoin"})",
         R"({"type":"sjoin","payload":null,"printerName":"Cucina","withPrinters":[]})"},
    };
    for (const auto& c : cases) EXPECT_EQ(roundTrip<JoinedPrinterRule>(c.text), c.written) << c.text;

    // The constructor applies the same two rules as reading, so a rule built in code cannot carry
    // a payload with "join" or repeat a printer.
    JoinedPrinterRule built("P", "Cucina", "join", {"Bar", "Bar", "Forno"});
    // The outer parentheses are required: without them the macro would split its arguments at the
    // comma inside the braces.
    EXPECT_EQ(built.withPrinters(), (std::vector<std::string>{"Bar", "Forno"}));
    EXPECT_FALSE(built.payload().has_value());
    EXPECT_EQ(readErrorOf<JoinedPrinterRule>(R"({"type":"join","printerName":"C"})"),
              "withPrinters: required key missing");
    EXPECT_EQ(readErrorOf<JoinedPrinterRule>(R"({"type":"join","printerName":"C","withPrinters":["a",1]})"),
              "withPrinters[1]: expected text, got number");
}

KM_RECORD_PROPERTY(km::PrinterMappings, kMappings);
KM_RECORD_PROPERTY(km::PrinterMapping, R"({"fromPrinter":"Cucina","toPrinter":"Bar"})");
KM_RECORD_PROPERTY(km::PrinterMappingsScenario, kScenario);
KM_RECORD_PROPERTY(km::PrinterMappingsScenarioScope, R"({"scope":"room","id":"r1","description":"Sala"})");
KM_RECORD_PROPERTY(
    km::JoinedPrinterRule,
    R"({"type":"sjoin","payload":"P","printerName":"Cucina","withPrinters":["Bar","Pizzeria"]})");
