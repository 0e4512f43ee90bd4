/*
 * Pins down how JSON values become decimal amounts, how amounts become text again, and how the
 * copy helpers treat absent and empty lists. One table sends each JSON value through three
 * readers, which differ in whether they take a decimal comma and in what they give for input they
 * can't use. Numbers outside the 64-bit range are an error in all three.
 */
#include "foundation/money.h"

#include <gtest/gtest.h>

#include "foundation/json.h"
#include "foundation/json_error.h"

using km::Decimal;

namespace {
// Writes an absent amount as the word null, so one text column in the table can hold either
// outcome.
std::string text(const std::optional<Decimal>& d) {
    return d ? d->toString() : "null";
}
}  // namespace

TEST(Money, ReadersByValue) {
    struct Case {
        const char* json;  // the JSON value
        const char *money, *orNull, *orZero;
    };
    // Only string2Money takes a comma as the decimal sign, so "12,50" gives 12.5 there but null
    // and 0 in the others. A point and a comma together, or a leading space, are refused by all.
    // The number 1e19 is still below 18446744073709551615, so it is read, and longer integers pass
    // when they come as text.
    const Case cases[] = {
        {R"("12,50")", "12.5", "null", "0"},
        {R"("1.234,56")", "null", "null", "0"},
        {"7", "7", "7", "7"},
        {"7.0", "7", "7", "7"},
        {"true", "null", "null", "0"},
        {R"("")", "null", "null", "0"},
        {"null", "null", "null", "0"},
        {R"("1e2")", "100", "100", "100"},
        {R"("-.5")", "-0.5", "-0.5", "-0.5"},

        {"-9223372036854775807", "-9223372036854775807", "-9223372036854775807", "-9223372036854775807"},
        {"18446744073709551615", "18446744073709551615", "18446744073709551615", "18446744073709551615"},
        {R"(" 5")", "null", "null", "0"},
        {R"("1e999999999")", "null", "null", "0"},
        {"1e19", "10000000000000000000", "10000000000000000000", "10000000000000000000"},
        {R"("123456789012345678901234567890")", "123456789012345678901234567890",
         "123456789012345678901234567890", "123456789012345678901234567890"},
    };
    for (const auto& c : cases) {
        auto v = km::json::parse(c.json);
        EXPECT_EQ(text(km::string2Money(v)), c.money) << c.json;
        EXPECT_EQ(text(km::string2MoneyOrNull(v)), c.orNull) << c.json;
        EXPECT_EQ(km::string2MoneyOrZero(v).toString(), c.orZero) << c.json;
    }
    EXPECT_EQ(km::string2Money(boost::json::value(7))->scale(), 0);
    // A number at or beyond the 64-bit bounds is held only as its nearest double, which may have lost
    // digits of an integer: refused, never rounded in silence. An amount that large travels as text.
    for (const char* json : {"123456789012345678901234567890123456789012345", "-98765432109876543210",
                             "18446744073709551616", "-9223372036854775809", "1e21"}) {
        // 18446744073709551616 and -9223372036854775809 are the first integers past the unsigned
        // maximum and the signed minimum.
        const auto v = km::json::parse(json);
        // The plus sign turns each lambda into a plain function pointer. Lambdas have distinct
        // types, and the braced list needs one common type.
        for (const auto& reader : {+[](const boost::json::value& v) { km::string2Money(v); },
                                   +[](const boost::json::value& v) { km::string2MoneyOrNull(v); },
                                   +[](const boost::json::value& v) { km::string2MoneyOrZero(v); }}) {
            try {
                reader(v);
                // Reached when a reader returns instead of throwing. The failure is not fatal, so
                // the other readers and values still run.
                ADD_FAILURE() << json;
            } catch (const km::JsonError& e) {
                EXPECT_STREQ(e.what(), "expected number within 64-bit integer range") << json;
            }
        }
    }
}

TEST(Money, WritesCanonicalText) {
    struct Case {
        const char* in;
        const char* out;
    };
    // Zeros are dropped only after the decimal point: 12.50 becomes 12.5, but 1200 stays.
    // Exponents are written out, so 0.5e-3 gives 0.0005, and a negative zero loses its sign.
    const Case cases[] = {{"12.50", "12.5"}, {"100", "100"},   {"0.050", "0.05"},
                          {"-3.10", "-3.1"}, {"0", "0"},       {"1e2", "100"},
                          {"-0.000", "0"},   {"1200", "1200"}, {"0.5e-3", "0.0005"}};
    for (const auto& c : cases) EXPECT_EQ(km::money2String(*Decimal::parse(c.in)), c.out) << c.in;
    EXPECT_EQ(km::money2String(std::optional<Decimal>()), std::nullopt);
}

TEST(Money, CopiesMakeNewLists) {
    std::optional<std::vector<int>> none;
    // Absent stays absent, while an empty list below comes back as a list that is present and
    // empty.
    EXPECT_FALSE(km::copyList(none).has_value());
    std::optional<std::vector<int>> empty = std::vector<int>{};
    auto copied = km::copyList(empty);
    ASSERT_TRUE(copied.has_value());
    EXPECT_TRUE(copied->empty());
    EXPECT_NE(&*copied, &*empty);

    int calls = 0;
    std::optional<std::vector<std::string>> list = std::vector<std::string>{"a", "b", "c"};
    auto out = km::copyListOfClasses(list, [&](const std::string& s) {
        ++calls;
        return s + "'";
    });
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(*out, (std::vector<std::string>{"a'", "b'", "c'"}));
    EXPECT_FALSE(km::copyClass(std::optional<std::string>(), [](const std::string& s) { return s; }));
}
