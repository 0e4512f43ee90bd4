/*
 * Picks one description by falling through ever wider searches and stopping at the first hit. The
 * two helpers return pointers into the caller's map, null when they find nothing, and the public
 * function copies the hit out, so the result stays valid after the map changes. The overload for
 * an item runs the same search on the item's own map.
 */
#include "description_lookup.h"

#include <string>

#include "model/catalogue/item.h"
#include "model/orders/order_row.h"

namespace km {

namespace {

// The context's description in the language, else its first one; none without the context.
const ItemDescription* inContext(const ItemDescriptionMap& descriptions, std::string_view language,
                                 ItemDescriptionContext context) {
    const ItemDescriptionsByLanguage* byLanguage = descriptions.get(context);
    if (!byLanguage || byLanguage->empty()) return nullptr;
    if (const ItemDescription* d = byLanguage->get(std::string(language))) return d;
    // A description without text still counts as found and stops the wider searches: with just an
    // empty "de" under Order, a request for "it" gives that "de" entry, and Menu is not tried.
    return &byLanguage->begin()->second;
}

const ItemDescription* firstWithText(const ItemDescriptionMap& descriptions) {
    for (const auto& [context, byLanguage] : descriptions)
        for (const auto& [language, d] : byLanguage)
            if (d.contenuto && !d.contenuto->empty()) return &d;
    return nullptr;
}

}  // namespace

std::optional<ItemDescription> getDescriptionForLanguageAndContext(const ItemDescriptionMap& descriptions,
                                                                   std::string_view language,
                                                                   ItemDescriptionContext context,
                                                                   const OrderRow* forRow,
                                                                   bool onlyIfExists) {
    if (forRow && forRow->forcedDescription)
        return ItemDescription{true, *forRow->forcedDescription, std::string(language)};

    const ItemDescription* found = inContext(descriptions, language, context);
    if (!found && (context == ItemDescriptionContext::Order || context == ItemDescriptionContext::Bill))
        found = inContext(descriptions, language, ItemDescriptionContext::Menu);
    // Unlike the context search, this one skips descriptions without text, so it can end with none
    // even when the map has entries.
    if (!found && !onlyIfExists) found = firstWithText(descriptions);
    if (!found) return std::nullopt;
    return *found;
}

std::optional<ItemDescription> getDescriptionForLanguageAndContext(const GenericItem& item,
                                                                   std::string_view language,
                                                                   ItemDescriptionContext context,
                                                                   const OrderRow* forRow,
                                                                   bool onlyIfExists) {
    return getDescriptionForLanguageAndContext(item.descriptions, language, context, forRow, onlyIfExists);
}

}  // namespace km
