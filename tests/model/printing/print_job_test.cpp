/*
 * Holds how print jobs, their documents, model specs and data contexts are read from JSON and
 * written back. The macros spell out sample records in the writer's key order, so a round trip can
 * be checked by comparing text. Tables of cases then cover defaults, keys that override each other
 * and the message of each failed read. The closing KM_RECORD_PROPERTY lines reuse these samples
 * for the single record types.
 */
#include "model/printing/print_job.h"

#include <gtest/gtest.h>

#include "support/json_test_helpers.h"
#include "support/record_property.h"
#include "support/record_text.h"

#include "foundation/json.h"

namespace json = km::json;
using km::DataContext;
using km::DocModelSpec;
using km::Document;
using km::Printer;
using km::PrintJob;

using km::test::readAs;

namespace {

// A macro, because neighbouring string literals are joined at compile time and kRichJob can splice
// it in. The flags include the three that reading adds by default; leaving one out would break the
// exact round trip.
#define KM_PRINTER                                                                                               \
    R"({"name":"Fiscale","description":null,"type":"Epson FP","address":"192.168.1.20","transport":"epson_fp",)" \
    R"("indirectLocation":null,"costCenterId":null,"iconCode":null,"sellDepartmentMapping":null,)"               \
    R"("isOrderPrinter":false,"flags":{"copies":"2","print_width_58":"0","sort_by_group_on_bill":"0",)"          \
    R"("print_copy_of_credit_billed_documento_commerciale":"1"},"username":null,"password":null,)"               \
    R"("languages":null,"pairedPrinters":null,"additionalRows":null})"

// The fallBackType equals the fallBackDocType, as the writer produces it when a docType is there.
// The date carries milliseconds because they are written even when zero.
#define KM_DOCUMENT                                                                                           \
    R"({"id":"d-1","docModelSpec":{"fallBackType":1,"docType":3,"fallBackDocType":1,"docName":"Scontrino"},)" \
    R"("creationDate":"2024-03-01T12:30:00.000Z","context":{"ctx":{"table":"T4","covers":2}},)"               \
    R"("payload":"PD94bWw+AAE=","printerNames":["Fiscale","Bar"]})"

// Both status keys hold the same value, since the writer gives them one shared status. Different
// values here could not round trip.
constexpr const char* kRichJob =
    R"({"id":"j-1","printer":)" KM_PRINTER R"(,"doc":)" KM_DOCUMENT
    R"(,"printableSpec":{"type":"order","id":"o-1","printableData":{"n":1}},)"
    R"("createdAt":"2024-03-01T12:30:01.250Z","jobStatus":"Printed","rescheduleCount":2,)"
    R"("attachments":[{"type":"text","content":"CHIUSURA GIORNALIERA"}],"status":"Printed"})";

constexpr const char* kDocument = KM_DOCUMENT;

// A minimal job with the given keys after the required ones.
std::string job(const std::string& more) {
    // The object stays open until the final brace, so a non-empty argument must begin with a
    // comma. No status key is included: each case has to supply one, and job("") is itself a
    // failing input.
    return R"({"id":"j","printer":{"name":"P","type":"t","address":"","transport":"socket"},)"
           R"("doc":{"id":"d","creationDate":"2024-01-01T00:00:00Z","printerNames":[]},)"
           R"("createdAt":"2024-01-01T00:00:00Z")" +
           more + "}";
}

}  // namespace

TEST(PrintJob, RichRecordRoundTripsExactly) {
    // Comparing text rather than values also fixes the key order, the number format and the keys
    // written as null.
    EXPECT_EQ(json::serialize(readAs<PrintJob>(kRichJob).toJson()), kRichJob);

    PrintJob j = readAs<PrintJob>(kRichJob);
    // The length of 8 is needed: the bytes contain a zero after the first six, where a string
    // built from the bare literal would end.
    EXPECT_EQ(*j.doc.payload, std::string("<?xml>\0\1", 8));
    EXPECT_TRUE(j.printer.checkBoolFlag("print_copy_of_credit_billed_documento_commerciale"));
    // as_int64 throws on any other JSON kind, so this also shows that context numbers stay
    // integers.
    EXPECT_EQ(j.doc.context->ctx.at("covers").as_int64(), 2);
    EXPECT_EQ(j.doc.storeName(), "documents");
}

TEST(PrintJob, StatusAndRescheduleCount) {
    struct Case {
        std::string more;
        const char* status;
        std::int64_t rescheduleCount;
    };
    // Either status key is enough on its own. A missing and a null rescheduleCount both read as
    // -1, and 2.0 reads as the integer 2.
    const Case cases[] = {
        {R"(,"jobStatus":"Pending")", "Pending", -1},
        {R"(,"status":"Done","rescheduleCount":2.0)", "Done", 2},
        // The later key wins, and both keys are written with it.
        {R"(,"jobStatus":"Pending","status":"Failed","rescheduleCount":null)", "Failed", -1},
    };
    for (const auto& c : cases) {
        PrintJob j = readAs<PrintJob>(job(c.more));
        EXPECT_EQ(j.status(), c.status) << c.more;
        EXPECT_EQ(j.rescheduleCount, c.rescheduleCount) << c.more;
        boost::json::value written = j.toJson();
        // at() throws when a key is absent, so this also proves that both keys are written, even
        // if only one was read.
        EXPECT_EQ(written.at("jobStatus"), written.at("status")) << c.more;
    }
}

TEST(PrintJob, ReadFailuresNameTheKey) {
    struct Case {
        std::string text;
        const char* message;
    };
    // Reading stops at the first fault, in the order printer, doc, createdAt, status. The printer
    // without a type also lacks an address and a transport, and its job has no doc, yet only
    // printer.type is reported.
    const Case cases[] = {
        {job(""), "status: required key missing"},
        {job(R"(,"status":"x","rescheduleCount":"2")"), "rescheduleCount: expected number, got text"},
        {job(R"(,"status":"x","attachments":[{"type":"text"}])"),
         "attachments[0].content: required key missing"},
        {job(R"(,"status":"x","printableSpec":{"type":"t","id":"i","printableData":[]})"),
         "printableSpec.printableData: expected object, got list"},
        {R"({"id":"j","printer":{"name":"P"},"status":"x"})", "printer.type: required key missing"},
        {R"({"id":"j","printer":{"name":"P","type":"t","address":"","transport":"s"},)"
         R"("doc":{"id":"d","creationDate":"ieri","printerNames":[]},"status":"x"})",
         "doc.creationDate: expected ISO-8601 date"},
        {R"({"id":"j","printer":{"name":"P","type":"t","address":"","transport":"s"},)"
         R"("doc":{"id":"d","creationDate":"2024-01-01T00:00:00Z","printerNames":[]},"status":"x"})",
         "createdAt: required key missing"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(km::test::jsonErrorOf([&] { readAs<PrintJob>(c.text); }), c.message) << c.text;
}

TEST(PrintJob, NewJobsAndDocumentsTakeTheirDefaults) {
    Document d = Document::create(DataContext{}, std::nullopt, std::nullopt, {"Cucina"});
    PrintJob j = PrintJob::create(d, std::nullopt, Printer(), 0);
    EXPECT_EQ(j.status(), "Pending");
    // The id is generated, so its length can be checked but not its value.
    EXPECT_EQ(j.id.size(), 36u);
    EXPECT_TRUE(j.createdAt.isUtc());
    EXPECT_TRUE(d.creationDate.isUtc());
    EXPECT_NE(d.id, Document::create(std::nullopt, std::nullopt, std::nullopt, {}).id);
    // Only a fragment is searched for, because id and date differ on each run. It shows that an
    // empty context is written as an object, not as null.
    EXPECT_EQ(
        json::serialize(j.doc.toJson()).find(R"("context":{"ctx":{}},"payload":null)") != std::string::npos,
        true);
}

TEST(Document, PayloadIsStrictBase64) {
    struct Case {
        const char* payload;
        // No value means the text must be refused; an empty string is a valid result.
        std::optional<std::string> bytes;
    };
    // Two characters carry 12 bits, of which 8 form the byte and 4 must be zero. YQ== ends in
    // 010000 and gives "a"; YR== ends in 010001 and is refused. A single character, as in Y===,
    // has only 6 bits and cannot fill a byte.
    const Case cases[] = {
        {"", ""},
        {"YQ==", "a"},
        {"YWI=", "ab"},
        {"YWJj", "abc"},
        {"/+8=", "\xff\xef"},
        {"YQ", std::nullopt},      // padding missing
        {"YR==", std::nullopt},    // bits after the last byte
        {"YW=j", std::nullopt},    // padding inside
        {"YWJj\n", std::nullopt},  // blank
        {"YW_j", std::nullopt},    // URL alphabet
        {"Y===", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(km::decodeBase64(c.payload), c.bytes) << c.payload;
        // Accepted text must also come back unchanged. This works because the strict rules leave
        // just one spelling for each byte string.
        if (c.bytes) {
            EXPECT_EQ(km::encodeBase64(*c.bytes), c.payload);
        }
    }
    // Left without its closing brace so that the checks below can add a payload or close it as it
    // is.
    const std::string base = R"({"id":"d","creationDate":"2024-01-01T00:00:00Z","printerNames":[])";
    Document none = Document::fromJson(json::parse(base + "}"));
    EXPECT_FALSE(none.payload.has_value());
    EXPECT_EQ(json::serialize(none.toJson()),
              R"({"id":"d","docModelSpec":null,"creationDate":"2024-01-01T00:00:00.000Z","context":null,)"
              R"("payload":null,"printerNames":[]})");
    EXPECT_EQ(km::test::jsonErrorOf([&] { Document::fromJson(json::parse(base + R"(,"payload":"YQ"})")); }),
              "payload: expected Base64 text");
}

TEST(DocModelSpec, FallBackTypeFollowsTheDocType) {
    struct Case {
        const char* text;
        const char* written;
    };
    // The written fallBackType is derived: with docType 3 it repeats the fallBackDocType 1, though
    // the input has none. Without a docType the given 9 is dropped and null is written. Fractions
    // are cut, so 3.7 becomes 3.
    const Case cases[] = {
        {R"({"docType":3,"fallBackDocType":1})",
         R"({"fallBackType":1,"docType":3,"fallBackDocType":1,"docName":null})"},
        {R"({"fallBackType":9,"fallBackDocType":1})",
         R"({"fallBackType":null,"docType":null,"fallBackDocType":1,"docName":null})"},
        {R"({"docType":3.7})", R"({"fallBackType":null,"docType":3,"fallBackDocType":null,"docName":null})"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(json::serialize(DocModelSpec::fromJson(json::parse(c.text)).toJson()), c.written);
    // The value's kind is still checked, even though the second case above shows that the value
    // itself may be discarded.
    EXPECT_EQ(km::test::jsonErrorOf([] { DocModelSpec::fromJson(json::parse(R"({"fallBackType":"1"})")); }),
              "fallBackType: expected number, got text");
}

TEST(DataContext, CtxIsARequiredObject) {
    EXPECT_TRUE(DataContext::fromJson(json::parse(R"({"ctx":{}})")).ctx.empty());
    EXPECT_EQ(json::serialize(DataContext{}.toJson()), R"({"ctx":{}})");
    // Null counts as missing. The last message has no key in front because the fault lies in the
    // outermost value.
    const std::pair<const char*, const char*> failures[] = {
        {"{}", "ctx: required key missing"},
        {R"({"ctx":null})", "ctx: required key missing"},
        {R"({"ctx":[1]})", "ctx: expected object, got list"},
        {"[]", "expected object, got list"},
    };
    for (const auto& [text, message] : failures)
        EXPECT_EQ(km::test::jsonErrorOf([&] { DataContext::fromJson(json::parse(text)); }), message) << text;
}

KM_RECORD_PROPERTY(km::PrintJob, kRichJob);
KM_RECORD_PROPERTY(km::Document, kDocument);
KM_RECORD_PROPERTY(km::DocModelSpec,
                   R"({"fallBackType":1,"docType":3,"fallBackDocType":1,"docName":"Fattura"})");
// The nested list mixes an integer, a fraction and a null, since ctx may hold arbitrary JSON.
KM_RECORD_PROPERTY(km::DataContext, R"({"ctx":{"table":"T4","covers":2,"nested":{"a":[1,2.5,null]}}})");
KM_RECORD_PROPERTY(km::PrintableId, R"({"type":"order","id":"o-1","printableData":{"n":1,"s":"x"}})");
