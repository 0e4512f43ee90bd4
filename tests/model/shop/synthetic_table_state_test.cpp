/*
 * Checks the compact table state with its short JSON keys: the round trip, the defaults, the
 * clean-up of values on reading and the error paths. Only "ti" is required, and the record key
 * joins "sot" and "ti" with an @ sign. Reading is lenient about the content of some values, such
 * as unparsable amounts, but strict about their JSON type, and the last two tests mark that
 * boundary.
 */
#include "model/shop/synthetic_table_state.h"

#include <gtest/gtest.h>

#include "support/read_errors.h"
#include "support/record_property.h"
#include "support/record_text.h"

using km::PrinterWorkingStatusSummary;
using km::SyntheticTableState;
using km::test::readAs;
using km::test::roundTrip;
using km::test::textOf;

namespace {

constexpr const char* kState =
    R"({"ti":"T12","sot":"bis","s":[3,1,7],"fot":"2024-03-05T19:00:00.000Z","fon":"Anna","lod":4,"lrd":2,)"
    R"("lon":"Marco","ps":6,"lba":"42.5","ct":"12.3","ap":"-1.25","lbi":"bill-9","cb":2,"mb":3,"se":true,)"
    R"("sp":true,"tc":"#ff0000","tuc":"U1","fok":"k1","fn":"Rossi","jt":"T11","ov":true,)"
    R"("pws":[{"pn":"Cucina","d":3,"t":5,"st":"started"},{"pn":"Bar","d":0,"t":1,"st":"pending"}],"ac":"10"})";

}  // namespace

TEST(SyntheticTableState, RichStateRoundTripsAsText) {
    EXPECT_EQ(roundTrip<SyntheticTableState>(kState), kState);
    const auto state = readAs<SyntheticTableState>(kState);
    EXPECT_EQ(state.storeName(), "syntheticTableStates");
    // The key puts "sot" before "ti", so the two values "bis" and "T12" give "bis@T12". The next
    // test shows "default" taking the first place when "sot" is absent.
    EXPECT_EQ(state.key(), "bis@T12");
}

TEST(SyntheticTableState, OnlyTheTableIdTakesTheDefaults) {
    const auto state = readAs<SyntheticTableState>(R"({"ti":"T1"})");
    EXPECT_EQ(state.key(), "default@T1");
    // Amounts are written as text, so their default is "0" in quotes while counters get a bare 0.
    // An absent "pws" stays null, unlike "s", which becomes an empty list.
    EXPECT_EQ(
        textOf(state),
        R"({"ti":"T1","sot":"default","s":[],"fot":null,"fon":null,"lod":null,"lrd":null,"lon":null,)"
        R"("ps":0,"lba":"0","ct":"0","ap":"0","lbi":null,"cb":0,"mb":0,"se":false,"sp":false,"tc":null,)"
        R"("tuc":null,"fok":null,"fn":null,"jt":null,"ov":false,"pws":null,"ac":null})");
}

TEST(SyntheticTableState, ValuesAreNormalisedOnReading) {
    struct Case {
        const char* text;
        const char* key;
        const char* written;
    };
    // Codes are cut before duplicates are removed: 2.9 becomes 2 and then merges with the 2 after
    // it. Cutting goes toward zero, so -2.5 gives -2, not -3. Amounts lose trailing zeros, as
    // "1,50" becomes "1.5". An entry of "pws" without "st" gets "pending", and an empty "pws"
    // stays a list instead of turning into null.
    const Case cases[] = {
        {R"({"ti":"T","s":[3,3,1]})", "s", "[3,1]"},      // a set, in first-seen order
        {R"({"ti":"T","s":[2.9,2]})", "s", "[2]"},        // codes cut toward zero
        {R"({"ti":"T","ps":4.7})", "ps", "4"},            // integers drop their fraction
        {R"({"ti":"T","lod":-2.5})", "lod", "-2"},        //
        {R"({"ti":"T","lba":"abc"})", "lba", R"("0")"},   // unparsable money is zero
        {R"({"ti":"T","ct":"1,50"})", "ct", R"("1.5")"},  // "," as the decimal point
        {R"({"ti":"T","ap":3})", "ap", R"("3")"},         // an integer exactly
        {R"({"ti":"T","ac":"x"})", "ac", "null"},         // "ac" has no default
        {R"({"ti":"T","pws":[{"pn":"P","d":1,"t":2}]})", "pws", R"([{"pn":"P","d":1,"t":2,"st":"pending"}])"},
        {R"({"ti":"T","pws":[]})", "pws", "[]"},
    };
    for (const auto& c : cases) {
        // The written object is inspected one key at a time, so a case need not spell out the
        // defaults of the other keys. at() throws if the key is missing.
        const auto written = readAs<SyntheticTableState>(c.text).toJson();
        EXPECT_EQ(km::json::serialize(written.as_object().at(c.key)), c.written) << c.text;
    }
}

TEST(SyntheticTableState, MalformedStatesFailByKeyPath) {
    // Unlike an amount, a date that cannot be parsed fails the read. Within "pws" the keys "pn"
    // and "t" are required, and the error path includes the position of the entry.
    km::test::expectReadErrors<SyntheticTableState>({
        {R"({"sot":"default"})", "ti: required key missing"},
        {R"({"ti":12})", "ti: expected text, got number"},
        {R"({"ti":"T","s":[1,"2"]})", "s[1]: expected number, got text"},
        {R"({"ti":"T","s":{}})", "s: expected list, got object"},
        {R"({"ti":"T","se":"true"})", "se: expected boolean, got text"},
        {R"({"ti":"T","ps":"4"})", "ps: expected number, got text"},
        {R"({"ti":"T","fot":"ieri"})", "fot: expected ISO-8601 date"},
        {R"({"ti":"T","pws":[3]})", "pws[0]: expected object, got number"},
        {R"({"ti":"T","pws":[{"pn":"P","d":1}]})", "pws[0].t: required key missing"},
        {R"({"ti":"T","pws":[{"d":1,"t":1}]})", "pws[0].pn: required key missing"},
    });
}

KM_RECORD_PROPERTY(km::SyntheticTableState, kState);
KM_RECORD_PROPERTY(km::PrinterWorkingStatusSummary, R"({"pn":"Cucina","d":3,"t":5,"st":"started"})");
