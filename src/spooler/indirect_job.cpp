/*
 * Converts an IndirectJob to and from JSON through one static table of its fields, built on first
 * use; both directions walk that same table, so a key added or renamed there changes reading and
 * writing together.
 */
#include "indirect_job.h"

#include "foundation/json_fields.h"

namespace km {

namespace {

const json::Fields<IndirectJob>& indirectJobFields() {
    static const json::Fields<IndirectJob> f{
        json::field("indirectLocation", &IndirectJob::indirectLocation, json::Text{}, json::Required),
        json::field("job", &IndirectJob::job, json::Record<PrintJob>{}, json::Required),
        json::field("printer", &IndirectJob::printer, json::Record<Printer>{}, json::Required),
    };
    return f;
}

}  // namespace

IndirectJob IndirectJob::fromJson(const boost::json::value& v) {
    return json::readRecord(indirectJobFields(), v);
}

boost::json::value IndirectJob::toJson() const {
    return json::writeRecord(indirectJobFields(), *this);
}

}  // namespace km
