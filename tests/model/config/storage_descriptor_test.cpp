#include "model/config/storage_descriptor.h"

#include <gtest/gtest.h>

#include "support/json_test_helpers.h"
#include "support/record_property.h"

#include "foundation/json.h"

namespace json = km::json;
using km::StorageDescriptor;

namespace {

std::string roundTrip(const char* text) {
    return json::serialize(StorageDescriptor::fromJson(json::parse(text)).toJson());
}

}  // namespace

TEST(StorageDescriptor, SourceIdIsWrittenOnlyWhenPresent) {
    struct Case {
        const char* text;
        const char* written;
    };
    const Case cases[] = {
        {R"({"backend":"s3","sourceId":"bucket-1"})", R"({"backend":"s3","sourceId":"bucket-1"})"},
        {"{}", R"({"backend":"gluster"})"},
        {R"({"backend":null,"sourceId":null})", R"({"backend":"gluster"})"},
        {R"({"sourceId":""})", R"({"backend":"gluster","sourceId":""})"},
    };
    for (const auto& c : cases) EXPECT_EQ(roundTrip(c.text), c.written) << c.text;
}

TEST(StorageDescriptor, WrongTypesFailTheRead) {
    EXPECT_EQ(km::test::jsonErrorOf([] { roundTrip(R"({"backend":1})"); }),
              "backend: expected text, got number");
    EXPECT_EQ(km::test::jsonErrorOf([] { roundTrip(R"({"sourceId":[]})"); }),
              "sourceId: expected text, got list");
}

KM_RECORD_PROPERTY(km::StorageDescriptor, R"({"backend":"s3","sourceId":"bucket-1"})");
