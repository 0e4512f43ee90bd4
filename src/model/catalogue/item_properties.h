#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/json/fwd.hpp>

#include "dose.h"
#include "foundation/json_fwd.h"
#include "mandatory_ingredient.h"

namespace km {

// The further properties of a catalogue entry (an item's "extraProps").
struct ItemProperties {
    bool isProdotto = false;
    bool isVariante = false;
    bool isIngrediente = false;
    bool vegano = false;
    bool vegetariano = false;
    bool aPeso = false;  // sold by weight; JSON "a_peso"
    bool surgelato = false;
    bool toglibile = false;
    bool quantificabile = false;
    bool isSubjectToAgeRestriction = false;
    // These four travel at the item's top level; the item's reader and writer handle them.
    std::optional<bool> isFavorite;
    std::optional<bool> noProductionCost;
    std::optional<std::int64_t> manufacturingDays;
    std::optional<std::vector<std::string>> constraintTags;
    bool coperto = false;
    bool dailyMenu = false;
    bool isVariableDescription = false;
    bool spicy = false;
    std::optional<std::int64_t> prodMaxVar;
    std::optional<std::vector<std::string>> iconeAllergeni;
    std::optional<std::vector<MandatoryIngredient>> mandatoryIngredients;
    std::optional<std::string> imageType;
    std::optional<std::int64_t> futureReservationDays;
    bool onlyCreditCard = false;
    bool excludedFromItemCounting = false;
    bool highlighted = false;
    // A row whose item is magnetic never counts as equal to another row.
    bool magnet = false;
    // The doses the entry can be ordered in.
    std::optional<std::vector<Dose>> dosi;

    // Reads the object; without doses the defaults follow from the entry's kind: an ingredient
    // can be removed, a removable variant added or removed, anything else added.
    static ItemProperties fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    ItemProperties copy() const { return *this; }

    // The doses of an entry that gives none.
    static std::vector<Dose> defaultDoses(bool isIngrediente, bool isVariante, bool toglibile);

    friend bool operator==(const ItemProperties&, const ItemProperties&) = default;
};

}  // namespace km
