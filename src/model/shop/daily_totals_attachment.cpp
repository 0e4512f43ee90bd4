#include "daily_totals_attachment.h"

#include "foundation/json_fields.h"

namespace km {

namespace {

const json::Fields<DailyTotalsAttachment>& attachmentFields() {
    static const json::Fields<DailyTotalsAttachment> f{
        json::field("type", &DailyTotalsAttachment::type, json::Text{}, json::Required),
        json::field("content", &DailyTotalsAttachment::content, json::Text{}, json::Required),
    };
    return f;
}

}  // namespace

DailyTotalsAttachment DailyTotalsAttachment::fromJson(const boost::json::value& v) {
    return json::readRecord(attachmentFields(), v);
}

boost::json::value DailyTotalsAttachment::toJson() const {
    return json::writeRecord(attachmentFields(), *this);
}

}  // namespace km
