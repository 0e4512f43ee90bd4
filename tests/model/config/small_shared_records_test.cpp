/*
 * Checks a handful of small, independent helpers: cutting text by visible characters, the
 * process-wide API token, barcode patterns, a hashable pair and the text of a login step. The
 * tests share no data with each other, but the token is static state and has to be put back after
 * use.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "support/record_property.h"
#include "support/record_test_helpers.h"

#include "foundation/json.h"
#include "model/config/apis.h"
#include "model/config/dynamic_barcode_pattern.h"
#include "model/config/login_sync_step.h"
#include "model/config/pair.h"
#include "model/config/truncated_string.h"

namespace json = km::json;
using km::Pair;

namespace {

// Has no equality of its own; the pair test holds pointers to it, so two rows with the same
// quantity still differ by address.
struct Row {
    int quantity = 1;
};

constexpr const char* kRichPattern =
    R"({"id":"bp1","prefix":"21","pattern":"PPPPPWWWWWC","exactLength":false})";

}  // namespace

TEST(TruncatedString, CutsCharactersAsTheyAreSeen) {
    struct Case {
        const char* text;
        std::int64_t n;
        const char* expected;
    };
    // The count is of visible characters, not bytes or code points. The cook emoji is three code
    // points joined into one character, so n = 2 keeps it and the space; "\r\n" also counts as
    // one, which makes "riga\r\n" five. A count of zero or below gives nothing, and one beyond the
    // end gives the whole text.
    const Case cases[] = {
        {"0123456789", 10, "0123456789"},
        {"0123456789", 4, "0123"},
        {"0123456789", 0, ""},
        {"0123456789", -3, ""},
        {"abc", 99, "abc"},
        {"", 2, ""},
        {"caffè latte", 5, "caffè"},
        {"e\xCC\x81tude", 1, "e\xCC\x81"},                  // e with a combining accent
        {"\xF0\x9F\x8D\x95 pizza", 1, "\xF0\x9F\x8D\x95"},  // an emoji outside 16 bits
        {"\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x8D\xB3 chef", 2,
         "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x8D\xB3 "},
        {"riga\r\nnuova", 5, "riga\r\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(km::TruncatedString::truncate(c.text, c.n), c.expected) << c.text;
}

TEST(Apis, TokenPresence) {
    // The token is static, so the test starts by clearing it and clears it again at the end;
    // otherwise "t0k3n" would remain for later tests in the same process.
    km::Apis::setToken(std::nullopt);
    EXPECT_FALSE(km::Apis::isTokenPresent());
    km::Apis::setToken("");
    EXPECT_FALSE(km::Apis::isTokenPresent());
    km::Apis::setToken("t0k3n");
    EXPECT_TRUE(km::Apis::isTokenPresent());
    EXPECT_EQ(km::Apis::token(), "t0k3n");
    km::Apis::setToken(std::nullopt);
}

TEST(DynamicBarcodePattern, DefaultsAndRoundTrip) {
    const auto p = km::DynamicBarcodePattern::fromJson(json::parse(R"({"prefix":"21"})"));
    EXPECT_EQ(p.id.size(), 36u);
    // A missing id is generated anew on each read, so two reads must differ. The expected text
    // below therefore takes the id from p.
    EXPECT_NE(p.id, km::DynamicBarcodePattern::fromJson(json::parse("{}")).id);
    EXPECT_EQ(json::serialize(p.toJson()),
              R"({"id":")" + p.id + R"(","prefix":"21","pattern":"","exactLength":true})");
    EXPECT_EQ(json::serialize(km::DynamicBarcodePattern::fromJson(json::parse(kRichPattern)).toJson()),
              kRichPattern);
    EXPECT_EQ(km::test::readErrorOf<km::DynamicBarcodePattern>(R"({"prefix":21})"),
              "prefix: expected text, got number");
}

TEST(Pair, EqualityAndHashFollowTheMembers) {
    Row row;
    Row other;
    const Pair<const Row*, int> a{&row, 3};
    const Pair<const Row*, int> b{&row, 3};
    const Pair<const Row*, int> c{&row, 4};
    const Pair<const Row*, int> d{&other, 3};
    const std::hash<Pair<const Row*, int>> hash;
    EXPECT_EQ(a, b);
    EXPECT_EQ(hash(a), hash(b));
    EXPECT_NE(a, c);
    EXPECT_NE(a, d);  // a row is equal only to itself
    // The duplicate {"x", 1} is dropped only if hash and equality agree, leaving two entries out
    // of three.
    std::unordered_set<Pair<std::string, int>> seen{{"x", 1}, {"x", 1}, {"x", 2}};
    EXPECT_EQ(seen.size(), 2u);
}

TEST(LoginSyncStep, ProgressText) {
    // The step needs a coroutine as its second member, but the test never runs it; the label alone
    // goes into the sentence.
    const km::LoginSyncStep step{"gli operatori", []() -> QCoro::Task<> { co_return; }};
    EXPECT_EQ(step.progressText(), "Sincronizzo gli operatori dal cloud");
}

KM_RECORD_PROPERTY(km::DynamicBarcodePattern, kRichPattern);
