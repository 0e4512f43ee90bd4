#include "foundation/generic_flags.h"

#include <gtest/gtest.h>

using km::FlagMigration;
using km::GenericFlagSpec;
using km::GenericFlagType;
using km::ObjectWithGenericFlags;
using km::StringMap;

namespace {

struct Holder : ObjectWithGenericFlags {};

GenericFlagSpec spec(std::string key, std::optional<boost::json::value> def,
                     GenericFlagType type = GenericFlagType::Boolean) {
    GenericFlagSpec s;
    s.key = std::move(key);
    s.type = type;
    s.defaultValue = std::move(def);
    return s;
}

const std::vector<GenericFlagSpec>& specs() {
    static const std::vector<GenericFlagSpec> list{
        spec("a", boost::json::value("0")), spec("copies", boost::json::value(1), GenericFlagType::Integer),
        spec("noDefault", std::nullopt),    spec("custom", boost::json::value("1"), GenericFlagType::Custom),
        spec("f38", boost::json::value(0)),
    };
    return list;
}

std::string dump(const StringMap& m) {
    std::string s;
    for (const auto& [k, v] : m) s += k + "=" + v + ";";
    return s;
}

}  // namespace

TEST(GenericFlags, RebuildFromDefinitions) {
    const std::vector<FlagMigration> migrations{{"f1", "f38"}};
    struct Case {
        std::optional<StringMap> stored;
        const char* expected;
    };
    const Case cases[] = {
        // No stored map: the defaults of the non-Custom definitions, in list order; integer default as text.
        {std::nullopt, "a=0;copies=1;f38=0;"},
        // Stored values win; unknown keys and Custom keys are dropped, "ekk" survives.
        {StringMap{{"zzz", "1"}, {"a", "1"}, {"custom", "0"}, {"ekk", "x"}}, "a=1;copies=1;f38=0;ekk=x;"},
        // A definition without default adds its key only when stored.
        {StringMap{{"noDefault", "abc"}}, "a=0;copies=1;noDefault=abc;f38=0;"},
        // Migration: "f1" moves to "f38" unless "f38" is stored; "f1" itself is not in the list.
        {StringMap{{"f1", "1"}}, "a=0;copies=1;f38=1;"},
        {StringMap{{"f1", "1"}, {"f38", "0"}}, "a=0;copies=1;f38=0;"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dump(ObjectWithGenericFlags::loadDefaultFlags(specs(), c.stored, migrations)), c.expected);
    }
    // A migration target that no definition names is added at the end.
    EXPECT_EQ(
        dump(ObjectWithGenericFlags::loadDefaultFlags(specs(), StringMap{{"old", "7"}}, {{"old", "new"}})),
        "a=0;copies=1;f38=0;new=7;");
}

TEST(GenericFlags, BoolFlagIsOnlyTheTextOne) {
    Holder h;
    EXPECT_FALSE(h.checkBoolFlag("x"));
    h.flags = StringMap{{"one", "1"}, {"t", "true"}, {"z", "01"}, {"b", " 1"}};
    EXPECT_TRUE(h.checkBoolFlag("one"));
    EXPECT_TRUE(ObjectWithGenericFlags::boolFlag("one", h));
    for (const char* k : {"t", "z", "b", "missing"}) EXPECT_FALSE(h.checkBoolFlag(k)) << k;
    EXPECT_FALSE(h.anyBoolFlag({}));
    EXPECT_TRUE(h.anyBoolFlag({"t", "one"}));
}

TEST(GenericFlags, SetBoolFlagCreatesTheMap) {
    Holder h;
    h.setBoolFlag("round_5_cents", true);
    ASSERT_TRUE(h.flags.has_value());
    EXPECT_EQ(dump(*h.flags), "round_5_cents=1;");
    h.setBoolFlag("round_5_cents", false);
    EXPECT_EQ(dump(*h.flags), "round_5_cents=0;");
    EXPECT_EQ(km::toString(GenericFlagType::Multiple), "GenericFlagType.Multiple");
}
