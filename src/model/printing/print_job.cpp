/*
 * Turns print jobs and the printable they refer to into JSON and back, and builds new jobs. A
 * field table ties the keys of each record to its members; a job has a second table, made from the
 * first, so that keys are read in another order than they are written. The order matters because
 * two keys fill the same member, and the one read last decides its value.
 */
#include "print_job.h"

#include <array>
#include <string_view>

#include "foundation/field_order.h"
#include "foundation/json_fields.h"
#include "foundation/uuid.h"
#include "model/table_record.h"

namespace km {

namespace {

const json::Fields<PrintableId>& printableIdFields() {
    static const json::Fields<PrintableId> f{
        json::field("type", &PrintableId::type, json::Text{}, json::Required),
        json::field("id", &PrintableId::id, json::Text{}, json::Required),
        json::field("printableData", &PrintableId::printableData, json::RawObject{}, json::Required),
    };
    return f;
}

// Writer order; "jobStatus" and "status" are the same field.
const json::Fields<PrintJob>& jobWriteFields() {
    using J = PrintJob;
    static const json::Fields<J> f{
        json::field("id", &J::id, json::Text{}, json::Required),
        json::field("printer", &J::printer, json::Record<Printer>{}, json::Required),
        json::field("doc", &J::doc, json::Record<Document>{}, json::Required),
        json::field("printableSpec", &J::printableSpec, json::Record<PrintableId>{}),
        json::field("createdAt", &J::createdAt, json::Date{}, json::Required),
        json::field("jobStatus", &J::jobStatus, json::Text{}),
        json::field("rescheduleCount", &J::rescheduleCount, json::Int<>{}),
        json::field("attachments", &J::attachments, json::List<json::Record<DailyTotalsAttachment>>{}),
        json::field("status", &J::jobStatus, json::Text{}),
    };
    return f;
}

// The order in which the reader takes the keys, so that the first wrong key is the one reported
// and "status" wins over "jobStatus".
const json::Fields<PrintJob>& jobReadFields() {
    // Holds the same nine keys as the writer's table; a field added there needs its place here
    // too. With "jobStatus": "Pending" and "status": "Done" the job ends up as "Done".
    static constexpr std::array<std::string_view, 9> kOrder{"printer",         "doc",         "printableSpec",
                                                            "rescheduleCount", "id",          "createdAt",
                                                            "jobStatus",       "attachments", "status"};
    static const json::Fields<PrintJob> f = json::inKeyOrder(jobWriteFields(), kOrder);
    return f;
}

}  // namespace

PrintableId PrintableId::fromJson(const boost::json::value& v) {
    return json::readRecord(printableIdFields(), v);
}

KM_TABLE_RECORD_WRITE(PrintableId, printableIdFields)

PrintJob PrintJob::create(Document doc, std::optional<PrintableId> printableSpec, Printer printer,
                          std::int64_t rescheduleCount) {
    // The status stays at the member's default "Pending" and the attachments stay absent.
    PrintJob job;
    job.id = uuidV4();
    job.printer = std::move(printer);
    job.doc = std::move(doc);
    job.printableSpec = std::move(printableSpec);
    job.createdAt = DateTime::nowUtc();
    job.rescheduleCount = rescheduleCount;
    return job;
}

PrintJob PrintJob::fromJson(const boost::json::value& v) {
    const json::object& o = json::asObject(v);
    PrintJob job = json::readRecord(jobReadFields(), v);
    // Either key alone is enough, so the table can mark neither as required. Without this check a
    // job that has neither would pass as "Pending".
    if (!json::member(o, "jobStatus") && !json::member(o, "status"))
        throw JsonError::missing().prefixKey("status");
    return job;
}

// Takes the writer's table, so the same status text goes out under both keys.
KM_TABLE_RECORD_WRITE(PrintJob, jobWriteFields)

}  // namespace km
