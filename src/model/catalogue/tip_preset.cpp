/*
 * Reads and writes tip presets as JSON and offers the names of the percentage base to other code.
 * The preset's field table joins two enum name tables with a decimal codec of its own for "value".
 * TipPercentageBaseCodec and tipPercentageBaseName() use the same kBases as the preset, so a base
 * is spelled alike in every one of these places.
 */
#include "tip_preset.h"

#include "foundation/json.h"
#include "foundation/json_fields.h"
#include "foundation/money.h"
#include "model/table_record.h"

namespace km {

namespace {

constexpr json::EnumName<TipPresetType> kTipPresetTypeNames[] = {{TipPresetType::percentage, "percentage"},
                                                                 {TipPresetType::fixed, "fixed"}};
constexpr json::Enum<TipPresetType> kTipPresetTypes{kTipPresetTypeNames};

constexpr json::EnumName<TipPercentageBase> kBasesNames[] = {
    {TipPercentageBase::beforeDiscounts, "beforeDiscounts"},
    {TipPercentageBase::afterDiscounts, "afterDiscounts"}};
constexpr json::Enum<TipPercentageBase> kBases{kBasesNames};

// The value's text form parsed as an exact decimal; text that does not parse fails the read.
struct DecimalFromTextForm : json::MoneyWriting<DecimalFromTextForm> {
    using MoneyWriting::write;
    // Only reading is special here; writing comes from the base. Assigns out after the check, so a
    // value such as "abc" raises an error instead of passing as a zero tip.
    bool read(const json::value& v, Decimal& out) const {
        auto d = string2MoneyOrNull(v);
        if (!d) throw JsonError("expected decimal number");
        out = *d;
        return true;
    }
};

// A preset without "percentageBase" keeps afterDiscounts, and one without "sortOrder" keeps 0.
const json::Fields<TipPreset>& tipPresetFields() {
    static const json::Fields<TipPreset> f{
        json::field("id", &TipPreset::id, json::Text{}, json::Required),
        json::field("name", &TipPreset::name, json::Text{}, json::Required),
        json::field("type", &TipPreset::type, kTipPresetTypes, json::Required),
        json::field("value", &TipPreset::value, DecimalFromTextForm{}, json::Required),
        json::field("percentageBase", &TipPreset::percentageBase, kBases),
        json::field("sortOrder", &TipPreset::sortOrder, json::Int<>{}),
    };
    return f;
}

}  // namespace

TipPreset TipPreset::fromJson(const boost::json::value& v) {
    return json::readRecord(tipPresetFields(), v);
}
KM_TABLE_RECORD_WRITE(TipPreset, tipPresetFields)

std::string_view tipPercentageBaseName(TipPercentageBase b) {
    return kBases.name(b);
}

namespace json {

// Defined here because kBases is local to this source; field tables elsewhere can use the codec
// without seeing the names.
bool TipPercentageBaseCodec::read(const boost::json::value& v, TipPercentageBase& out) const {
    return kBases.read(v, out);
}
boost::json::value TipPercentageBaseCodec::write(TipPercentageBase b) const {
    return kBases.write(b);
}

}  // namespace json

}  // namespace km
