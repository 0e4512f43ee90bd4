/*
 * Checks that a printer status keeps its text form, treats its codes as a set in order of arrival
 * and derives from them whether the printer is online. Codes come in through JSON or through
 * addCode, and both ways drop duplicates. Faulty input must be reported by key path. StatusCommand
 * is covered only in the writing direction.
 */
#include "model/printing/printer_status.h"

#include <gtest/gtest.h>

#include "support/json_test_helpers.h"
#include "support/record_property.h"
#include "support/record_text.h"

#include "foundation/json.h"
#include "model/printing/status_command.h"

namespace json = km::json;
using km::PrinterStatus;

using km::test::readAs;

namespace {

std::string write(const PrinterStatus& s) {
    return json::serialize(s.toJson());
}

}  // namespace

TEST(PrinterStatus, RoundTripKeepsWriterOrder) {
    // The codes 2, 0, 5 are not in numeric order, so sorting them on the way would break the
    // comparison.
    const char* text =
        R"({"p":"Cucina","s":"99MEY012345","f":[2,0,5],"w":"2024-03-05T18:30:01.250Z","r":["a","b"],"e":"timeout"})";
    EXPECT_EQ(write(readAs<PrinterStatus>(text)), text);
}

TEST(PrinterStatus, CodesAreASetOfIntegersInFirstSeenOrder) {
    // Fractions are cut towards zero before duplicates are dropped: 1, 1.0 and 1.9 all become 1,
    // and -0.5 becomes 0, which leaves 1, 5, 0.
    PrinterStatus s = readAs<PrinterStatus>(R"({"f":[1,1.0,5,1.9,-0.5],"w":"2024-03-05T18:30:01Z","r":[]})");
    EXPECT_EQ(s.f, (std::vector<std::int64_t>{1, 5, 0}));
    EXPECT_TRUE(s.isOnline());
    EXPECT_EQ(write(s), R"({"p":null,"s":null,"f":[1,5,0],"w":"2024-03-05T18:30:01.000Z","r":[],"e":null})");
}

TEST(PrinterStatus, OnlineNeedsOneAndNeitherThreeNorFour) {
    struct Case {
        std::vector<std::int64_t> codes;
        bool online;
    };
    // Codes 0, 2, 5 and 7 do not decide anything: next to 1 they leave the printer online, and
    // without 1 they do not make it so.
    const Case cases[] = {
        {{1}, true},     {{1, 5}, true}, {{1, 2}, true}, {{1, 0, 7}, true}, {{1, 3}, false},
        {{1, 4}, false}, {{0}, false},   {{2}, false},   {{}, false},       {{5, 7}, false},
    };
    for (const auto& c : cases) {
        PrinterStatus s;
        for (auto code : c.codes) s.addCode(code);
        EXPECT_EQ(s.isOnline(), c.online) << ::testing::PrintToString(c.codes);
    }
}

TEST(PrinterStatus, CodesAreAddedOnceAndRemoved) {
    PrinterStatus s = PrinterStatus::create();
    s.addCode(0);
    s.addCode(1);
    s.addCode(0);
    // Had the second 0 been stored, removing one entry would still leave a 0 behind. Removing 9,
    // which was not added, changes nothing.
    s.removeCode(0);
    s.removeCode(9);
    EXPECT_EQ(s.f, (std::vector<std::int64_t>{1}));
    EXPECT_EQ(s.printerName(), std::nullopt);
}

TEST(PrinterStatus, FreshStatusIsTakenNowInUtc) {
    // The clock is read before the status is created; equality is allowed because both may fall on
    // the same tick.
    const km::DateTime before = km::DateTime::nowUtc();
    const PrinterStatus s = PrinterStatus::create();
    EXPECT_TRUE(s.w.isUtc());
    EXPECT_GE(s.w, before);
    EXPECT_EQ(write(s), R"({"p":null,"s":null,"f":[],"w":")" + s.w.toIso8601() + R"(","r":[],"e":null})");
    EXPECT_EQ(s.w.toIso8601().back(), 'Z');
}

TEST(PrinterStatus, MissingAndWrongValuesFailByKeyPath) {
    struct Case {
        const char* text;
        const char* message;
    };
    // Optional keys may be absent, but a value of the wrong kind still fails, as in the last case.
    const Case cases[] = {
        {R"({"w":"2024-03-05T18:30:01Z","r":[]})", "f: required key missing"},
        {R"({"f":[],"r":[]})", "w: required key missing"},
        {R"({"f":[],"w":"2024-03-05T18:30:01Z"})", "r: required key missing"},
        {R"({"f":[1,"2"],"w":"2024-03-05T18:30:01Z","r":[]})", "f[1]: expected number, got text"},
        {R"({"f":[],"w":"yesterday","r":[]})", "w: expected ISO-8601 date"},
        {R"({"f":[],"w":"2024-03-05T18:30:01Z","r":[3]})", "r[0]: expected text, got number"},
        {R"({"p":1,"f":[],"w":"2024-03-05T18:30:01Z","r":[]})", "p: expected text, got number"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(km::test::jsonErrorOf([&] { readAs<PrinterStatus>(c.text); }), c.message) << c.text;
}

TEST(StatusCommand, WritesItsThreeKeys) {
    km::StatusCommand command{"\x10\x04\x01", 1, 1};
    // The expected text is a raw literal, so it asks for the escape sequences themselves and not
    // for the control bytes.
    EXPECT_EQ(json::serialize(command.toJson()),
              R"({"command":"\u0010\u0004\u0001","referenceId":1,"expectedBytes":1})");
}

KM_RECORD_PROPERTY(km::PrinterStatus,
                   R"({"p":"Cucina","s":"99MEY012345","f":[2,0,5],"w":"2024-03-05T18:30:01.250Z",)"
                   R"("r":["a","b"],"e":"timeout"})");
