/*
 * Maps a dose to and from JSON through one shared key table and supplies the two built-in doses.
 * The table is built on first use and serves the reader and the writers alike.
 */
#include "dose.h"

#include "foundation/money.h"
#include "lenient_codecs.h"
#include "model/table_record.h"

namespace km {

namespace {

// Any value that is not one of the three names is a scale dose.
constexpr json::EnumName<DoseKind> kDoseKindsNames[] = {
    {DoseKind::add, "add"}, {DoseKind::remove, "remove"}, {DoseKind::scale, "scale"}};
constexpr json::Enum<DoseKind> kDoseKinds{kDoseKindsNames, DoseKind::scale};

const json::Fields<Dose>& doseFields() {
    static const json::Fields<Dose> f{
        json::field("id", &Dose::id, json::TextForm{}),
        json::field("label", &Dose::label, json::TextForm{}),
        json::field("shortLabel", &Dose::shortLabel, json::TextForm{}),
        json::field("kind", &Dose::kind, kDoseKinds),
        json::field("percent", &Dose::percent, json::MoneyOrNull{}),
        json::field("enabled", &Dose::enabled, json::Bool{}),
        json::field("order", &Dose::order, json::LenientInt{}),
    };
    return f;
}

}  // namespace

// The values follow the member order of Dose, so a member inserted there shifts them here and in
// remove(). The percent stays none, and the last number places "add" (0) ahead of "remove" (1).
Dose Dose::add() {
    return Dose{"add", "+", "+", DoseKind::add, std::nullopt, true, 0};
}
Dose Dose::remove() {
    return Dose{"remove", "-", "-", DoseKind::remove, std::nullopt, true, 1};
}

Dose Dose::fromJson(const boost::json::value& v) {
    return json::readRecord(doseFields(), v);
}
KM_TABLE_RECORD_WRITE(Dose, doseFields)

}  // namespace km
