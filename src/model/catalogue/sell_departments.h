#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "foundation/ordered_map.h"
#include "model/catalogue/sell_department.h"

namespace km {

// The shop's sell departments by id, one table per process. The server link refills it from the
// configuration right after each configuration download; a configuration without departments
// gets a set of test departments.
class SellDepartments {
  public:
    static SellDepartments& instance();
    // Empties the table (tests).
    static void resetForTests();

    // Refills the table from the configuration's departments, or from the test departments when it
    // has none; returns the number of departments in it.
    std::int64_t load();
    // Replaces the table with the departments of the list, each under its id in list order (a later
    // department replaces an earlier one with the same id); returns the number of entries.
    std::int64_t fromList(const std::vector<SellDepartment>& departments);

    // A copy of the department with that id, or none.
    std::optional<SellDepartment> operator[](std::int64_t id) const;
    std::size_t size() const { return _table.size(); }

    // The seven departments that a configuration without departments loads.
    static std::vector<SellDepartment> testDepartments();

  private:
    SellDepartments() = default;
    OrderedMap<std::int64_t, SellDepartment> _table;
};

}  // namespace km
