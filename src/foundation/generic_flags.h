#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include "ordered_map.h"

namespace km {

// The kind of a generic flag. `Unused` stands for a kind that no definition list uses.
enum class GenericFlagType { Boolean, Multiple, Integer, Unused, Custom, Text };

// "GenericFlagType." and the value's name.
std::string toString(GenericFlagType t);

class ObjectWithGenericFlags;

// One constant flag definition of a record kind's list.
struct GenericFlagSpec {
    std::string group;
    std::string icon;
    std::string key;
    std::string label;
    std::string description;
    GenericFlagType type = GenericFlagType::Boolean;
    std::optional<std::vector<boost::json::value>> options;
    // The default; its text form is what the flag map receives (0 and "0" both give "0").
    std::optional<boost::json::value> defaultValue;
    std::optional<std::string> conditionKey;
    std::optional<std::string> featureKey;
    std::function<bool(const ObjectWithGenericFlags&)> appliesTo;
    std::int64_t numericAttribute = 0;
    std::optional<OrderedMap<std::string, std::string>> optionLabels;
    std::optional<std::vector<std::string>> exclusiveKeys;
    std::optional<std::string> confirmationQuestion;
};

// A renamed flag key: a stored value under `from` moves to `to` when `to` is not stored.
struct FlagMigration {
    std::string from;
    std::string to;
};

// The flags that a definition list gives a record, worked out once per list: the keys in list
// order (Custom definitions left out) with the texts of their defaults.
class FlagDefaults {
  public:
    explicit FlagDefaults(const std::vector<GenericFlagSpec>& specs);
    // The flag map rebuilt from the stored flags, as ObjectWithGenericFlags::loadDefaultFlags.
    StringMap load(const std::optional<StringMap>& stored,
                   const std::vector<FlagMigration>& migrations = {}) const;
    // The same from the stored flags as a JSON object of texts, read as a text map would be
    // (JsonError naming the key of a value that is not a text).
    StringMap load(const boost::json::object& stored,
                   const std::vector<FlagMigration>& migrations = {}) const;

  private:
    struct Entry {
        std::string key;
        std::optional<std::string> text;  // the default's text form; none without a default
    };
    std::vector<Entry> _entries;
    StringMap _defaults;    // the map of a record that stores no flags
    bool _complete = true;  // every entry has a default
};

// Base of the records that carry generic flags: a map from flag key to text value. A boolean flag
// is on only when its value is exactly "1".
class ObjectWithGenericFlags {
  public:
    std::optional<StringMap> flags;

    // Rebuilds a flag map from a definition list: stored values win, missing flags take their
    // defaults, Custom definitions and keys that the list does not name are dropped (except
    // "ekk"), and migrations move values from old keys.
    static StringMap loadDefaultFlags(const std::vector<GenericFlagSpec>& specs,
                                      const std::optional<StringMap>& stored,
                                      const std::vector<FlagMigration>& migrations = {});

    static bool boolFlag(std::string_view key, const ObjectWithGenericFlags& holder);
    bool anyBoolFlag(const std::vector<std::string>& keys) const;
    bool checkBoolFlag(std::string_view key) const { return boolFlag(key, *this); }
    // Stores "1" or "0" under the key, creating the map when there is none.
    void setBoolFlag(const std::string& key, bool value);

  protected:
    ObjectWithGenericFlags() = default;
    // Virtual, so that a flag definition's `appliesTo` can tell which kind of holder it is given.
    virtual ~ObjectWithGenericFlags() = default;
    ObjectWithGenericFlags(const ObjectWithGenericFlags&) = default;
    ObjectWithGenericFlags& operator=(const ObjectWithGenericFlags&) = default;
    ObjectWithGenericFlags(ObjectWithGenericFlags&&) = default;
    ObjectWithGenericFlags& operator=(ObjectWithGenericFlags&&) = default;
    friend bool operator==(const ObjectWithGenericFlags&, const ObjectWithGenericFlags&) = default;
};

}  // namespace km
