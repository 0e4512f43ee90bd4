/*
 * Checks that a storage descriptor leaves out an absent sourceId when written, falls back to the
 * "gluster" backend and rejects values of the wrong type.
 */
#include "model/config/storage_descriptor.h"

#include <gtest/gtest.h>

#include "support/read_errors.h"
#include "support/record_property.h"

#include "foundation/json.h"

namespace json = km::json;
using km::StorageDescriptor;

namespace {

// Hides the helper's three steps of parsing, reading and writing, so the cases can compare plain
// text.
std::string roundTrip(const char* text) {
    return json::serialize(StorageDescriptor::fromJson(json::parse(text)).toJson());
}

}  // namespace

TEST(StorageDescriptor, SourceIdIsWrittenOnlyWhenPresent) {
    struct Case {
        const char* text;
        const char* written;
    };
    // Null is treated like a missing key for both members. For sourceId, presence decides and not
    // content, so an empty text is still written.
    const Case cases[] = {
        {R"({"backend":"s3","sourceId":"bucket-1"})", R"({"backend":"s3","sourceId":"bucket-1"})"},
        {"{}", R"({"backend":"gluster"})"},
        {R"({"backend":null,"sourceId":null})", R"({"backend":"gluster"})"},
        {R"({"sourceId":""})", R"({"backend":"gluster","sourceId":""})"},
    };
    for (const auto& c : cases) EXPECT_EQ(roundTrip(c.text), c.written) << c.text;
}

TEST(StorageDescriptor, WrongTypesFailTheRead) {
    km::test::expectReadErrors<StorageDescriptor>({
        {R"({"backend":1})", "backend: expected text, got number"},
        {R"({"sourceId":[]})", "sourceId: expected text, got list"},
    });
}

KM_RECORD_PROPERTY(km::StorageDescriptor, R"({"backend":"s3","sourceId":"bucket-1"})");
