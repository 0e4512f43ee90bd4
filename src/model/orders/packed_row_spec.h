#pragma once

#include <cstdint>
#include <string>

namespace km {

// One row that the order cut for a printer merged into a packed row. Kept in memory only: it has
// no JSON form.
struct PackedRowSpec {
    std::string id;
    std::int64_t quantity = 0;

    PackedRowSpec copy() const { return *this; }
    friend bool operator==(const PackedRowSpec&, const PackedRowSpec&) = default;
};

}  // namespace km
