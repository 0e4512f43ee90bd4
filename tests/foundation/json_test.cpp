#include "foundation/json.h"

#include <cstring>
#include <random>

#include <gtest/gtest.h>

#include "foundation/json_error.h"

namespace json = km::json;

TEST(JsonParse, ReadsDoublesCorrectlyRounded) {
    auto v = json::parse("[0.30000000000000004, 0.1, 1e+21, 5e-324, 1.7976931348623157e308]");
    const auto& a = v.get_array();
    EXPECT_EQ(a[0].get_double(), 0.30000000000000004);
    EXPECT_EQ(a[1].get_double(), 0.1);
    EXPECT_EQ(a[2].get_double(), 1e21);
    EXPECT_EQ(a[3].get_double(), 5e-324);
    EXPECT_EQ(a[4].get_double(), 1.7976931348623157e308);
    EXPECT_EQ(json::serialize(v), "[0.30000000000000004,0.1,1e+21,5e-324,1.7976931348623157e+308]");
}

TEST(JsonParse, RandomShortestDoublesRoundTrip) {
    std::mt19937_64 rng(12345);
    std::string text = "[";
    std::vector<double> expected;
    for (int i = 0; i < 20000; ++i) {
        std::uint64_t bits = rng();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        if (!std::isfinite(d)) continue;
        expected.push_back(d);
        if (text.size() > 1) text += ",";
        text += json::formatDouble(d);
    }
    text += "]";
    auto v = json::parse(text);
    const auto& a = v.get_array();
    ASSERT_EQ(a.size(), expected.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        double got = a[i].is_double() ? a[i].get_double() : static_cast<double>(a[i].get_int64());
        ASSERT_EQ(got, expected[i]) << json::formatDouble(expected[i]);
    }
    EXPECT_EQ(json::serialize(v), text);
}

TEST(JsonParse, KeepsIntegersKeyOrderAndRefusesBadText) {
    auto v = json::parse(R"({"b":1,"a":-2,"c":18446744073709551615,"d":"x\u00e8"})");
    EXPECT_TRUE(v.at("b").is_int64());
    EXPECT_TRUE(v.at("c").is_uint64());
    EXPECT_EQ(json::serialize(v), "{\"b\":1,\"a\":-2,\"c\":18446744073709551615,\"d\":\"x\xc3\xa8\"}");
    EXPECT_THROW(json::parse("{\"a\":"), km::JsonError);
    EXPECT_THROW(json::parse("[1] x"), km::JsonError);
    EXPECT_THROW(json::parse(std::string(200, '[') + std::string(200, ']')), km::JsonError);
}

TEST(JsonWrite, DoubleTextForms) {
    struct Case {
        double d;
        const char* text;
    };
    const Case cases[] = {{3.0, "3.0"},           {12.5, "12.5"},
                          {1e21, "1e+21"},        {1e20, "100000000000000000000.0"},
                          {1e-7, "1e-7"},         {1.5e-7, "1.5e-7"},
                          {0.000001, "0.000001"}, {-0.5, "-0.5"},
                          {0.0, "0.0"},           {123456.789, "123456.789"}};
    for (const auto& c : cases) EXPECT_EQ(json::formatDouble(c.d), c.text);
    EXPECT_EQ(json::textForm(boost::json::value(7)), "7");
    EXPECT_EQ(json::textForm(boost::json::value(7.0)), "7.0");
    EXPECT_EQ(json::textForm(boost::json::value("12,5")), "12,5");
    EXPECT_EQ(json::textForm(boost::json::value(true)), "true");
    EXPECT_EQ(json::serialize(boost::json::value("a\"b\n")), "\"a\\\"b\\n\"");
}
