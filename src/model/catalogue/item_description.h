#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <boost/json/fwd.hpp>

#include "foundation/json_fwd.h"
#include "foundation/ordered_map.h"

namespace km {

// One text in one language.
struct ItemDescription {
    bool main = false;
    std::optional<std::string> contenuto;
    // Language code, upper case by convention ("IT").
    std::optional<std::string> lingua;

    static ItemDescription fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    ItemDescription copy() const { return *this; }

    friend bool operator==(const ItemDescription&, const ItemDescription&) = default;
};

// The contexts a description is shown in.
enum class ItemDescriptionContext { Menu, DetailedDescription, Order, Bill, Legacy };

// Descriptions of one context by language code.
using ItemDescriptionsByLanguage = OrderedMap<std::string, ItemDescription, MapEquality::Unordered>;
// The descriptions of one object: at most one per context and language. A context without
// descriptions has no entry. Entries keep the order in which they were added for writing, but
// descriptions have no order at either level, so two maps with the same entries compare equal.
using ItemDescriptionMap =
    OrderedMap<ItemDescriptionContext, ItemDescriptionsByLanguage, MapEquality::Unordered>;

// Base of the records that carry descriptions by context and language.
class ObjectWithItemDescriptions {
  public:
    ItemDescriptionMap descriptions;

  protected:
    ObjectWithItemDescriptions() = default;
    ~ObjectWithItemDescriptions() = default;
    ObjectWithItemDescriptions(const ObjectWithItemDescriptions&) = default;
    ObjectWithItemDescriptions& operator=(const ObjectWithItemDescriptions&) = default;
    ObjectWithItemDescriptions(ObjectWithItemDescriptions&&) = default;
    ObjectWithItemDescriptions& operator=(ObjectWithItemDescriptions&&) = default;
    friend bool operator==(const ObjectWithItemDescriptions&, const ObjectWithItemDescriptions&) = default;
};

// The JSON key of a context ("descrizione", "descrizioneEstesa", "multiLanguageOrderDescription",
// "billDescription", "externalDescription").
std::string_view jsonKey(ItemDescriptionContext context);
// "ItemDescriptionContext." and the value's name.
std::string toString(ItemDescriptionContext context);

// The JSON form of a description map: its five keys stand in the owner's own JSON object, each
// holding the list of that context's descriptions.
struct ItemDescriptionContextHelpers {
    // Reads the five keys of the owner's object. A key that is absent, null or "" gives no entry;
    // anything else must be a list of description objects, each with a language (a later one in
    // the same language replaces the earlier). Throws JsonError otherwise.
    static ItemDescriptionMap itemDescriptionByContextFromJson(const boost::json::value& owner);
    // The five keys, each with its context's list (empty when the context has no entry).
    static boost::json::object itemDescriptionsByContextToJson(const ItemDescriptionMap& descriptions);
    // Adds the five keys to the end of the owner's object.
    static void appendItemDescriptions(const ItemDescriptionMap& descriptions, boost::json::object& owner);
    // Writes the five keys inside the owner's object.
    static void writeItemDescriptions(const ItemDescriptionMap& descriptions, json::TextWriter& out);
    static void writeItemDescriptions(const ItemDescriptionMap& descriptions, json::TreeWriter& out);

    // A deep copy of the source's descriptions when a source is given, otherwise of
    // `descriptions`; an empty map when neither is given.
    static ItemDescriptionMap copyItemDescriptions(const ItemDescriptionMap* descriptions,
                                                   const ObjectWithItemDescriptions* source = nullptr);
    static ItemDescriptionMap copyItemDescriptions(const ItemDescriptionMap& descriptions) {
        return copyItemDescriptions(&descriptions);
    }
    static ItemDescriptionMap copyItemDescriptions(const ObjectWithItemDescriptions& source) {
        return copyItemDescriptions(nullptr, &source);
    }

    // One main description of `text` under `forContext`, in the configuration's default language.
    static ItemDescriptionMap generateDescription(
        const std::string& text, ItemDescriptionContext forContext = ItemDescriptionContext::Menu);
};

}  // namespace km
