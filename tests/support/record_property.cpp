/*
 * Registers one GoogleTest test per record fixture at run time and, in its body, feeds the
 * record's reader the fixture and then randomly damaged copies of it. mutate() picks a place found
 * by collect() and changes it, mostly by putting in a strangeValue(). Refusing an input with a
 * JsonError is fine; an input that is read must write a text that reads back and writes itself
 * again. The random generator is seeded from the test name, so a failing input comes back on the
 * next run.
 */
#include "support/record_property.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <string_view>
#include <vector>

#include "foundation/json.h"
#include "foundation/json_error.h"

namespace km::test {

namespace {

using boost::json::array;
using boost::json::object;
using boost::json::value;

constexpr int kInputsPerRecord = 300;

// Places in a value that a mutation can change.
void collect(value& v, std::vector<value*>& out) {
    // The root is listed too, so the list is never empty and a mutation may replace the whole
    // document. The pointers hold only until the tree changes.
    out.push_back(&v);
    if (v.is_object()) {
        for (auto& kv : v.get_object()) collect(kv.value(), out);
    } else if (v.is_array()) {
        for (auto& e : v.get_array()) collect(e, out);
    }
}

// Wraps an empty array depth times: a depth of 2 gives [[[]]].
value deepNesting(int depth) {
    value v = array{};
    for (int i = 0; i < depth; ++i) v = array{std::move(v)};
    return v;
}

// A replacement value: other JSON types, extremes, texts that look like numbers or dates.
value strangeValue(std::mt19937& rng) {
    static const char* const kTexts[] = {
        "",
        "x",
        "0",
        "-0",
        "1,5",
        "1e400",
        "1e1000",
        "999e1000",
        "-1e-1000",
        "NaN",
        "Infinity",
        "true",
        "null",
        "2023-02-31",
        "999999-01-01T00:00:00Z",
        "2024-01-01T24:59:59",
        "2024-01-01T10:00:00+99:99",
        "+275760-09-13",
        "2024-13-01",
        "00:00",
        "25:61",
        "ñandú €",
        "\xF0\x9F\x8D\x95",
        "1.5.5",
    };
    // Twenty equally likely draws; the default branch is the draw 19, which picks one of the
    // texts.
    switch (std::uniform_int_distribution<int>(0, 19)(rng)) {
        case 0:
            return nullptr;
        case 1:
            return true;
        case 2:
            return false;
        case 3:
            return 0;
        case 4:
            return -1;
        case 5:
            return 1.5;
        case 6:
            return std::numeric_limits<std::int64_t>::max();
        case 7:
            return std::numeric_limits<std::int64_t>::min();
        // Too large for a signed 64-bit integer, so it reaches the reader as the unsigned number
        // kind.
        case 8:
            return std::numeric_limits<std::uint64_t>::max();
        case 9:
            return 1e300;
        case 10:
            return -1e300;
        case 11:
            return std::numeric_limits<double>::infinity();
        case 12:
            return -std::numeric_limits<double>::infinity();
        case 13:
            // Rounds to the smallest positive double, a subnormal.
            return 4.9e-324;
        case 14:
            return object{};
        case 15:
            return array{};
        case 16:
            return value(std::string(20000, 'a'));
        case 17:
            return deepNesting(std::uniform_int_distribution<int>(2, 40)(rng));
        case 18:
            return object{{"unknownKey", 1}};
        default:
            return kTexts[std::uniform_int_distribution<std::size_t>(0, std::size(kTexts) - 1)(rng)];
    }
}

// Makes one change. A kind that does not fit the target falls through to replacement: kind 0 drawn
// for a number, or for an empty object, replaces it. Kinds 3 to 9 replace whatever they hit. The
// places are collected anew on each call, since an earlier change may have left old pointers
// dangling.
void mutate(value& root, std::mt19937& rng) {
    std::vector<value*> places;
    collect(root, places);
    value& target = *places[std::uniform_int_distribution<std::size_t>(0, places.size() - 1)(rng)];
    int kind = std::uniform_int_distribution<int>(0, 9)(rng);
    if (kind == 0 && target.is_object() && !target.get_object().empty()) {
        // Remove a key.
        object& o = target.get_object();
        // The distribution includes its upper bound, hence size() - 1; the check for an empty
        // object above keeps that from wrapping around.
        auto it = o.begin() + std::uniform_int_distribution<std::ptrdiff_t>(0, o.size() - 1)(rng);
        o.erase(it);
    } else if (kind == 1 && target.is_object()) {
        target.get_object()["zzUnknown" + std::to_string(rng() % 100)] = strangeValue(rng);
    } else if (kind == 2 && target.is_array()) {
        array& a = target.get_array();
        if (!a.empty() && rng() % 2) {
            // Duplicates an existing element. The copy is complete before push_back() can move the
            // array's storage.
            a.push_back(value(a[rng() % a.size()]));
        } else {
            a.push_back(strangeValue(rng));
        }
    } else {
        target = strangeValue(rng);
    }
}

// The unqualified type name, letters and digits only.
std::string safeName(std::string_view name) {
    // "km::ItemPrice" becomes "ItemPrice".
    if (auto colon = name.rfind("::"); colon != std::string_view::npos) name.remove_prefix(colon + 2);
    std::string out;
    // The cast is needed because isalnum() is undefined for negative char values.
    for (char c : name)
        if (std::isalnum(static_cast<unsigned char>(c))) out.push_back(c);
    return out;
}

class RecordPropertyTest : public ::testing::Test {
  public:
    RecordPropertyTest(std::string name, const char* fixture, RecordReadWrite readWrite)
        : _name(std::move(name)), _fixture(fixture), _readWrite(std::move(readWrite)) {}

    void TestBody() override {
        value fixture = km::json::parse(_fixture);
        // The fixture itself reads and comes back unchanged after a second round.
        const RecordWritten fromFixture = _readWrite(fixture);
        // The fixture checks use ASSERT, which leaves the test at once: mutating a fixture that
        // does not itself survive would only add noise. The second round is compared with the
        // first written text, not with the fixture's, whose spacing may differ.
        std::string first = km::json::serialize(fromFixture.value);
        ASSERT_EQ(fromFixture.text, first) << "fixture";
        ASSERT_EQ(km::json::serialize(_readWrite(km::json::parse(first)).value), first) << "fixture";

        // Numbered names of the same type seed differently, so each fixture gets its own series of
        // inputs.
        std::seed_seq seed(_name.begin(), _name.end());
        std::mt19937 rng(seed);
        int read = 0;
        for (int i = 0; i < kInputsPerRecord; ++i) {
            // Starts from the intact fixture each time, so an input carries at most three
            // mutations.
            value input = fixture;
            int count = std::uniform_int_distribution<int>(1, 3)(rng);
            for (int m = 0; m < count; ++m) mutate(input, rng);
            // Used only in failure messages; the reader gets the value itself, so infinities reach
            // it without passing through text.
            std::string inputText = km::json::serialize(input);
            std::string written;
            std::string streamed;
            try {
                RecordWritten out = _readWrite(input);
                written = km::json::serialize(out.value);
                streamed = std::move(out.text);
            } catch (const km::JsonError&) {
                continue;
            } catch (const std::exception& e) {
                ADD_FAILURE() << "input " << i << " threw " << e.what() << ": " << inputText.substr(0, 400);
                continue;
            }
            ++read;
            // The text written straight from the record is the text of its value.
            EXPECT_EQ(streamed, written) << "input " << i << ": " << inputText.substr(0, 400);
            std::string again;
            try {
                // Goes through the parser this time. A JsonError is a failure here, unlike above:
                // the record must accept what it wrote.
                again = km::json::serialize(_readWrite(km::json::parse(written)).value);
            } catch (const std::exception& e) {
                ADD_FAILURE() << "input " << i << " read, but its written text fails (" << e.what()
                              << "): " << written.substr(0, 400);
                continue;
            }
            EXPECT_EQ(again, written) << "input " << i << ": " << inputText.substr(0, 400);
        }
        // Puts the number of accepted inputs into the test report; a low count shows that the
        // round trip was hardly exercised.
        RecordProperty("inputsRead", read);
    }

  private:
    std::string _name;
    // Kept as a pointer, not copied: the text must live until the test has run.
    const char* _fixture;
    RecordReadWrite _readWrite;
};

}  // namespace

int registerRecordProperty(const char* name, const char* fixture, RecordReadWrite readWrite, const char* file,
                           int line) {
    // Several fixtures of one type get numbered names.
    static std::map<std::string, int> registered;
    // The counter is local to the function, so it exists by the first call even when that comes
    // from another file's static initializer.
    std::string testName = safeName(name);
    // The first fixture keeps the plain name, the next ones become "ItemPrice2", "ItemPrice3".
    // Types that differ only in their namespace share a count.
    if (int n = ++registered[testName]; n > 1) testName += std::to_string(n);
    ::testing::RegisterTest("RecordProperty", testName.c_str(), nullptr, nullptr, file, line,
                            [testName, fixture, readWrite]() -> ::testing::Test* {
                                // GoogleTest calls this factory later, when it runs the test, and
                                // deletes the object; hence the captures by value.
                                return new RecordPropertyTest(testName, fixture, readWrite);
                            });
    return 0;
}

}  // namespace km::test
