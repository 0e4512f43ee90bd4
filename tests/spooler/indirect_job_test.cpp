/*
 * Checks the JSON form of km::IndirectJob in both directions: a full record must survive parsing
 * and writing unchanged, and faulty records must each give their expected error text. The
 * comparison is textual, so key order and explicit nulls in the fixture count.
 */
#include "spooler/indirect_job.h"

#include <gtest/gtest.h>

#include "foundation/json.h"
#include "support/read_errors.h"
#include "support/record_property.h"

namespace json = km::json;
using km::IndirectJob;

namespace {

// A macro because neighbouring string literals join only at compile time: the same printer text
// goes into kRichJob twice, inside the job and beside it.
#define KM_PRINTER                                                                                            \
    R"({"name":"Cucina","description":null,"type":"Generic ESC/POS","address":"10.0.0.7:9100","transport":)"  \
    R"("socket","indirectLocation":"Sala","costCenterId":null,"iconCode":null,"sellDepartmentMapping":null,)" \
    R"("isOrderPrinter":true,"flags":{"copies":"1","print_width_58":"0","sort_by_group_on_bill":"0"},)"       \
    R"("username":null,"password":null,"languages":null,"pairedPrinters":null,"additionalRows":null})"

constexpr const char* kRichJob =
    R"({"indirectLocation":"Sala","job":{"id":"j-1","printer":)" KM_PRINTER
    R"(,"doc":{"id":"d-1","docModelSpec":null,"creationDate":"2024-03-01T12:30:00.000Z","context":null,)"
    R"("payload":"G0BUYXZvbG8gMTIK","printerNames":["Cucina"]},"printableSpec":null,)"
    R"("createdAt":"2024-03-01T12:30:01.000Z","jobStatus":"Pending","rescheduleCount":0,"attachments":null,)"
    R"("status":"Pending"},"printer":)" KM_PRINTER "}";

}  // namespace

KM_RECORD_PROPERTY(km::IndirectJob, kRichJob);

TEST(IndirectJob, RichRecordRoundTripsExactly) {
    const IndirectJob job = IndirectJob::fromJson(json::parse(kRichJob));
    EXPECT_EQ(json::serialize(job.toJson()), kRichJob);
    EXPECT_EQ(job.indirectLocation, "Sala");
    // The record carries the payload in base64; the field holds the decoded bytes, starting with
    // ESC @.
    EXPECT_EQ(job.job.doc.payload, "\x1b@Tavolo 12\n");
    EXPECT_EQ(job.printer.transportHash(), "Generic ESC/POS/10.0.0.7:9100/socket");
}

// Each row names the first key at fault: in the first row the empty job lacks its printer too, yet
// indirectLocation is reported. A null job counts as missing, not as a wrong type, and nested
// faults carry their path, as in job.printer.
TEST(IndirectJob, EveryKeyIsRequired) {
    km::test::expectReadErrors<IndirectJob>({
        {R"({"job":{},"printer":{}})", "indirectLocation: required key missing"},
        {R"({"indirectLocation":1,"job":{},"printer":{}})", "indirectLocation: expected text, got number"},
        {R"({"indirectLocation":"Sala","printer":{}})", "job: required key missing"},
        {R"({"indirectLocation":"Sala","job":[],"printer":{}})", "job: expected object, got list"},
        {R"({"indirectLocation":"Sala","job":{"id":"j"},"printer":{}})", "job.printer: required key missing"},
        {R"({"indirectLocation":"Sala","job":null,"printer":{}})", "job: required key missing"},
        {"[]", "expected object, got list"},
    });
}
