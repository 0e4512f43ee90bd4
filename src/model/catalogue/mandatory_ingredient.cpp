/*
 * Reads and writes a MandatoryIngredient through one table of fields, so both directions share the
 * same keys. Plain texts use the common text codec; the other fields come from two local builders
 * that turn a member pointer into a reader and a writer. In those fields an unset value and the
 * empty text stand for each other.
 */
#include "mandatory_ingredient.h"

#include <iostream>

#include "lenient_codecs.h"
#include "model/table_record.h"

namespace km {

namespace {

using OptText = std::optional<std::string> MandatoryIngredient::*;
using OptInt = std::optional<std::int64_t> MandatoryIngredient::*;

// A text where "" stands for none, in both directions.
json::Field<MandatoryIngredient> emptyMeansNone(std::string key, OptText m) {
    // The lambdas capture the member pointer by value, because the table that holds them outlives
    // this call.
    return json::custom<MandatoryIngredient>(
        key,
        [m](MandatoryIngredient& r, const json::value& v) {
            std::string_view s = json::asText(v);
            r.*m = s.empty() ? std::nullopt : std::optional<std::string>(s);
        },
        [m](const MandatoryIngredient& r) { return json::value((r.*m).value_or("")); });
}

// A decimal integer in a text, "" for none.
json::Field<MandatoryIngredient> quantity(std::string key, OptInt m) {
    return json::custom<MandatoryIngredient>(
        key,
        [m](MandatoryIngredient& r, const json::value& v) {
            // Clearing first means that a path without an integer ends as none, whatever the
            // member held before. The text "12" gives 12; the JSON number 12 is not a text, so it
            // gives none and a diagnostic line.
            r.*m = std::nullopt;
            if (v.is_string()) {
                // The empty text is the normal unset form, so it leaves before the diagnostic.
                if (v.get_string().empty()) return;
                if (auto n = parseDecimalInteger(v.get_string())) {
                    r.*m = *n;
                    return;
                }
            }
            std::cerr << "Invalid number specified for element: " << json::textForm(v) << std::endl;
        },
        [m](const MandatoryIngredient& r) {
            return json::value(r.*m ? std::to_string(*(r.*m)) : std::string());
        });
}

const json::Fields<MandatoryIngredient>& mandatoryIngredientFields() {
    static const json::Fields<MandatoryIngredient> f{
        json::field("tag", &MandatoryIngredient::tag, json::Text{}),
        json::field("description", &MandatoryIngredient::description, json::Text{}),
        emptyMeansNone("variantsTag", &MandatoryIngredient::variantsTag),
        emptyMeansNone("suggestionDescr", &MandatoryIngredient::suggestionDescr),
        quantity("requiredQuantity", &MandatoryIngredient::requiredQuantity),
        quantity("maxRequiredQuantity", &MandatoryIngredient::maxRequiredQuantity),
        quantity("maxVariantsTag", &MandatoryIngredient::maxVariantsTag),
    };
    return f;
}

}  // namespace

MandatoryIngredient MandatoryIngredient::fromJson(const boost::json::value& v) {
    return json::readRecord(mandatoryIngredientFields(), v);
}

KM_TABLE_RECORD_WRITE(MandatoryIngredient, mandatoryIngredientFields)

}  // namespace km
