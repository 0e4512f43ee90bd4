#pragma once

// Sets of integer codes that keep the order in which their members were first added, as the
// table records carry them. They are plain vectors without repeats.

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "foundation/json_fields.h"

namespace km::json {

// A list of numbers read as a set of integers (each cut toward zero): a repeated value counts
// once, in the place of its first mention. Written as the list of its members.
struct IntSet : List<Int<>> {
    bool read(const value& v, std::vector<std::int64_t>& out) const {
        const array& a = asArray(v);
        out.clear();
        out.reserve(a.size());
        std::unordered_set<std::int64_t> seen;
        for (std::size_t i = 0; i < a.size(); ++i) {
            try {
                const std::int64_t code = asTruncatedInt(a[i]);
                if (seen.insert(code).second) out.push_back(code);
            } catch (JsonError& e) {
                e.prefixIndex(i);
                throw;
            }
        }
        return true;
    }
};

}  // namespace km::json
