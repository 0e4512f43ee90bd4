/*
 * Exercises records read and written through tables of fields, whose entries tie a JSON key to a
 * struct member, or to a pair of functions, and say how that kind of value is converted.
 * readRecord fills a default record from a parsed tree; writeRecord goes back, either into a tree
 * or straight into a TextWriter, and both must give the same text. The tables are function-local
 * statics, built on first use and shared by the tests. Failures are compared by message, which
 * starts with the path to the value. The later tests fix how integers beyond 64 bits behave, and
 * that this survives copying a tree.
 */
#include "foundation/json_fields.h"

#include <functional>

#include <gtest/gtest.h>
#include <boost/json/monotonic_resource.hpp>

#include "support/json_test_helpers.h"

#include "foundation/json.h"
#include "foundation/money.h"

namespace json = km::json;

namespace {

enum class Colour { Red, Green };

// The three methods all go through innerFields(), so an Inner follows the same rules alone and
// inside the list of an Outer.
struct Inner {
    std::string name;
    std::vector<km::Decimal> prices;
    static Inner fromJson(const json::value& v);
    json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
};

// Only the name must be there: a record without prices reads as one with an empty list.
const json::Fields<Inner>& innerFields() {
    static const json::Fields<Inner> f{
        json::field("name", &Inner::name, json::Text{}, json::Required),
        json::field("prices", &Inner::prices, json::List<json::Money>{}),
    };
    return f;
}
Inner Inner::fromJson(const json::value& v) {
    return json::readRecord(innerFields(), v);
}
json::value Inner::toJson() const {
    return json::writeRecord(innerFields(), *this);
}
// Writes the text directly, without building a tree first as toJson does.
void Inner::writeJson(json::TextWriter& out) const {
    json::writeRecord(innerFields(), *this, out);
}

struct Outer {
    // Not zero, so that a kept default can be told from a number that was read as 0.
    int count = 7;
    std::optional<std::int64_t> strict;
    std::optional<double> ratio;
    bool on = false;
    Colour colour = Colour::Red;
    Colour lenient = Colour::Red;
    std::optional<std::string> note;
    std::vector<Inner> child;
    km::StringMap flags;
    // Keeps the order in which keys were added, so 3 may stand before 1.
    km::OrderedMap<std::int64_t, std::string> byNumber;
    std::optional<km::DateTime> at;
    std::optional<std::string> deletedAt;
};

constexpr json::EnumName<Colour> kColourNames[] = {{Colour::Red, "red"}, {Colour::Green, "green"}};
constexpr json::Enum<Colour> kColours{kColourNames};
// The extra value is the fallback: this one reads an unknown name as Red, where kColours raises an
// error.
constexpr json::Enum<Colour> kLenientColours{kColourNames, Colour::Red};

// The order of the entries is the order of the written keys. Only deletedAt is marked OmitEmpty,
// so it is the one key that goes missing when empty; the other empty members are written as null,
// [] or {}.
const json::Fields<Outer>& outerFields() {
    static const json::Fields<Outer> f{
        json::field("count", &Outer::count, json::Int<int>{}),
        json::field("strict", &Outer::strict, json::IntOnly<>{}),
        json::field("ratio", &Outer::ratio, json::Double{}),
        json::field("on", &Outer::on, json::Bool{}),
        json::field("colour", &Outer::colour, kColours),
        json::field("lenient", &Outer::lenient, kLenientColours),
        json::field("note", &Outer::note, json::Text{}),
        json::field("child", &Outer::child, json::List<json::Record<Inner>>{}),
        json::field("flags", &Outer::flags, json::TextMap{}),
        json::field("byNumber", &Outer::byNumber, json::IntKeyMap<json::Text>{}),
        json::field("at", &Outer::at, json::Date{}),
        json::field("deletedAt", &Outer::deletedAt, json::Text{}, json::OmitEmpty),
    };
    return f;
}

Outer read(const char* text) {
    return json::readRecord(outerFields(), json::parse(text));
}
std::string write(const Outer& o) {
    return json::serialize(json::writeRecord(outerFields(), o));
}

// The record is dropped; only the message of the failed read matters.
std::string errorOf(const char* text) {
    return km::test::jsonErrorOf([&] { read(text); });
}

}  // namespace

TEST(JsonFields, RoundTripKeepsKeyOrderAndLeavesOutEmpty) {
    // Spelled just as the writer spells it, with keys in table order, no spaces and prices as
    // quoted text, so that it can be compared whole.
    const char* text =
        R"({"count":3,"strict":12,"ratio":1.5,"on":true,"colour":"green","lenient":"red","note":"x",)"
        R"("child":[{"name":"a","prices":["1.5","2"]}],"flags":{"f2":"1","f1":"0"},"byNumber":{"3":"c","1":"a"},)"
        R"("at":"2024-03-05T18:42:07.031Z"})";
    Outer o = read(text);
    EXPECT_EQ(write(o), text);
    // Written straight as text, through the nested records' own text writers, the same.
    json::TextWriter out;
    json::writeRecord(outerFields(), o, out);
    EXPECT_EQ(out.release(), text);
    EXPECT_EQ(json::writeText(o.child[0]), R"({"name":"a","prices":["1.5","2"]})");
}

TEST(JsonFields, AbsentAndNullTakeDefaults) {
    Outer a = read("{}");
    // Null counts as absent even for members that cannot be empty: count stays 7 and colour stays
    // Red.
    Outer b = read(R"({"count":null,"strict":null,"note":null,"child":null,"colour":null})");
    for (const Outer* o : {&a, &b}) {
        EXPECT_EQ(o->count, 7);
        EXPECT_FALSE(o->strict.has_value());
        EXPECT_EQ(o->colour, Colour::Red);
        EXPECT_TRUE(o->child.empty());
    }
    // Defaults are written out like values that were read; deletedAt alone leaves no key.
    EXPECT_EQ(
        write(a),
        R"({"count":7,"strict":null,"ratio":null,"on":false,"colour":"red","lenient":"red","note":null,)"
        R"("child":[],"flags":{},"byNumber":{},"at":null})");
}

TEST(JsonFields, IntegersCutTowardZeroAndSaturate) {
    EXPECT_EQ(read(R"({"count":3.9})").count, 3);
    EXPECT_EQ(read(R"({"count":-3.9})").count, -3);
    EXPECT_EQ(read(R"({"count":1e300})").count, std::numeric_limits<int>::max());
    // This fits 64 bits but not an int, so the limits that count are those of the member's type.
    EXPECT_EQ(read(R"({"count":-99999999999})").count, std::numeric_limits<int>::min());
    // Too large even for a double, it is refused instead of saturating as 1e300 does.
    EXPECT_EQ(errorOf(R"({"count":1e999})"), "count: expected finite number");
    // IntOnly goes by how the number is written: 1.0 is whole, but it has a fraction part.
    EXPECT_EQ(errorOf(R"({"strict":1.0})"), "strict: expected integer, got number");
    EXPECT_EQ(read(R"({"ratio":2})").ratio, 2.0);
}

TEST(JsonFields, FloatingPointRefusesNonFiniteNumbers) {
    // Out-of-range numbers could only be held as infinities, written back as null: refused.
    for (const char* text : {R"({"ratio":1e400})", R"({"ratio":-1e400})"})
        EXPECT_EQ(errorOf(text), "ratio: expected finite number") << text;
    // Used without a table, so the error has no key in front and the result of read shows whether
    // a value was taken.
    json::DoubleOnly strict;
    double d = 0;
    EXPECT_THROW(strict.read(json::parse("1e400"), d), km::JsonError);
    // Whole in value, yet written with an exponent and within the 64-bit bounds, so it still
    // counts as a number with a fraction.
    EXPECT_TRUE(strict.read(json::parse("1.5e18"), d));
    // As large as 1e308, a number may stand for an integer (OneRuleSaysWhichNumbersAreIntegers).
    EXPECT_THROW(strict.read(json::parse("1e308"), d), km::JsonError);
}

TEST(JsonFields, ErrorsNameThePathAndNeverTheValue) {
    struct Case {
        const char* text;
        const char* message;
    };
    // Members add a key and list items an index from 0, so the second child's prices are
    // "child[1].prices"; an error at the root has no path. The colour message lists the accepted
    // names and leaves out the text that was given.
    const Case cases[] = {
        {R"({"note":1234})", "note: expected text, got number"},
        {R"({"on":"true"})", "on: expected boolean, got text"},
        {R"({"child":[{"name":"a"},{"name":"b","prices":"1"}]})", "child[1].prices: expected list, got text"},
        {R"({"child":[{"name":"a"},{"name":5}]})", "child[1].name: expected text, got number"},
        {R"({"child":[{"prices":[]}]})", "child[0].name: required key missing"},
        {R"({"child":{}})", "child: expected list, got object"},
        {R"({"colour":"secret-pin-1234"})", R"(colour: unknown value, expected one of "red", "green")"},
        {R"({"flags":{"f1":1}})", "flags.f1: expected text, got number"},
        {R"({"byNumber":{"x":"a"}})", "byNumber.x: expected integer key"},
        {R"({"at":"not-a-date"})", "at: expected ISO-8601 date"},
        {R"([])", "expected object, got list"},
    };
    for (const auto& c : cases) EXPECT_EQ(errorOf(c.text), c.message) << c.text;
    EXPECT_EQ(read(R"({"lenient":"blue"})").lenient, Colour::Red);
    // Once it holds a value, deletedAt is written; it is plain text, so "2024" is not checked as a
    // date.
    EXPECT_EQ(write(read(R"({"deletedAt":"2024"})")).find("\"deletedAt\":\"2024\"") != std::string::npos,
              true);
}

namespace {

// A record whose time costs: the fallback counts how often it is asked for.
struct Stamped {
    km::DateTime at;
    std::string id;
    // Shared by all records of this type, so set it to 0 before each read that is to be counted.
    static inline int stamps = 0;
};

const json::Fields<Stamped>& stampedFields() {
    // DateOrDefault takes a text that is no date as if nothing were given, where Date raises an
    // error; orElse then supplies the value.
    static const json::Fields<Stamped> f{
        json::field("at", &Stamped::at, json::DateOrDefault{}).orElse([](Stamped& s) {
            // The count shows a fallback that ran needlessly, even if the date read afterwards had
            // hidden its result.
            ++Stamped::stamps;
            s.at = km::DateTime::utc(2000, 1, 1);
        }),
        json::field("id", &Stamped::id, json::Text{}),
    };
    return f;
}

}  // namespace

TEST(JsonFields, AFallbackGivesItsDefaultOnlyWhenTheKeyGivesNothing) {
    struct Case {
        const char* text;
        int stamps;
        const char* at;
    };
    const Case cases[] = {
        {R"({})", 1, "2000-01-01T00:00:00.000Z"},
        {R"({"at":null})", 1, "2000-01-01T00:00:00.000Z"},
        {R"({"at":"not a date"})", 1, "2000-01-01T00:00:00.000Z"},
        {R"({"at":"2024-03-05T18:42:07.031Z","id":"x"})", 0, "2024-03-05T18:42:07.031Z"},
    };
    for (const auto& c : cases) {
        Stamped::stamps = 0;
        const Stamped s = json::readRecord(stampedFields(), json::parse(c.text));
        EXPECT_EQ(Stamped::stamps, c.stamps) << c.text;
        EXPECT_EQ(s.at.toIso8601(), c.at) << c.text;
    }
}

namespace {

// A table wider than the reader's small buffer, with a second field on one key.
struct Wide {
    // Optional, so that a key that never came can be told from one that held 0.
    std::array<std::optional<std::int64_t>, 80> v{};
    std::optional<std::int64_t> again;
};

const json::Fields<Wide>& wideFields() {
    // Runs once, on the first call; the table is filled in a loop, which an initializer list could
    // not do.
    static const json::Fields<Wide> f = [] {
        json::Fields<Wide> t;
        for (std::size_t i = 0; i < 80; ++i)
            t.push_back(json::custom<Wide>(
                "k" + std::to_string(i),
                [i](Wide& w, const json::value& v) { w.v[i] = json::asTruncatedInt(v); },
                [i](const Wide& w) { return w.v[i] ? json::value(*w.v[i]) : json::value(nullptr); }));
        // A second reader on a key that the loop has already given to v[5]: the number 5 must
        // reach both, as 5 there and as 50 here. Being read-only, it adds no second "k5" to the
        // output.
        t.push_back(json::custom<Wide>(
            "k5", [](Wide& w, const json::value& v) { w.again = json::asTruncatedInt(v) * 10; },
            [](const Wide&) { return json::value(nullptr); }, json::ReadOnly));
        return t;
    }();
    return f;
}

}  // namespace

TEST(JsonFields, MembersInAnyOrderReachTheirFieldsInOneWalk) {
    // Every key but k7, last to first, with unknown keys between.
    std::string text = "{";
    for (int i = 79; i >= 0; --i) {
        if (i == 7) continue;
        // Each known key is followed by one that no field names, such as "x79", which the reader
        // has to pass over without losing its place.
        text +=
            "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",\"x" + std::to_string(i) + "\":true,";
    }
    // Replaces the comma left by the last round.
    text.back() = '}';
    const Wide w = json::readRecord(wideFields(), json::parse(text));
    for (std::size_t i = 0; i < 80; ++i) {
        if (i == 7) {
            EXPECT_FALSE(w.v[i].has_value());
        } else {
            EXPECT_EQ(w.v[i], static_cast<std::int64_t>(i)) << i;
        }
    }
    EXPECT_EQ(w.again, 50);
    // Written in table order, the read-only field left out.
    const std::string written = json::serialize(json::writeRecord(wideFields(), w));
    // The input ran from k79 down, so ascending keys show that writing follows the table and not
    // the text.
    EXPECT_EQ(written.substr(0, 27), R"({"k0":0,"k1":1,"k2":2,"k3":)");
    // The key that was left out is still written, as null, by its own write function.
    EXPECT_NE(written.find(R"("k6":6,"k7":null,"k8":8)"), std::string::npos);
    json::TextWriter out;
    json::writeRecord(wideFields(), w, out);
    EXPECT_EQ(out.release(), written);
}

namespace {

// One key read into one member and written from another, with a key between them.
struct Twice {
    std::optional<std::string> read;
    std::optional<std::string> other;
    std::optional<std::string> written;
};

// The read-only entry for "a" comes before "b" and the write-only one after it, so a written
// record has "b" first. A reader that stopped at the wrong entry for "a" would fill the wrong
// member or none.
const json::Fields<Twice>& twiceFields() {
    static const json::Fields<Twice> f{
        json::field("a", &Twice::read, json::Text{}, json::ReadOnly),
        json::field("b", &Twice::other, json::Text{}),
        json::field("a", &Twice::written, json::Text{}, json::WriteOnly),
    };
    return f;
}

}  // namespace

TEST(JsonFields, AKeyNamedTwiceReachesItsReadFieldInEveryKeyOrder) {
    // The key comes in table order, in reverse, and after an unknown key.
    for (const char* text : {R"({"a":"x","b":"y"})", R"({"b":"y","a":"x"})", R"({"b":"y","z":0,"a":"x"})"}) {
        const Twice t = json::readRecord(twiceFields(), json::parse(text));
        EXPECT_EQ(t.read, "x") << text;
        EXPECT_EQ(t.other, "y") << text;
        EXPECT_EQ(t.written, std::nullopt) << text;
    }
    Twice t;
    t.read = "r";
    t.written = "w";
    // "r" must not show up: the member that was read is never the one written.
    EXPECT_EQ(json::serialize(json::writeRecord(twiceFields(), t)), R"({"b":null,"a":"w"})");
}

TEST(JsonFields, MapKeysThatAreNotUtf8AreRefusedByTheWriter) {
    // Both would be written as "\uFFFD", and the second value lost on reading.
    Outer o;
    // A lone continuation byte; the byte 0xFF below does not occur in UTF-8 at all.
    o.flags.set("\x80", "1");
    o.flags.set("\xFF", "2");
    json::TextWriter out;
    EXPECT_EQ(km::test::jsonErrorOf([&] { json::writeRecord(outerFields(), o, out); }),
              "key is not valid UTF-8");
    // Building the tree and turning it into text are both inside the lambda, so the refusal may
    // come from either step.
    EXPECT_EQ(km::test::jsonErrorOf([&] { json::serialize(json::writeRecord(outerFields(), o)); }),
              "key is not valid UTF-8");
    // A key in UTF-8 is written as it is.
    o.flags = {};
    o.flags.set("caff\xC3\xA8", "1");
    // The text that write returns lives to the end of the statement, so its pointer stays valid
    // while read parses it.
    EXPECT_EQ(read(write(o).c_str()).flags, o.flags);
}

namespace {

// One field of each kind that reads a number.
struct Numbers {
    std::optional<std::int64_t> whole;
    std::optional<double> fraction;
    std::optional<km::Decimal> amount;
    json::value free;
};

// Four ways to take a number: only integers, only numbers with a fraction, an exact amount, and
// whatever comes.
const json::Fields<Numbers>& numberFields() {
    static const json::Fields<Numbers> f{
        json::field("whole", &Numbers::whole, json::IntOnly<>{}),
        json::field("fraction", &Numbers::fraction, json::DoubleOnly{}),
        json::field("amount", &Numbers::amount, json::Money{}),
        json::field("free", &Numbers::free, json::Raw{}),
    };
    return f;
}

// What the field `key` makes of the number `number`: the record's text, or the error.
std::string readNumber(const std::string& key, const json::value& number) {
    // A success is thrown as well, with the written value as its message, so value and error leave
    // by the same way and fit one table column.
    return km::test::jsonErrorOf([&] {
        // The record has this one key only; the other three fields stay at their defaults and
        // cannot fail.
        const Numbers n = json::readRecord(numberFields(), json::value(json::object{{key, number}}));
        throw km::JsonError(json::serialize(json::writeRecord(numberFields(), n).at(key)));
    });
}

}  // namespace

TEST(JsonFields, OneRuleSaysWhichNumbersAreIntegers) {
    // A number at or beyond the 64-bit bounds is a double that may stand for an integer of more
    // digits: integers saturate, numbers with a fraction refuse it, money refuses it rather than
    // round it, a free value keeps the nearest double.
    const std::string fractionRefused = "fraction: expected number with a fraction, got number";
    const std::string wholeRefused = "whole: expected integer, got number";
    const std::string amountRefused = "amount: expected number within 64-bit integer range";
    struct Case {
        const char* text;
        std::string whole, fraction, amount, free;
    };
    // The rows step over the bounds. 18446744073709551615 still fits an unsigned 64-bit integer,
    // so amount and free keep each digit, while whole saturates at the signed maximum. One more,
    // 18446744073709551616, is held as a double: amount refuses it and free writes
    // 18446744073709552000.0. On the negative side the same step lies between -9223372036854775808
    // and -9223372036854775809.
    const Case cases[] = {
        {"1", "1", fractionRefused, "\"1\"", "1"},
        {"1.0", wholeRefused, "1.0", "\"1\"", "1.0"},
        {"1e18", wholeRefused, "1000000000000000000.0", "\"1000000000000000000\"", "1000000000000000000.0"},
        {"18446744073709551615", "9223372036854775807", fractionRefused, "\"18446744073709551615\"",
         "18446744073709551615"},
        {"-9223372036854775808", "-9223372036854775808", fractionRefused, "\"-9223372036854775808\"",
         "-9223372036854775808"},
        {"18446744073709551616", "9223372036854775807", fractionRefused, amountRefused,
         "18446744073709552000.0"},
        {"-9223372036854775809", "-9223372036854775808", fractionRefused, amountRefused,
         "-9223372036854776000.0"},
        {"100000000000000000000", "9223372036854775807", fractionRefused, amountRefused,
         "100000000000000000000.0"},
        {"1e20", "9223372036854775807", fractionRefused, amountRefused, "100000000000000000000.0"},
        {"123456789012345678901234567", "9223372036854775807", fractionRefused, amountRefused,
         "1.2345678901234568e+26"},
        {"-98765432109876543210", "-9223372036854775808", fractionRefused, amountRefused,
         "-98765432109876540000.0"},
        {"1e308", "9223372036854775807", fractionRefused, amountRefused, "1e+308"},
    };
    for (const auto& c : cases) {
        // Parsed once, so all four fields judge the very same value.
        const json::value number = json::parse(c.text);
        EXPECT_EQ(readNumber("whole", number), c.whole) << c.text;
        EXPECT_EQ(readNumber("fraction", number), c.fraction) << c.text;
        EXPECT_EQ(readNumber("amount", number), c.amount) << c.text;
        EXPECT_EQ(readNumber("free", number), c.free) << c.text;
    }
}

TEST(JsonFields, ABigIntegerReadsTheSameThroughEveryCopyOfItsTree) {
    const std::string text = R"({"n":123456789012345678901234567})";
    // Another big number, and 5000 characters more, to write over arena memory that the first text
    // used.
    const std::string later = R"({"n":-98765432109876543210,"x":")" + std::string(5000, 'x') + "\"}";
    // What the readers and the writer make of the number itself, and a money field of it.
    const auto describe = [](const json::value& n) {
        return std::to_string(json::asStrictInt(n)) + " | " +
               km::test::jsonErrorOf([&] { km::string2Money(n); }) + " | " + json::serialize(n) + " | " +
               readNumber("amount", n);
    };
    const auto readN = [&](const json::value& tree) { return describe(tree.at("n")); };
    // One way for the number to travel before it is described; the name tells on failure which one
    // it was.
    struct Road {
        const char* name;
        std::function<std::string()> read;
    };
    // The storage pointer does not own the arena, so the arena has to outlive each tree built on
    // it; declared first, it is destroyed last.
    boost::json::monotonic_resource arena;
    const boost::json::storage_ptr onArena(&arena);
    // The lambdas hold references to the locals above and build their trees only when the loop
    // below calls them.
    const Road roads[] = {
        {"parsed", [&] { return readN(json::parse(text)); }},
        {"parsed on the thread's arena", [&] { return json::readText(text, readN); }},
        {"parsed on another arena", [&] { return readN(json::parse(text, onArena)); }},
        {"copied",
         [&] {
             const json::value tree = json::parse(text, onArena);
             return readN(json::value(tree));
         }},
        {"assigned",
         [&] {
             const json::value tree = json::parse(text);
             json::value copy;
             // Assigning over an existing null takes another path than constructing a copy.
             copy = tree;
             return readN(copy);
         }},
        {"copied onto other storage",
         [&] {
             const json::value tree = json::parse(text, onArena);
             // An empty storage pointer means the default memory, so the contents must move off
             // the arena.
             return readN(json::value(tree, boost::json::storage_ptr()));
         }},
        {"set as a member",
         [&] {
             const json::value tree = json::parse(text, onArena);
             json::object o;
             // Only the number is copied here, without the object that held it.
             o["n"] = tree.at("n");
             return readN(o);
         }},
        {"pushed onto a list",
         [&] {
             const json::value tree = json::parse(text, onArena);
             json::array a;
             // Here the whole object is copied, and the number goes along inside it.
             a.push_back(tree);
             return readN(a[0]);
         }},
        {"kept by a free field",
         [&] {
             json::value kept;
             json::Raw{}.read(json::parse(text, onArena), kept);
             return readN(kept);
         }},
        {"through the tree writer",
         [&] {
             json::TreeWriter out;
             out.value(json::parse(text, onArena));
             return readN(out.release());
         }},
        {"written and read again", [&] { return readN(json::parse(json::serialize(json::parse(text)))); }},
        {"kept across two reads on the thread's arena",
         [&] {
             // Copied out with the arena's storage, which the next reads take again.
             json::value kept;
             // The copy is made inside the callback, while the tree that readText passes in still
             // exists.
             json::readText(text, [&](const json::value& v) { kept = json::value(v.at("n")); });
             // If kept still leaned on the arena's memory, these reads could change it, and
             // describe would then tell of other contents.
             for (int i = 0; i < 2; ++i)
                 json::readText(later, [](const json::value& v) { return v.at("n").get_double(); });
             return describe(kept);
         }},
    };
    // One expected line for all roads: the number is positive, so the integer is the upper 64-bit
    // bound, and 27 digits shrink to the 17 of the nearest double.
    for (const auto& road : roads)
        EXPECT_EQ(
            road.read(),
            "9223372036854775807 | expected number within 64-bit integer range | 1.2345678901234568e+26 | "
            "amount: expected number within 64-bit integer range")
            << road.name;
    // A new double given to such a value is all it holds.
    json::value v = json::parse(text);
    // The member is overwritten in place, so anything that marked the old number as a big integer
    // has to go with it.
    v.at("n") = 12.5;
    EXPECT_EQ(json::serialize(v), R"({"n":12.5})");
    // Money refused the old number; 12.5 reads normally, so nothing of the old state is left.
    EXPECT_EQ(km::string2Money(v.at("n"))->toString(), "12.5");
}
