/*
 * Reads and writes the property block of a catalogue entry through one field table that serves
 * both directions. Most keys are plain flags or text, while a few have their own codecs that
 * accept looser input. Reading starts from a prepared record, applies the table, and only then
 * fills in missing doses, since that choice depends on flags the table has just read.
 */
#include "item_properties.h"

#include "lenient_codecs.h"
#include "model/table_record.h"

namespace km {

namespace {

using IP = ItemProperties;

// "" also stands for an empty list.
struct MandatoryIngredientList : json::List<json::Record<MandatoryIngredient>> {
    bool read(const json::value& v, std::vector<MandatoryIngredient>& out) const {
        if (v.is_string() && v.get_string().empty()) {
            // Clearing drops whatever the target list held before, so "" gives the same result as
            // [].
            out.clear();
            return true;
        }
        return List::read(v, out);
    }
};

// A non-empty list of doses; anything else leaves the doses to the defaults.
struct DoseList : json::List<json::Record<Dose>> {
    bool read(const json::value& v, std::vector<Dose>& out) const {
        // Returns before the target is touched, and fromJson later supplies the doses. An empty
        // list therefore cannot express "no doses". Wrong elements inside a non-empty list are
        // still left to the base reader.
        if (!v.is_array() || v.get_array().empty()) return false;
        return List::read(v, out);
    }
};

// The text form of the value as a decimal integer; none when it is not one. None is written "".
json::Field<IP> prodMaxVarField() {
    return json::custom<IP>(
        "prodMaxVar",
        [](IP& r, const json::value& v) { r.prodMaxVar = parseDecimalInteger(json::textForm(v)); },
        [](const IP& r, auto& out) {
            // Zero is a set value and is written as a number; only an unset one becomes "", which
            // the reader turns back into unset.
            if (r.prodMaxVar) {
                out.integer(*r.prodMaxVar);
            } else {
                out.plainString("");
            }
        });
}

const json::Fields<IP>& itemPropertiesFields() {
    // isFavorite, noProductionCost, manufacturingDays and constraintTags have no row here because
    // the item itself carries them.
    static const json::Fields<IP> f{
        json::field("isProdotto", &IP::isProdotto, json::Bool{}),
        json::field("isVariante", &IP::isVariante, json::Bool{}),
        json::field("isIngrediente", &IP::isIngrediente, json::Bool{}),
        json::field("vegano", &IP::vegano, json::Bool{}),
        json::field("vegetariano", &IP::vegetariano, json::Bool{}),
        json::field("a_peso", &IP::aPeso, json::Bool{}),
        json::field("surgelato", &IP::surgelato, json::Bool{}),
        json::field("toglibile", &IP::toglibile, json::Bool{}),
        json::field("quantificabile", &IP::quantificabile, json::Bool{}),
        json::field("imageType", &IP::imageType, json::Text{}),
        json::listOrEmptyField("iconeAllergeni", &IP::iconeAllergeni, json::TextList{}),
        json::listOrEmptyField("mandatoryIngredients", &IP::mandatoryIngredients, MandatoryIngredientList{}),
        prodMaxVarField(),
        json::field("isSubjectToAgeRestriction", &IP::isSubjectToAgeRestriction, json::Bool{}),
        json::field("coperto", &IP::coperto, json::Bool{}),
        json::field("dailyMenu", &IP::dailyMenu, json::Bool{}),
        json::field("spicy", &IP::spicy, json::Bool{}),
        json::field("isVariableDescription", &IP::isVariableDescription, json::Bool{}),
        json::field("onlyCreditCard", &IP::onlyCreditCard, json::Bool{}),
        json::field("excludedFromItemCounting", &IP::excludedFromItemCounting, json::Bool{}),
        json::field("highlighted", &IP::highlighted, json::Bool{}),
        json::field("magnet", &IP::magnet, json::Bool{}),
        json::field("futureReservationDays", &IP::futureReservationDays, json::IntegerOrDefault{}),
        json::listOrEmptyField("dosi", &IP::dosi, DoseList{}),
    };
    return f;
}

}  // namespace

std::vector<Dose> ItemProperties::defaultDoses(bool isIngrediente, bool isVariante, bool toglibile) {
    // The ingredient test comes first and wins: an entry flagged as both ingredient and removable
    // variant gets only the remove dose. A removable entry that is neither falls through to the
    // add dose alone.
    if (isIngrediente) return {Dose::remove()};
    if (isVariante && toglibile) return {Dose::add(), Dose::remove()};
    return {Dose::add()};
}

ItemProperties ItemProperties::fromJson(const boost::json::value& v) {
    IP initial;
    // These two lists start present but empty, while dosi stays unset so that the check after
    // reading can tell that no doses were given.
    initial.iconeAllergeni.emplace();
    initial.mandatoryIngredients.emplace();
    IP r = json::readRecord(itemPropertiesFields(), v, std::move(initial));
    // Must follow the whole read, as all three flags feed the choice. With isVariante and
    // toglibile true and no "dosi", the record gets add and remove. The result is stored, so
    // changing a flag later does not recompute it.
    if (!r.dosi) r.dosi = defaultDoses(r.isIngrediente, r.isVariante, r.toglibile);
    return r;
}

KM_TABLE_RECORD_WRITE(ItemProperties, itemPropertiesFields)

}  // namespace km
