/*
 * Pins down small helpers for display and data: dialog names, waiting time colours, initials,
 * lists of codes, ids made from text, the current time and capitalizing. Nearly all tests walk a
 * table of inputs and expected results and print the input on a mismatch. Several rows use
 * accented letters, because some helpers count or change whole characters while others skip what
 * is not ASCII.
 */
#include "foundation/functions.h"

#include <gtest/gtest.h>

#include "foundation/json.h"

namespace F = km::Functions;
using km::Color;
namespace Colors = km::Colors;

namespace {
std::string cat(std::initializer_list<std::string_view> parts) {
    std::string out;
    for (auto p : parts) out += p;
    return out;
}
}  // namespace

TEST(Functions, DialogName) {
    // One character below the limit and exactly at it: 60 characters stay whole, and from 61 on
    // the text is cut to 60 and gets an ellipsis.
    const std::string a59(59, 'a'), a60(60, 'a');
    struct Case {
        std::optional<std::string> text;
        std::string name;
    };
    // Each run of white space becomes one space and the ends are trimmed; if nothing is left, the
    // prefix stands alone without its colon.
    const std::vector<Case> cases = {
        {"Sala   12\npiena", "Alert: Sala 12 piena"},
        {"  Pronto  ", "Alert: Pronto"},
        {std::nullopt, "Alert"},
        {"", "Alert"},
        {" \n \t\n", "Alert"},
        {a60, cat({"Alert: ", a60})},
        {cat({a60, "b"}), cat({"Alert: ", a60, "\u2026"})},
        // Characters count as people see them, not as bytes.
        {cat({a59, "\u00e8\u00e8"}), cat({"Alert: ", a59, "\u00e8\u2026"})},
        {cat({a60, "e\u0301"}), cat({"Alert: ", a60, "\u2026"})},
    };
    for (const auto& c : cases)
        EXPECT_EQ(F::dialogName("Alert", c.text), c.name) << c.text.value_or("<none>");
}

TEST(Functions, WaitingTimeColor) {
    struct Case {
        bool finished, urgent;
        int minutes;
        bool delivered;
        Color color;
    };
    // Delivered outranks finished, finished outranks urgent, and only then do the minutes count:
    // up to 5 blue, 6 to 15 amber, from 16 red.
    const Case cases[] = {
        {false, false, 0, false, Colors::blue400},       {false, false, 5, false, Colors::blue400},
        {false, false, 6, false, Colors::amber400},      {false, false, 15, false, Colors::amber400},
        {false, false, 16, false, Colors::red400},       {false, true, 0, false, Colors::deepOrange400},
        {false, true, 60, false, Colors::deepOrange400}, {true, false, 60, false, Colors::green400},
        {true, true, 60, false, Colors::green400},       {true, true, 60, true, Colors::deepPurple400},
        {false, false, 0, true, Colors::deepPurple400},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(F::getWaitingTimeColor(c.finished, c.urgent, c.minutes, c.delivered), c.color)
            << c.finished << c.urgent << " " << c.minutes << " " << c.delivered;
    }
    // Without the last argument an order counts as not delivered.
    EXPECT_EQ(F::getWaitingTimeColor(false, false, 16), Colors::red400);
    EXPECT_EQ(Colors::deepPurple400.red(), 0x7E);
}

TEST(Functions, MakeInitials) {
    const std::pair<const char*, const char*> cases[] = {
        {"Banco Pizze Forno", "BF"},
        {"Cucina", "C"},
        {"Self-Service Nord", "SN"},
        {"\u00c9tage Nord", "tN"},
        {"mario rossi", "mr"},
        {"  Anna  ", "A"},
        {"_x 2b", "_2"},
        // No word at all: no initials.
        {"", ""},
        {"   ", ""},
        {"\u00c9 \u00c8", ""},
    };
    for (const auto& [name, initials] : cases) EXPECT_EQ(F::makeInitials(name), initials) << name;
}

TEST(Functions, GenerateCaps) {
    using V = std::vector<std::string>;
    // Codes come from a text, a list of texts, or either under "cap"; a bare number gives none.
    // Each text is split at the hyphens, pieces that are not integers are dropped, and the rest
    // are padded to five digits: "0042" is 42 and becomes "00042", while "123456" keeps its six.
    const std::pair<const char*, V> cases[] = {
        {R"("20121-20122")", {"20121", "20122"}},
        {R"("123")", {"00123"}},
        {"123", {}},
        {"null", {}},
        {"true", {}},
        {R"({"cap":"123-abc"})", {"00123"}},
        {R"({"name":"Milano"})", {}},
        {R"({"cap":null})", {}},
        {R"(["20121","20122-20123"])", {"20121", "20122", "20123"}},
        {R"({"cap":["00100","7"]})", {"00100", "00007"}},
        {R"("123456-0042-")", {"123456", "00042"}},
        {R"(" 20121 - +20122 -2x-1.5-")", {"20121", "20122"}},
        {R"("")", {}},
    };
    for (const auto& [json, caps] : cases) EXPECT_EQ(F::generateCaps(km::json::parse(json)), caps) << json;
}

TEST(Functions, StringToObjectIdIsLowerHexOfTheDigestStart) {
    // 24 hex digits are the first 12 of the 16 bytes of an MD5 digest; this is the start of the
    // digest of no bytes.
    EXPECT_EQ(F::stringToObjectId(""), "d41d8cd98f00b204e9800998");
    EXPECT_EQ(F::stringToObjectId("TIP"), "1eab470a6f707b92e1504077");
    // UTF-8 bytes of the text: MD5 of c3 a8.
    EXPECT_EQ(F::stringToObjectId("\u00e8"), "0a35e149dbbb2d10d744bf67");
}

TEST(Functions, RoundedNowIsUtcWholeMilliseconds) {
    const auto now = F::roundedNow();
    EXPECT_TRUE(now.isUtc());
    // A rest of 0 means no part finer than a millisecond is left.
    EXPECT_EQ(now.microsecondsSinceEpoch() % 1000, 0);
}

TEST(StringExtension, Capitalize) {
    // The rest is lowered even when the first character has no upper case, as in "1A", and a first
    // letter of two bytes is raised as one character.
    const std::pair<const char*, const char*> cases[] = {
        {"pIZZA", "Pizza"}, {"", ""}, {"a", "A"}, {"\u00e8 PRONTO", "\u00c8 pronto"}, {"1A", "1a"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(km::StringExtension::capitalize(in), out) << in;
}
