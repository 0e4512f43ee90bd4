#include "foundation/json.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <random>
#include <string>
#include <unordered_map>

#include <gtest/gtest.h>
#include <boost/json/monotonic_resource.hpp>
#include <boost/json/value.hpp>

#include "foundation/json_error.h"
#include "foundation/json_fields.h"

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

// Two values are identical when they would be written as the same text, key order included.
TEST(JsonParse, IdenticalValuesAreTheSameTextKeyOrderIncluded) {
    const struct {
        const char* a;
        const char* b;
        bool identical;
    } cases[] = {
        {R"([1,[2,{"x":null,"y":"\u00e9"}],true])", R"([1, [2, {"x": null, "y": "é"}], true])", true},
        {R"({"a":1,"b":2})", R"({"b":2,"a":1})", false},
        {"1", "1.0", false},
        {"0.0", "-0.0", false},
        {"18446744073709551615", "18446744073709551615", true},
        {"[]", "{}", false},
        {R"({"a":[1,2]})", R"({"a":[1,2,3]})", false},
        {R"({"a":"x"})", R"({"a":"y"})", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(json::identical(json::parse(c.a), json::parse(c.b)), c.identical) << c.a << " / " << c.b;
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

TEST(JsonParse, RefusesNumbersBeyondADoubleWhereTheyStand) {
    struct Case {
        std::string text;
        const char* error;
    };
    const Case cases[] = {
        {"1e400", "expected finite number"},
        {"[1,-1e400]", "[1]: expected finite number"},
        {R"({"a":{"b":[0,"x",{"c":1e999}]}})", "a.b[2].c: expected finite number"},
        {R"({"ctx":{"free":[true,null,-1E+309]}})", "ctx.free[2]: expected finite number"},
        // An integer of 400 digits is beyond the largest double too.
        {R"({"n":1)" + std::string(400, '0') + "}", "n: expected finite number"},
    };
    for (const auto& c : cases) {
        try {
            json::parse(c.text);
            ADD_FAILURE() << c.text;
        } catch (const km::JsonError& e) {
            EXPECT_STREQ(e.what(), c.error) << c.text;
        }
    }
    // Below the smallest double a number reads as zero, keeping its sign.
    const auto tiny = json::parse("[1e-400,-1e-400]").get_array();
    EXPECT_EQ(tiny[0].get_double(), 0.0);
    EXPECT_TRUE(std::signbit(tiny[1].get_double()));
}

// A text handed over in pieces reads as the whole text does, wherever it is cut.
TEST(JsonParse, TextInPiecesReadsAsTheWholeTextWhereverItIsCut) {
    const std::string texts[] = {
        R"({"a":[1,-2.5,"x\u00e8y",true,null],"b":{"c":18446744073709551615}})",
        "  123  ",
        "0.30000000000000004",
        R"(["caffè",{"k\"ey":"v"}] )",
        // Failures: a number beyond a double (by its path), text after the value, a cut text.
        R"({"a":{"b":[0,{"c":1e999}]}})",
        "[1] x",
        "{} {}",
        R"({"a":)",
        "",
    };
    const auto outcome = [](const json::TextPieces& pieces) {
        try {
            return json::serialize(json::parsePieces(pieces));
        } catch (const km::JsonError& e) {
            return std::string("error: ") + e.what();
        }
    };
    for (const std::string& text : texts) {
        std::string whole;
        try {
            whole = json::serialize(json::parse(text));
        } catch (const km::JsonError& e) {
            whole = std::string("error: ") + e.what();
        }
        // In two pieces cut at every place, and byte by byte with empty pieces between.
        for (std::size_t cut = 0; cut <= text.size(); ++cut) {
            EXPECT_EQ(outcome([&](const auto& piece) {
                          piece(std::string_view(text).substr(0, cut));
                          piece(std::string_view(text).substr(cut));
                      }),
                      whole)
                << text << " cut at " << cut;
        }
        EXPECT_EQ(outcome([&](const auto& piece) {
                      for (const char& c : text) {
                          piece(std::string_view(&c, 1));
                          piece({});
                      }
                  }),
                  whole)
            << text;
    }
}

namespace {

// The outcome of a parse as text: the value written back, or the error.
template <class Parse>
std::string parseOutcome(Parse&& parse) {
    try {
        return json::serialize(parse());
    } catch (const km::JsonLimitError& e) {
        return std::string("refused: ") + e.what();
    } catch (const km::JsonError& e) {
        return std::string("error: ") + e.what();
    }
}

// The heap, counting the most bytes it held at once. A block goes back under the size it was
// taken with: an arena gives some back under another.
class PeakCountingResource final : public boost::json::memory_resource {
  public:
    std::size_t peak = 0;

  private:
    void* do_allocate(std::size_t n, std::size_t align) override {
        void* p = ::operator new(n, std::align_val_t(align));
        _sizes[p] = n;
        _held += n;
        peak = std::max(peak, _held);
        return p;
    }
    void do_deallocate(void* p, std::size_t, std::size_t align) override {
        const std::size_t n = _sizes.extract(p).mapped();
        _held -= n;
        ::operator delete(p, n, std::align_val_t(align));
    }
    bool do_is_equal(const memory_resource& other) const noexcept override { return this == &other; }
    std::unordered_map<void*, std::size_t> _sizes;
    std::size_t _held = 0;
};

}  // namespace

// A document holds at most the values its parse allows, each number, text, boolean, null, list and
// object one of them (keys are not); one more refuses it, in one piece or in pieces cut anywhere.
TEST(JsonParse, ADocumentOfMoreValuesThanItsLimitIsRefused) {
    EXPECT_EQ(json::ParseLimits{}.maxValues, std::size_t(1) << 22);
    const json::ParseLimits limits{.maxValues = 6};
    struct Case {
        const char* text;
        bool reads;
    };
    const Case cases[] = {
        {R"([1,-2.5,"x\u00e8",true,null])", true},
        {R"([1,-2.5,"x\u00e8",true,null,0])", false},
        {R"({"a":{"b":[{},[]]},"c":18446744073709551615})", true},
        {R"({"a":{"b":[{},[]]},"c":[1]})", false},
        {"[[[[[[]]]]]]", true},
        {"[[[[[[[]]]]]]]", false},
    };
    for (const auto& c : cases) {
        const std::string text = c.text;
        const std::string whole = parseOutcome([&] { return json::parse(text, {}, limits); });
        EXPECT_EQ(whole, c.reads ? json::serialize(json::parse(text)) : "refused: more than 6 values")
            << text;
        for (std::size_t cut = 0; cut <= text.size(); ++cut) {
            EXPECT_EQ(parseOutcome([&] {
                          return json::parsePieces(
                              [&](const auto& piece) {
                                  piece(std::string_view(text).substr(0, cut));
                                  piece(std::string_view(text).substr(cut));
                              },
                              {}, limits);
                      }),
                      whole)
                << text << " cut at " << cut;
        }
    }
}

// Refused past its limit, a document of small values ("0," each) has taken less memory than its
// text holds: the values are counted as they come, before they take their memory.
TEST(JsonParse, ADocumentOfSmallValuesPastTheLimitTakesLessMemoryThanItsText) {
    std::string text(500'001, ',');
    text.front() = '[';
    text.back() = ']';
    for (std::size_t at = 1; at < text.size(); at += 2) text[at] = '0';
    const json::ParseLimits limits{.maxValues = 2'500};
    PeakCountingResource whole;
    EXPECT_THROW(json::parse(text, boost::json::storage_ptr(&whole), limits), km::JsonLimitError);
    EXPECT_LT(whole.peak, text.size() / 2);
    PeakCountingResource inPieces;
    EXPECT_THROW(json::parsePieces(
                     [&](const auto& piece) {
                         for (std::size_t at = 0; at < text.size(); at += 4096)
                             piece(std::string_view(text).substr(at, 4096));
                     },
                     boost::json::storage_ptr(&inPieces), limits),
                 km::JsonLimitError);
    EXPECT_LT(inPieces.peak, text.size() / 2);
}

// On an arena, which gives nothing back before it ends (the thread's, on which a reply with a
// reader is read), a long list takes what its tree takes and little more, read whole or in
// pieces: the parser's stack, which doubles as the list grows, stays off it. There every buffer
// that the stack outgrew would stay too, four times the tree in all (624 MB for a reply of 4.19 M
// zeros, where the same message on an arena of its own peaked at 267 MB).
TEST(JsonParse, AListReadOnAnArenaTakesLittleMoreThanItsTreeThere) {
    constexpr std::size_t kZeros = 1'000'000;
    std::string text(2 * kZeros + 1, ',');
    text.front() = '[';
    text.back() = ']';
    for (std::size_t at = 1; at < text.size(); at += 2) text[at] = '0';
    const std::size_t treeBytes = kZeros * sizeof(boost::json::value);
    for (const bool inPieces : {false, true}) {
        PeakCountingResource upstream;
        {
            boost::json::monotonic_resource arena(64 << 10, boost::json::storage_ptr(&upstream));
            const boost::json::storage_ptr onArena(&arena);
            const boost::json::value tree =
                inPieces ? json::parsePieces(
                               [&](const auto& piece) {
                                   for (std::size_t at = 0; at < text.size(); at += 65536)
                                       piece(std::string_view(text).substr(at, 65536));
                               },
                               onArena)
                         : json::parse(text, onArena);
            ASSERT_EQ(tree.get_array().size(), kZeros);
        }
        // The arena rounds its blocks up to a power of two.
        EXPECT_GT(upstream.peak, treeBytes) << inPieces;
        EXPECT_LT(upstream.peak, 2 * treeBytes) << inPieces;
    }
}

// Trees on arenas of their own stay whole however the others come and go: an arena that ends
// gives its blocks to later ones, never a block that a living tree holds.
TEST(JsonParse, TreesOnArenasOfTheirOwnOutliveTheOnesThatComeAndGo) {
    // Lists of a few thousand to a few hundred thousand texts, for blocks of every size.
    const auto listText = [](int n, char c) {
        std::string text = "[";
        for (int i = 0; i < n; ++i)
            text += (i ? ",\"" : "\"") + std::string(20, c) + std::to_string(i) + "\"";
        return text + "]";
    };
    std::vector<std::pair<std::string, boost::json::value>> kept;
    for (const int n : {3'000, 200'000, 50'000, 200'000, 3'000, 200'000}) {
        const std::string text = listText(n, char('a' + kept.size()));
        {
            const boost::json::value passing = json::parse(text, json::arenaOfItsOwn(text.size()));
            ASSERT_EQ(json::serialize(passing), text);
        }
        if (kept.size() % 2 == 0)
            kept.emplace_back(text, json::parse(text, json::arenaOfItsOwn(text.size())));
        kept.emplace_back(text, json::parsePieces(
                                    [&](const auto& piece) {
                                        for (std::size_t at = 0; at < text.size(); at += 65536)
                                            piece(std::string_view(text).substr(at, 65536));
                                    },
                                    json::arenaOfItsOwn(text.size())));
    }
    for (const auto& [text, tree] : kept) EXPECT_EQ(json::serialize(tree), text);
}

TEST(JsonParse, IntegersBeyond64BitsReadAsTheNearestDouble) {
    const std::string big = "123456789012345678901234567890123456789012345";
    const std::string text = "[" + big + R"(,{"n":-)" + big + "},18446744073709551616,1.5]";
    boost::json::monotonic_resource arena;
    for (const boost::json::storage_ptr& storage :
         {boost::json::storage_ptr(), boost::json::storage_ptr(&arena)}) {
        const boost::json::value v = json::parse(text, storage);
        const auto& a = v.get_array();
        EXPECT_EQ(a[0].get_double(), 1.2345678901234567e44);
        EXPECT_EQ(a[1].at("n").get_double(), -1.2345678901234567e44);
        EXPECT_EQ(a[2].get_double(), 18446744073709551616.0);
        EXPECT_EQ(json::serialize(v), R"([1.2345678901234567e+44,{"n":-1.2345678901234567e+44},)"
                                      R"(18446744073709552000.0,1.5])");
    }
}

TEST(JsonWrite, TextsThatAreNotUtf8AreWrittenWithReplacements) {
    struct Case {
        const char* text;
        const char* written;  // between the quotes
    };
    const Case cases[] = {
        {"caff\xC3\xA8 \xE2\x82\xAC \xF0\x9F\x8D\x95", "caff\xC3\xA8 \xE2\x82\xAC \xF0\x9F\x8D\x95"},
        {"a\xFF"
         "b",
         "a\xEF\xBF\xBD"
         "b"},
        {"\xC3", "\xEF\xBF\xBD"},                                                    // cut short
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                                    // an overlong "/"
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},                    // a surrogate
        {"\xF4\x90\x80\x80x", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDx"},  // beyond U+10FFFF
        {"\x80 long enough to pass the eight-byte scan \xBF",
         "\xEF\xBF\xBD long enough to pass the eight-byte scan \xEF\xBF\xBD"},
        {"tab\tquote\"\x01", "tab\\tquote\\\"\\u0001"},
    };
    for (const auto& c : cases) {
        const std::string written = json::serialize(boost::json::value(c.text));
        EXPECT_EQ(written, std::string("\"") + c.written + "\"") << c.text;
        // Every text written parses; as a key, a text that is not UTF-8 is refused.
        EXPECT_NO_THROW(json::parse(written)) << c.text;
        boost::json::object o;
        o[c.text] = 1;
        const bool utf8 = std::string_view(c.written).find("\xEF\xBF\xBD") == std::string_view::npos;
        if (utf8) {
            EXPECT_NO_THROW(json::parse(json::serialize(o))) << c.text;
        } else {
            EXPECT_THROW(json::serialize(o), km::JsonError) << c.text;
        }
    }
}

TEST(JsonWrite, KeysThatAreNotUtf8AreRefused) {
    // "\x80" and "\xFF" would both be written as "\uFFFD", and the second value lost on reading.
    boost::json::object o;
    o["\x80"] = 1;
    o["\xFF"] = 2;
    try {
        json::serialize(o);
        ADD_FAILURE() << "written";
    } catch (const km::JsonError& e) {
        EXPECT_STREQ(e.what(), "key is not valid UTF-8");
    }
    json::TextWriter out;
    out.beginObject();
    EXPECT_THROW(out.key(std::string_view("a\xC3")), km::JsonError);
    // A value may hold them; only its text cannot.
    EXPECT_EQ(o.size(), 2u);
    EXPECT_EQ(json::serialize(boost::json::object{{"caff\xC3\xA8", "\xFF"}}),
              "{\"caff\xC3\xA8\":\"\xEF\xBF\xBD\"}");
}

TEST(JsonReadText, ReadsOnAnArenaWhileWhatIsKeptLivesOnTheHeap) {
    const std::string text =
        R"({"free":{"list":[1,"two",{"three":3.5}],"text":"a long text, beyond any small-string buffer"}})";
    auto keep = [](const boost::json::value& v) {
        boost::json::value kept;
        json::Raw{}.read(v.at("free"), kept);
        return kept;
    };
    const boost::json::value first = json::readText(text, keep);
    // Reads nested in a read get an arena of their own.
    const boost::json::value nested = json::readText("[0]", [&](const boost::json::value& outer) {
        EXPECT_EQ(outer.get_array()[0].as_int64(), 0);
        return json::readText(text, keep);
    });
    // Later reads reuse the arena; what was kept is untouched.
    for (int i = 0; i < 3; ++i)
        json::readText("[\"" + std::string(100000, 'x') + "\"]",
                       [](const boost::json::value& v) { return v.get_array().size(); });
    for (const boost::json::value* v : {&first, &nested}) {
        EXPECT_EQ(json::serialize(*v),
                  R"({"list":[1,"two",{"three":3.5}],"text":"a long text, beyond any small-string buffer"})");
        EXPECT_EQ(v->storage().get(), boost::json::storage_ptr().get());
    }
}
