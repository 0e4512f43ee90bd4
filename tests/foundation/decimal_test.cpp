/*
 * Exercises an exact decimal number: which texts parse accepts, the one canonical text toString
 * writes for a value, and the arithmetic, division, rounding and conversions built on them.
 * Results are mostly compared as canonical text, so a change in how toString writes a value shows
 * up across the tests. The helper D is for texts known to read; the tests of refusal call parse
 * themselves and look at the optional it returns.
 */
#include "foundation/decimal.h"

#include <gtest/gtest.h>

using km::Decimal;

namespace {
// Dereferences the optional unchecked, so pass only texts that parse accepts; a refused one would
// be undefined behaviour.
Decimal D(const char* s) {
    return *Decimal::parse(s);
}
}  // namespace

TEST(Decimal, ParseAcceptsAndRefuses) {
    struct Case {
        const char* text;
        const char* canonical;  // nullptr: refused
    };
    const Case cases[] = {
        {"5", "5"},
        {"+5", "5"},
        {"-0.25", "-0.25"},
        {".5", "0.5"},
        {"5.", "5"},
        {"1e3", "1000"},
        {"2.5E-2", "0.025"},
        {"-.5", "-0.5"},
        {"12.50", "12.5"},
        {"0.000", "0"},
        {"", nullptr},
        {".", nullptr},
        {"-", nullptr},
        {" 5", nullptr},
        {"1,5", nullptr},
        {"1.000,50", nullptr},
        {"abc", nullptr},
        {"1e", nullptr},
        {"5 ", nullptr},
        {"0x10", nullptr},
        {"1e999999999", nullptr},
        {"1e-999999999", nullptr},
        // Whatever reads must write a text that reads back: the canonical text of "1e1000" would
        // have 1001 digits.
        {"1e1000", nullptr},
        {"999e1000", nullptr},
        {"999e998", nullptr},
        // Around the digits that a 64-bit integer holds, and the texts short enough for a buffer.
        {"999999999999999999", "999999999999999999"},
        {"-9223372036854775808", "-9223372036854775808"},
        {"12345678901234567890.5", "12345678901234567890.5"},
        {"123456789.123456789", "123456789.123456789"},
        {"-5e3", "-5000"},
        {"100e-2", "1"},
        {"1e-46", "0.0000000000000000000000000000000000000000000001"},
        {"-1e-46", "-0.0000000000000000000000000000000000000000000001"},
        {"9e47", "900000000000000000000000000000000000000000000000"},
    };
    for (const auto& c : cases) {
        auto d = Decimal::parse(c.text);
        if (c.canonical) {
            // Stops the test on a refusal, since the next line dereferences d.
            ASSERT_TRUE(d.has_value()) << c.text;
            EXPECT_EQ(d->toString(), c.canonical) << c.text;
        } else {
            EXPECT_FALSE(d.has_value()) << c.text;
        }
    }
    // A huge digit count is refused instead of allocated.
    EXPECT_FALSE(Decimal::parse(std::string(5000, '7')).has_value());
    EXPECT_EQ(Decimal::parse("-1e-1000")->toString(), "-0." + std::string(999, '0') + "1");
    // 5001 characters but one significant digit: the limit is on the digits of the value, not on
    // the length of the text.
    std::string leadingZeros(5000, '0');
    leadingZeros.push_back('7');
    EXPECT_EQ(Decimal::parse(leadingZeros)->toString(), "7");
}

TEST(Decimal, EveryValueThatReadsWritesATextThatReadsBackTheSame) {
    // Mantissas of every length up to the cap with exponents across the limits: either the text is
    // refused, or its canonical text reads back to the same value and writes the same text.
    std::uint64_t x = 0x9E3779B97F4A7C15ULL;
    // A xorshift generator with a fixed seed, so a failing text comes up again on the next run.
    // Its state must not be zero, or it would give only zeros.
    auto next = [&x] {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        return x;
    };
    int read = 0;
    for (int i = 0; i < 3000; ++i) {
        std::string text = next() % 2 ? "-" : "";
        const std::size_t len = 1 + next() % (Decimal::kMaxDigits + 20);
        for (std::size_t d = 0; d < len; ++d) text.push_back(static_cast<char>('0' + next() % 10));
        // The point lands behind at least one digit and never before the sign: "-123" has len 3
        // and becomes "-123.", "-12.3" or "-1.23".
        if (next() % 3 == 0) text.insert(text.size() - next() % len, ".");
        // Exponents run from -1100 to 1099; the cast to a signed type comes first because an
        // unsigned subtraction would wrap.
        text += "e" + std::to_string(static_cast<long>(next() % 2200) - 1100);
        auto value = Decimal::parse(text);
        if (!value) continue;
        ++read;
        std::string written = value->toString();
        auto back = Decimal::parse(written);
        ASSERT_TRUE(back.has_value()) << text;
        EXPECT_EQ(*back, *value) << text;
        EXPECT_EQ(back->toString(), written) << text;
    }
    // Refused texts are skipped above, so without this count a parse that refused everything would
    // pass.
    EXPECT_GT(read, 500);
    // The largest values at the cap still read.
    for (const std::string& text :
         {std::string("1e999"), std::string(1000, '9'), "5" + std::string(1000, '0') + "e-1000",
          "5" + std::string(1500, '0') + ".0e-999"}) {
        // The third text is worth 5 and the fourth 5 followed by 501 zeros, though both are
        // written with more than 1000 digits.
        auto d = Decimal::parse(text);
        ASSERT_TRUE(d.has_value()) << text.size();
        EXPECT_EQ(Decimal::parse(d->toString()), d) << text.size();
    }
}

TEST(Decimal, ArithmeticIsExact) {
    EXPECT_EQ((D("0.1") + D("0.2")).toString(), "0.3");
    EXPECT_EQ((D("1") - D("0.001")).toString(), "0.999");
    EXPECT_EQ((D("1.5") * D("-2.25")).toString(), "-3.375");
    EXPECT_EQ((D("1e20") + D("1e-20")).toString(), "100000000000000000000.00000000000000000001");
    EXPECT_TRUE(D("2") == D("2.000"));
    EXPECT_TRUE(D("-1") < D("0.5"));
    EXPECT_TRUE(D("1e2") > D("99.999"));
}

TEST(Decimal, QuotientExactOrCutTowardZero) {
    struct Case {
        const char *a, *b;
        int scale;
        const char* q;
    };
    // The scale limits only quotients without a finite form: 10/4 at scale 0 stays 2.5, while 1/7
    // at scale 0 is cut to 0.
    const Case cases[] = {
        {"1", "8", 2, "0.125"},     // finite form stays exact beyond the scale
        {"1", "3", 4, "0.3333"},    // cut toward zero
        {"2", "3", 4, "0.6666"},    // not rounded
        {"-2", "3", 4, "-0.6666"},  // toward zero for negatives
        {"10", "4", 0, "2.5"},     {"122", "1.22", 4, "100"}, {"100", "-3", 2, "-33.33"},
        {"1", "7", 0, "0"},        {"0", "7", 2, "0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(D(c.a).divide(D(c.b), c.scale).toString(), c.q) << c.a << "/" << c.b;
    EXPECT_THROW(D("1").divide(D("0"), 2), std::domain_error);
}

TEST(Decimal, RoundHalfAwayFromZero) {
    struct Case {
        const char* v;
        int scale;
        const char* r;
    };
    // A tie moves away from zero on both sides, a shorter value is not padded (1.2 at scale 4),
    // and -0.004 becomes 0 without a minus sign.
    const Case cases[] = {{"2.345", 2, "2.35"},   {"2.344", 2, "2.34"}, {"-2.345", 2, "-2.35"},
                          {"0.5", 0, "1"},        {"-0.5", 0, "-1"},    {"1.2", 4, "1.2"},
                          {"12.4999", 2, "12.5"}, {"-0.004", 2, "0"}};
    for (const auto& c : cases) EXPECT_EQ(D(c.v).roundHalfAwayFromZero(c.scale).toString(), c.r) << c.v;
}

TEST(Decimal, Conversions) {
    EXPECT_EQ(D("12.75").toInt64(), 12);
    EXPECT_EQ(D("-12.75").toInt64(), -12);
    // 1e30 is beyond the 64-bit range, about 9.2e18, and gives nothing instead of saturating.
    EXPECT_EQ(D("1e30").toInt64(), std::nullopt);
    EXPECT_DOUBLE_EQ(D("0.1").toDouble(), 0.1);
    EXPECT_TRUE(D("3.000").isWhole());
    EXPECT_FALSE(D("3.01").isWhole());
}
