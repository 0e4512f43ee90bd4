/*
 * Ties the three fidelity-card switches to their JSON keys in one field table, which the reader
 * and the macro-supplied writers share, so a key added there is covered in both directions.
 */
#include "fidelity_card_config_section.h"

#include "foundation/json_fields.h"
#include "model/table_record.h"

namespace km {

namespace {

const json::Fields<FidelityCardConfigSection>& fidelityCardSectionFields() {
    using S = FidelityCardConfigSection;
    // Built on the first call, with thread-safe initialisation, then reused by later reads and
    // writes.
    static const json::Fields<S> f{
        json::field("printReportOnEachBill", &S::printReportOnEachBill, json::Bool{}),
        json::field("rechargeChangeOnFidelityCard", &S::rechargeChangeOnFidelityCard, json::Bool{}),
        json::field("rechargeTicketChangeOnFidelityCard", &S::rechargeTicketChangeOnFidelityCard,
                    json::Bool{}),
    };
    return f;
}

}  // namespace

FidelityCardConfigSection FidelityCardConfigSection::fromJson(const boost::json::value& v) {
    return json::readRecord(fidelityCardSectionFields(), v);
}

KM_TABLE_RECORD_WRITE(FidelityCardConfigSection, fidelityCardSectionFields)

}  // namespace km
