/*
 * Keeps the departments that other code looks up by id. load() chooses the source list and passes
 * it to fromList(), which builds a complete new table and puts it in place of the old one. Until
 * one of them has run, the table is empty and a lookup finds nothing. Lookups return copies, so a
 * caller can change its result without touching the table.
 */
#include "sell_departments.h"

#include "model/config/configuration.h"

namespace km {

SellDepartments& SellDepartments::instance() {
    // Allocated once and not deleted, so the table can still be used by code that runs while
    // static objects are destroyed at exit.
    static SellDepartments* table = new SellDepartments();
    return *table;
}

void SellDepartments::resetForTests() {
    instance()._table.clear();
}

std::int64_t SellDepartments::load() {
    const std::vector<SellDepartment>& configured = Configuration::instance().sellDepartments;
    return configured.empty() ? fromList(testDepartments()) : fromList(configured);
}

std::int64_t SellDepartments::fromList(const std::vector<SellDepartment>& departments) {
    OrderedMap<std::int64_t, SellDepartment> table;
    table.reserve(departments.size());
    for (const auto& department : departments) table.set(department.id, department.copy());
    // Built aside and moved in last, so an exception while copying leaves the former table in
    // place. A list with ids 1, 2, 1 returns 2.
    _table = std::move(table);
    return static_cast<std::int64_t>(_table.size());
}

std::optional<SellDepartment> SellDepartments::operator[](std::int64_t id) const {
    if (const SellDepartment* department = _table.get(id)) return department->copy();
    return std::nullopt;
}

std::vector<SellDepartment> SellDepartments::testDepartments() {
    // Fixes the third argument to false and sets only objectType; the last entry needs true and a
    // vatExemptionNature, so it calls the constructor itself.
    auto department = [](const char* description, std::int64_t id, const char* rate, const char* objectType) {
        return SellDepartment(description, id, false, rate, {.objectType = objectType});
    };
    return {
        department("Test beni 10%", 1, "10", "good"),
        department("Test beni 22%", 2, "22", "good"),
        department("Test beni 4%", 3, "4", "good"),
        department("Test servizi 10%", 4, "10", "service"),
        department("Test servizi 22%", 5, "22", "service"),
        department("Test servizi 4%", 6, "4", "service"),
        SellDepartment("Test esenti 10", 7, true, "0", {.vatExemptionNature = "N1"}),
    };
}

}  // namespace km
