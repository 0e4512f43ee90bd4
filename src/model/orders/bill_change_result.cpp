/*
 * Converts the outcome of a bill to and from JSON, and names its types. One name table serves both
 * the "type" field and billChangeResultTypeName(), so JSON and callers see the same texts. The
 * amount has its own strict reader.
 */
#include "bill_change_result.h"

#include "foundation/json_fields.h"
#include "foundation/money.h"
#include "model/table_record.h"

namespace km {

namespace {

// These texts are the JSON values. Changing the spelling of one makes JSON with the former text
// fail to read, and a new enumerator needs a row here.
constexpr json::EnumName<BillChangeResultType> kResultTypeNames[] = {
    {BillChangeResultType::none, "none"},
    {BillChangeResultType::changePresent, "changePresent"},
    {BillChangeResultType::ticketChangePresent, "ticketChangePresent"},
    {BillChangeResultType::ticketFillerPresent, "ticketFillerPresent"},
    {BillChangeResultType::customerPointTresholdReached, "customerPointTresholdReached"},
};
constexpr json::Enum<BillChangeResultType> kResultTypes{kResultTypeNames};

// A decimal number written as text; anything else fails the read.
struct ChangeEntityText : json::MoneyWriting<ChangeEntityText> {
    using MoneyWriting::write;
    bool read(const json::value& v, Decimal& out) const {
        auto d = Decimal::parse(json::asText(v));
        // "12.50" passes; "12,50" throws here, before out is touched.
        if (!d) throw JsonError("expected decimal number as text");
        out = *d;
        return true;
    }
};

const json::Fields<BillChangeResult>& resultFields() {
    using B = BillChangeResult;
    static const json::Fields<B> f{
        json::field("type", &B::type, kResultTypes),
        json::field("entity", &B::entity, ChangeEntityText{}),
        json::field("points", &B::points, json::Int<>{}),
    };
    return f;
}

}  // namespace

std::string_view billChangeResultTypeName(BillChangeResultType type) {
    return kResultTypes.name(type);
}

BillChangeResult BillChangeResult::fromJson(const boost::json::value& v) {
    return json::readRecord(resultFields(), v);
}

KM_TABLE_RECORD_WRITE(BillChangeResult, resultFields)

}  // namespace km
