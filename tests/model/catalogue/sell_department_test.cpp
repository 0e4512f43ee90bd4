/*
 * Exercises how a sell department is read from JSON and written back, how it splits a gross price
 * into net and VAT, and which default departments exist. JSON tests compare written text or exact
 * error messages. Price tests run in a fixture that resets the shared configuration around each
 * test, because the computing precision is read from there. The net price is the gross divided by
 * one plus the rate, cut to that precision and then rounded to two decimals, and the VAT is what
 * remains of the gross. The last test walks the built-in tables and matches them to expected rows.
 */
#include "model/catalogue/sell_department.h"

#include <gtest/gtest.h>

#include "support/decimal_text.h"
#include "support/record_property.h"

#include "support/json_test_helpers.h"
#include "support/record_text.h"

#include "foundation/json.h"
#include "foundation/json_error.h"
#include "model/config/configuration.h"

namespace json = km::json;
using km::Decimal;
using km::SellDepartment;

using km::test::readAs;
using km::test::readErrorOf;

namespace {

using km::test::dec;

std::string write(const SellDepartment& d) {
    return json::serialize(d.toJson());
}

// Configuration is one shared instance, so a precision set by one test would change the results of
// the next. Resetting before and after keeps these tests independent of each other and of their
// order.
class SellDepartmentVat : public testing::Test {
  protected:
    void SetUp() override { km::Configuration::resetForTests(); }
    void TearDown() override { km::Configuration::resetForTests(); }
};

}  // namespace

TEST(SellDepartment, RoundTripKeepsEveryField) {
    const char* text =
        R"({"id":3,"description":"IVA 10%","isVatFree":false,"vatRate":"10","vatExemptionNature":null,)"
        R"("businessVatCode":"B1","limit":"1000.5","createdAt":"2024-01-10T08:00:00.000Z",)"
        R"("updatedAt":"2024-02-01T10:30:00.000Z","deletedAt":"2024-03-01T00:00:00.000Z","objectType":"service",)"
        R"("usedForTobaccos":true,"externalData":["x","y"],"version":4})";
    SellDepartment d = readAs<SellDepartment>(text);
    EXPECT_EQ(write(d), text);
    // Comparing the copy through its written text covers each serialized field at once, including
    // the list and the optional dates.
    EXPECT_EQ(write(d.copy()), text);
    EXPECT_EQ(d.key(), "3");
    EXPECT_EQ(d.storeKey(), "selldepartments/3");
}

TEST(SellDepartment, MinimalDepartmentWritesDefaultsAndLeavesOutLimitAndDeletedAt) {
    SellDepartment d = readAs<SellDepartment>(
        R"({"id":2.7,"description":"Esente","isVatFree":true,"vatRate":"0","vatExemptionNature":"N1",)"
        R"("createdAt":"2024-01-10T08:00:00Z","limit":null})");
    // A fractional id is cut, not rounded: 2.7 gives 2.
    EXPECT_EQ(d.id, 2);
    EXPECT_FALSE(d.version.has_value());
    // Absent optional values are written as null, except limit and deletedAt, whose keys
    // disappear. createdAt gains the milliseconds its input lacked.
    EXPECT_EQ(write(d),
              R"({"id":2,"description":"Esente","isVatFree":true,"vatRate":"0","vatExemptionNature":"N1",)"
              R"("businessVatCode":null,"createdAt":"2024-01-10T08:00:00.000Z","updatedAt":null,)"
              R"("objectType":"good","usedForTobaccos":false,"externalData":[],"version":null})");
    // A numeric limit travels back as money text.
    SellDepartment withLimit = readAs<SellDepartment>(
        R"({"id":1,"description":"A","isVatFree":false,"vatRate":"22","createdAt":"2024-01-10","limit":12.50})");
    // The trailing zero of 12.50 does not survive, so the text to look for is "12.5".
    EXPECT_EQ(withLimit.limit, dec("12.5"));
    EXPECT_NE(write(withLimit).find(R"("limit":"12.5")"), std::string::npos);
}

TEST(SellDepartment, MalformedJsonFailsTheRead) {
    // Holds the required keys apart from id, so a case can put an id and one bad field in front
    // and fail for that field alone.
    const char* base = R"("description":"A","isVatFree":false,"vatRate":"22","createdAt":"2024-01-10")";
    struct Case {
        std::string text;
        const char* message;
    };
    // Optional fields may be absent, but once present they must be valid: a bad updatedAt fails
    // the read. The limit "1,5" is refused although a VAT rate may use a decimal comma. Errors
    // inside a list name the position, as in externalData[0].
    const Case cases[] = {
        {std::string("{") + base + "}", "id: required key missing"},
        {std::string(R"({"id":"1",)") + base + "}", "id: expected number, got text"},
        {R"({"id":1,"description":"A","isVatFree":false,"vatRate":22,"createdAt":"2024-01-10"})",
         "vatRate: expected text, got number"},
        {R"({"id":1,"description":"A","vatRate":"22","createdAt":"2024-01-10"})",
         "isVatFree: required key missing"},
        {R"({"id":1,"description":"A","isVatFree":false,"vatRate":"22"})", "createdAt: required key missing"},
        {R"({"id":1,"description":"A","isVatFree":false,"vatRate":"22","createdAt":"ieri"})",
         "createdAt: expected ISO-8601 date"},
        {std::string(R"({"id":1,"updatedAt":"x",)") + base + "}", "updatedAt: expected ISO-8601 date"},
        {std::string(R"({"id":1,"limit":"1,5",)") + base + "}", "limit: expected decimal"},
        {std::string(R"({"id":1,"limit":true,)") + base + "}", "limit: expected number or text, got boolean"},
        {std::string(R"({"id":1,"externalData":[1],)") + base + "}",
         "externalData[0]: expected text, got number"},
    };
    for (const auto& c : cases) EXPECT_EQ(readErrorOf<SellDepartment>(c.text.c_str()), c.message) << c.text;
}

TEST_F(SellDepartmentVat, NetPriceAndVatValueRoundHalfAwayFromZero) {
    struct Case {
        const char* rate;
        const char* gross;
        const char* net;
        const char* vat;
        // Rows that give no precision are computed with four decimals.
        std::int64_t computing = 4;
    };
    // For 22 and 10 the quotient 10 / 1.22 is 8.19672, cut to 8.1967 and rounded to 8.20, leaving
    // 1.80. With a precision of 2 the cut already gives 8.19. At rate 0 the net 7.555 rounds up to
    // 7.56, so the VAT is slightly negative, and net plus VAT still equals the gross.
    const Case cases[] = {
        {"22", "10", "8.20", "1.80"},
        {"10", "11", "10", "1"},
        {"4", "1", "0.96", "0.04"},
        {"5", "100", "95.24", "4.76"},
        {"22", "0.1525", "0.13", "0.0225"},  // exact quotient 0.125
        {"22", "-0.1525", "-0.13", "-0.0225"},
        {"10,5", "100", "90.50", "9.50"},  // 90.4977 after the cut
        {"0", "7.555", "7.56", "-0.005"},
        {"22", "10", "8.19", "1.81", 2},  // cut to 8.19 before rounding
        {"22", "0", "0", "0"},
    };
    for (const auto& c : cases) {
        // Set for each row, so the row with precision 2 does not affect the one after it.
        km::Configuration::instance().priceComputingDecimalPrecision = c.computing;
        SellDepartment d("D", 1, false, c.rate);
        EXPECT_EQ(d.netPrice(dec(c.gross)), dec(c.net)) << c.rate << " " << c.gross;
        EXPECT_EQ(d.vatValue(dec(c.gross)), dec(c.vat)) << c.rate << " " << c.gross;
    }
}

TEST_F(SellDepartmentVat, RateAndVatFreeDepartments) {
    // The rate is stored as text and accepts a comma as decimal separator.
    EXPECT_EQ(SellDepartment("D", 1, false, "10,5").vat(), dec("10.5"));
    EXPECT_EQ(SellDepartment("D", 1, false, "22").vat(), dec("22"));

    // A VAT-free department never reads its rate and leaves the gross as it is.
    SellDepartment free("Esente", 7, true, "non applicabile");
    EXPECT_EQ(free.vat(), Decimal());
    // Compared as text to show that the four decimals stay: the rounding to two is skipped here.
    EXPECT_EQ(free.netPrice(dec("10.1234"))->toString(), "10.1234");
    EXPECT_EQ(free.vatValue(dec("10.1234")), Decimal());

    // No gross gives no result, which differs from a gross of zero.
    EXPECT_FALSE(SellDepartment("D", 1, false, "22").netPrice(std::nullopt).has_value());
    EXPECT_FALSE(SellDepartment("D", 1, false, "22").vatValue(std::nullopt).has_value());
}

TEST_F(SellDepartmentVat, MalformedRateFailsTheComputationOnly) {
    // Building the department succeeds with each of these rates; only the computation throws. The
    // first three are not readable as numbers, while -100 is but makes the divisor 1 + (-100 /
    // 100) zero.
    for (const char* rate : {"", "IVA", "1.000,5", "-100"}) {
        SellDepartment d("D", 9, false, rate);
        EXPECT_THROW(d.netPrice(dec("10")), km::VatRateError) << rate;
        EXPECT_THROW(d.vatValue(dec("10")), km::VatRateError) << rate;
        // EXPECT_THROW discards the exception, so the call is repeated to look at the department
        // id it carries.
        try {
            d.netPrice(dec("10"));
        } catch (const km::VatRateError& e) {
            EXPECT_EQ(e.departmentId(), 9);
        }
    }
    EXPECT_THROW(SellDepartment("D", 9, false, "x").vat(), km::VatRateError);
    // vat() only parses the rate and divides by nothing, so -100 is returned as it is.
    EXPECT_EQ(SellDepartment("D", 9, false, "-100").vat(), dec("-100"));
}

TEST(SellDepartment, BuiltInCodeAndDefaultTables) {
    // A department built in code starts at version 1, whereas one read from JSON without a version
    // has none.
    SellDepartment made("IVA 22%", 2, false, "22", {.externalData = {"e"}, .limit = dec("50")});
    EXPECT_EQ(made.version, 1);
    EXPECT_TRUE(made.createdAt.isUtc());
    EXPECT_EQ(made.objectType, "good");
    EXPECT_EQ(made.limit, dec("50"));

    struct Row {
        const char* table;
        std::int64_t id;
        const char* description;
        const char* rate;
        const char* objectType;
    };
    // The row order matters, since the walk below is compared with it position by position. The
    // same id means different rates in the two tables: id 1 is 10% in Horeca and 22% in Retail.
    const Row rows[] = {
        {"Horeca", 1, "IVA 10%", "10", "service"}, {"Horeca", 2, "IVA 22%", "22", "good"},
        {"Horeca", 3, "IVA 4%", "4", "good"},      {"Horeca", 4, "IVA 5%", "5", "good"},
        {"Retail", 1, "IVA 22%", "22", "good"},    {"Retail", 2, "IVA 10%", "10", "good"},
        {"Retail", 3, "IVA 4%", "4", "good"},      {"Retail", 4, "IVA 5%", "5", "good"},
    };
    const auto& tables = SellDepartment::DefaultSellDepartments();
    ASSERT_EQ(tables.size(), 2u);
    std::vector<const Row*> seen;
    for (const auto& [name, table] : tables) {
        for (const auto& [id, d] : table) {
            const Row* row = nullptr;
            for (const Row& r : rows)
                if (name == r.table && id == r.id) row = &r;
            // This has to be an ASSERT, because the row is dereferenced below and a null one would
            // crash the test.
            ASSERT_NE(row, nullptr) << name << " " << id;
            seen.push_back(row);
            EXPECT_EQ(d.id, id);
            EXPECT_EQ(d.description, row->description);
            EXPECT_EQ(d.vatRate, row->rate);
            EXPECT_EQ(d.objectType, row->objectType);
            EXPECT_FALSE(d.isVatFree);
        }
    }
    // Every row, in table and id order.
    ASSERT_EQ(seen.size(), std::size(rows));
    for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], &rows[i]);
    // Equal addresses show that repeated calls hand out the same tables instead of building new
    // ones.
    EXPECT_EQ(&tables, &SellDepartment::DefaultSellDepartments());
}

// Unlike the round-trip sample, this one also sets vatExemptionNature, so no field is null.
KM_RECORD_PROPERTY(
    km::SellDepartment,
    R"({"id":3,"description":"IVA 10%","isVatFree":false,"vatRate":"10","vatExemptionNature":"N2",)"
    R"("businessVatCode":"B1","limit":"1000.5","createdAt":"2024-01-10T08:00:00.000Z",)"
    R"("updatedAt":"2024-02-01T10:30:00.000Z","deletedAt":"2024-03-01T00:00:00.000Z","objectType":"service",)"
    R"("usedForTobaccos":true,"externalData":["x","y"],"version":4})");
