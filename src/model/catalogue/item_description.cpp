/*
 * Moves descriptions between JSON and the in-memory map, which is keyed by context and then by
 * language. In JSON the contexts are list-valued keys lying directly in the owner's object, so
 * reading and writing both walk one order table and turn each context into its key name. Reading
 * passes every list element through the field table of a single description and files it under
 * that description's own language. Writing runs one shared routine against either a text or a tree
 * writer. The remaining helpers copy a map or build a one-entry map from a plain text.
 */
#include "item_description.h"

#include <array>
#include <utility>

#include "foundation/json_fields.h"
#include "model/config/configuration.h"
#include "model/table_record.h"

namespace km {

namespace {

const json::Fields<ItemDescription>& descriptionFields() {
    // Built once, on the first call, and shared by reading and writing. A missing "lingua" passes
    // here because the field is optional; the map reader below is what insists on it.
    static const json::Fields<ItemDescription> f{
        json::field("main", &ItemDescription::main, json::Bool{}),
        json::field("contenuto", &ItemDescription::contenuto, json::Text{}),
        json::field("lingua", &ItemDescription::lingua, json::Text{}),
    };
    return f;
}

// The order in which the reader takes the keys; the writer uses the same order.
constexpr std::array<ItemDescriptionContext, 5> kReadOrder{
    ItemDescriptionContext::DetailedDescription,
    ItemDescriptionContext::Order,
    ItemDescriptionContext::Bill,
    ItemDescriptionContext::Legacy,
    ItemDescriptionContext::Menu,
};

}  // namespace

ItemDescription ItemDescription::fromJson(const boost::json::value& v) {
    return json::readRecord(descriptionFields(), v);
}

KM_TABLE_RECORD_WRITE(ItemDescription, descriptionFields)

std::string_view jsonKey(ItemDescriptionContext context) {
    // A new context needs a case here and also a place in kReadOrder; with the case alone it would
    // be neither read nor written.
    switch (context) {
        case ItemDescriptionContext::Menu:
            return "descrizione";
        case ItemDescriptionContext::DetailedDescription:
            return "descrizioneEstesa";
        case ItemDescriptionContext::Order:
            return "multiLanguageOrderDescription";
        case ItemDescriptionContext::Bill:
            return "billDescription";
        case ItemDescriptionContext::Legacy:
            return "externalDescription";
    }
    // Reached only by a value outside the enumeration.
    return {};
}

std::string toString(ItemDescriptionContext context) {
    switch (context) {
        case ItemDescriptionContext::Menu:
            return "ItemDescriptionContext.Menu";
        case ItemDescriptionContext::DetailedDescription:
            return "ItemDescriptionContext.DetailedDescription";
        case ItemDescriptionContext::Order:
            return "ItemDescriptionContext.Order";
        case ItemDescriptionContext::Bill:
            return "ItemDescriptionContext.Bill";
        case ItemDescriptionContext::Legacy:
            return "ItemDescriptionContext.Legacy";
    }
    return {};
}

ItemDescriptionMap ItemDescriptionContextHelpers::itemDescriptionByContextFromJson(
    const boost::json::value& owner) {
    const json::object& o = json::asObject(owner);
    ItemDescriptionMap result;
    // The fixed order also decides which error is reported when several keys are wrong: a bad
    // "descrizioneEstesa" hides a bad "descrizione".
    for (ItemDescriptionContext context : kReadOrder) {
        const std::string_view key = jsonKey(context);
        const json::value* v = json::member(o, key);
        if (!v || (v->is_string() && v->get_string().empty())) continue;
        json::underKey(key, [&] {
            const json::array& list = json::asArray(*v);
            for (std::size_t i = 0; i < list.size(); ++i) {
                try {
                    ItemDescription d = ItemDescription::fromJson(list[i]);
                    // The language is the inner map's key, so an element without one cannot be
                    // stored. The error path grows from the inside out: "lingua" first, then the
                    // element's index in the catch below.
                    if (!d.lingua) throw JsonError::missing().prefixKey("lingua");
                    // Copied out before the call, because the same call moves d and would
                    // otherwise take its key from an object being emptied.
                    std::string language = *d.lingua;
                    // The context's entry first appears here, so an empty list leaves no entry,
                    // just as an absent key does.
                    result[context].set(language, std::move(d));
                } catch (JsonError& e) {
                    e.prefixIndex(i);
                    throw;
                }
            }
        });
    }
    return result;
}

boost::json::object ItemDescriptionContextHelpers::itemDescriptionsByContextToJson(
    const ItemDescriptionMap& descriptions) {
    boost::json::object o;
    appendItemDescriptions(descriptions, o);
    return o;
}

namespace {

template <class W>
void writeDescriptions(const ItemDescriptionMap& descriptions, W& out) {
    // Contexts come out in table order whatever order the map holds them in, while the languages
    // of one context keep the map's order. An empty map becomes five empty lists, which read back
    // as an empty map.
    for (ItemDescriptionContext context : kReadOrder) {
        out.key(jsonKey(context));
        out.beginArray();
        if (const ItemDescriptionsByLanguage* byLanguage = descriptions.get(context))
            for (const auto& [language, d] : *byLanguage) json::Record<ItemDescription>{}.write(out, d);
        out.endArray();
    }
}

}  // namespace

void ItemDescriptionContextHelpers::appendItemDescriptions(const ItemDescriptionMap& descriptions,
                                                           boost::json::object& owner) {
    json::TreeWriter out(owner);
    writeDescriptions(descriptions, out);
}

void ItemDescriptionContextHelpers::writeItemDescriptions(const ItemDescriptionMap& descriptions,
                                                          json::TextWriter& out) {
    writeDescriptions(descriptions, out);
}

void ItemDescriptionContextHelpers::writeItemDescriptions(const ItemDescriptionMap& descriptions,
                                                          json::TreeWriter& out) {
    writeDescriptions(descriptions, out);
}

ItemDescriptionMap ItemDescriptionContextHelpers::copyItemDescriptions(
    const ItemDescriptionMap* descriptions, const ObjectWithItemDescriptions* source) {
    // The map holds values only, so a copy shares nothing with its source.
    if (source) return source->descriptions;
    if (descriptions) return *descriptions;
    return {};
}

ItemDescriptionMap ItemDescriptionContextHelpers::generateDescription(const std::string& text,
                                                                      ItemDescriptionContext forContext) {
    const std::string& language = Configuration::instance().defaultLanguage;
    ItemDescriptionMap result;
    // The language serves both as map key and as the description's own "lingua", matching what the
    // reader builds, so the entry returns under the same key after a round trip.
    result[forContext].set(language, ItemDescription{true, text, language});
    return result;
}

}  // namespace km
