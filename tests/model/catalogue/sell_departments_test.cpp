/*
 * Checks how the process-wide sell department table is filled and read. A document is first read
 * into the Configuration singleton, then load() takes its departments into the table, or puts in
 * seven test departments when the document has none; fromList() fills the table without a
 * configuration. Look-ups go by id and give an empty optional for an unknown one. Both singletons
 * outlive a test, so the fixture resets them before and after.
 */
#include "model/catalogue/sell_departments.h"

#include <gtest/gtest.h>

#include "foundation/json.h"
#include "model/config/configuration.h"

using km::Configuration;
using km::SellDepartment;
using km::SellDepartments;

namespace {

class SellDepartmentTable : public ::testing::Test {
  protected:
    void SetUp() override {
        Configuration::resetForTests();
        SellDepartments::resetForTests();
    }
    void TearDown() override {
        Configuration::resetForTests();
        SellDepartments::resetForTests();
    }
    // Changes the configuration only on behalf of a later load(), which the tests call themselves
    // to bring the departments into the table.
    static void readDocument(const char* text) { Configuration::fromJson(km::json::parse(text)); }
};

// The constructor takes the description before the id, the reverse of the order here.
SellDepartment department(std::int64_t id, const char* description, const char* rate) {
    return SellDepartment(description, id, false, rate);
}

}  // namespace

TEST_F(SellDepartmentTable, WithoutDepartmentsLoadsTheTestDepartments) {
    EXPECT_EQ(SellDepartments::instance().size(), 0u);
    EXPECT_FALSE(SellDepartments::instance()[1]);

    struct Expected {
        std::int64_t id;
        const char* description;
        bool isVatFree;
        const char* vatRate;
        const char* objectType;
    };
    const Expected expected[] = {
        {1, "Test beni 10%", false, "10", "good"},       {2, "Test beni 22%", false, "22", "good"},
        {3, "Test beni 4%", false, "4", "good"},         {4, "Test servizi 10%", false, "10", "service"},
        {5, "Test servizi 22%", false, "22", "service"}, {6, "Test servizi 4%", false, "4", "service"},
        {7, "Test esenti 10", true, "0", "good"},
    };
    // An absent list and an empty one alike.
    for (const char* document : {R"({"shop":{}})", R"({"shop":{},"sellDepartments":[]})"}) {
        readDocument(document);
        // The second pass runs on a table that already holds the seven entries, and load() must
        // return 7 again.
        EXPECT_EQ(SellDepartments::instance().load(), 7) << document;
        for (const auto& e : expected) {
            const auto d = SellDepartments::instance()[e.id];
            // Stops the test on a missing id, because the optional is dereferenced just below.
            ASSERT_TRUE(d) << e.id;
            EXPECT_EQ(d->description, e.description);
            EXPECT_EQ(d->isVatFree, e.isVatFree);
            EXPECT_EQ(d->vatRate, e.vatRate);
            EXPECT_EQ(d->objectType, e.objectType);
            EXPECT_EQ(d->vatExemptionNature, e.id == 7 ? std::optional<std::string>("N1") : std::nullopt);
        }
    }
    EXPECT_FALSE(SellDepartments::instance()[8]);
}

TEST_F(SellDepartmentTable, LoadsTheConfigurationsDepartmentsAndReplacesTheTable) {
    readDocument(
        R"({"shop":{},"sellDepartments":[)"
        R"({"id":3,"description":"IVA 4%","isVatFree":false,"vatRate":"4","createdAt":"2024-01-01T00:00:00.000Z"},)"
        R"({"id":9,"description":"Esente","isVatFree":true,"vatRate":"0","createdAt":"2024-01-01T00:00:00.000Z"},)"
        R"({"id":3,"description":"IVA 5%","isVatFree":false,"vatRate":"5","createdAt":"2024-01-01T00:00:00.000Z"}]})");
    // Three entries but two distinct ids, 3 and 9, so the count returned is 2.
    EXPECT_EQ(SellDepartments::instance().load(), 2);
    EXPECT_EQ(SellDepartments::instance()[3]->description, "IVA 5%");  // the later one
    EXPECT_TRUE(SellDepartments::instance()[9]->isVatFree);
    EXPECT_FALSE(SellDepartments::instance()[1]);  // no test departments beside them

    // fromList() replaces as load() does: id 3 from the document is gone and only id 1 is left.
    EXPECT_EQ(SellDepartments::instance().fromList({department(1, "Uno", "10")}), 1);
    EXPECT_FALSE(SellDepartments::instance()[3]);
    EXPECT_EQ(SellDepartments::instance()[1]->description, "Uno");
}

TEST_F(SellDepartmentTable, LookUpGivesACopy) {
    SellDepartments::instance().fromList({department(2, "IVA 22%", "22")});
    auto taken = SellDepartments::instance()[2];
    // Edits the value held by the optional; if the look-up shared the entry, the texts read back
    // below would change with it.
    taken->description = "cambiato";
    taken->vatRate = "10";
    EXPECT_EQ(SellDepartments::instance()[2]->description, "IVA 22%");
    EXPECT_EQ(SellDepartments::instance()[2]->vatRate, "22");
}
