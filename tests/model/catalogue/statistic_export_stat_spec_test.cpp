/*
 * Checks the JSON form of a statistic export specification and its list of fields. Complete
 * documents must come back character for character, and short ones must gain their defaults,
 * including a newly made uuid. Broken documents must fail with a message that starts with the path
 * of the offending key. The failures are kept in a table and run through one loop.
 */
#include "model/catalogue/statistic_export_stat_spec.h"

#include <gtest/gtest.h>

#include "support/record_property.h"

#include "support/json_test_helpers.h"
#include "support/record_text.h"

#include "foundation/json.h"
#include "foundation/json_error.h"

namespace json = km::json;
using km::StatisticExportStatSpec;

using km::test::readAs;
using km::test::readErrorOf;

TEST(StatisticExportStatSpec, RoundTrip) {
    // The keys stand in the order toJson() writes them and the null titles are spelled out, since
    // the comparison is on plain text.
    const char* text =
        R"({"uuid":"u1","name":"Vendite","type":"userExport","fields":[{"code":"billId","titleOverride":"Conto"},)"
        R"({"code":"operator","titleOverride":null},{"code":"rtCashDeviceSerialNumber","titleOverride":null}],)"
        R"("spanPaymentsOnRows":true,"considerVoidedToo":true})";
    EXPECT_EQ(json::serialize(readAs<StatisticExportStatSpec>(text).toJson()), text);
}

TEST(StatisticExportStatSpec, DefaultsAndFreshIdentifiers) {
    const char* text =
        R"({"name":"n","type":"mainExcelStatsExport","fields":[{"code":"vat"}],"spanPaymentsOnRows":false})";
    // The same text without a uuid is read twice: each read makes its own 36-character identifier,
    // so the two must differ.
    StatisticExportStatSpec a = readAs<StatisticExportStatSpec>(text);
    StatisticExportStatSpec b = readAs<StatisticExportStatSpec>(text);
    EXPECT_EQ(a.uuid.size(), 36u);
    EXPECT_NE(a.uuid, b.uuid);
    EXPECT_FALSE(a.considerVoidedToo);
    EXPECT_EQ(json::serialize(a.fields[0].toJson()), R"({"code":"vat","titleOverride":null})");

    // The constructor also makes a uuid when none is passed, but keeps a given one as it is, even
    // the single character "x".
    StatisticExportStatSpec made("n", km::StatisticExportStatSpecFunctionCode::userExport, {}, false, false);
    EXPECT_EQ(made.uuid.size(), 36u);
    EXPECT_EQ(StatisticExportStatSpec("n", km::StatisticExportStatSpecFunctionCode::userExport, {}, false,
                                      false, "x")
                  .uuid,
              "x");
}

TEST(StatisticExportStatSpec, ReadFailures) {
    struct Case {
        const char* text;
        // A null message marks the case whose full list of expected codes isn't spelled out; there
        // only the start of the message is compared.
        const char* message;
    };
    const Case cases[] = {
        {R"({"type":"userExport","fields":[],"spanPaymentsOnRows":true})", "name: required key missing"},
        {R"({"name":"n","type":"other","fields":[],"spanPaymentsOnRows":true})",
         R"(type: unknown value, expected one of "mainExcelStatsExport", "userExport")"},
        {R"({"name":"n","type":"userExport","spanPaymentsOnRows":true})", "fields: required key missing"},
        {R"({"name":"n","type":"userExport","fields":[]})", "spanPaymentsOnRows: required key missing"},
        {R"({"name":"n","type":"userExport","fields":["vat"],"spanPaymentsOnRows":true})",
         "fields[0]: expected object, got text"},
        {R"({"name":"n","type":"userExport","fields":[{}],"spanPaymentsOnRows":true})",
         "fields[0].code: required key missing"},
        {R"({"name":"n","type":"userExport","fields":[{"code":"VAT"}],"spanPaymentsOnRows":true})", nullptr},
        {R"({"name":"n","type":"userExport","fields":[],"spanPaymentsOnRows":"true"})",
         "spanPaymentsOnRows: expected boolean, got text"},
    };
    for (const auto& c : cases) {
        std::string message = readErrorOf<StatisticExportStatSpec>(c.text);
        if (c.message) {
            EXPECT_EQ(message, c.message) << c.text;
        } else {
            // Searching backwards from position 0 can match only at the very start, so the result
            // is 0 for a message with this beginning and npos otherwise. The code "VAT" fails
            // although "vat" is accepted, so case matters.
            EXPECT_EQ(message.rfind("fields[0].code: unknown value, expected one of \"billId\"", 0), 0u)
                << message;
        }
    }
}

KM_RECORD_PROPERTY(
    km::StatisticExportStatSpec,
    R"({"uuid":"u1","name":"Vendite","type":"userExport","fields":[{"code":"billId","titleOverride":"Conto"},)"
    R"({"code":"operator","titleOverride":null},{"code":"rtCashDeviceSerialNumber","titleOverride":null}],)"
    R"("spanPaymentsOnRows":true,"considerVoidedToo":true})");
KM_RECORD_PROPERTY(km::StatisticExportFieldSpec, R"({"code":"billId","titleOverride":"Conto"})");
