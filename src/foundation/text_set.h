#pragma once

// Sets of texts that keep the order in which their members were first added, as the records
// carry them (operator rights, printer names). They are plain vectors without repeats.

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "json_fields.h"

namespace km {

// Adds the text unless the set holds it already; true when it was added.
inline bool addToTextSet(std::vector<std::string>& set, std::string text) {
    if (std::find(set.begin(), set.end(), text) != set.end()) return false;
    set.push_back(std::move(text));
    return true;
}

inline bool textSetContains(const std::vector<std::string>& set, std::string_view text) {
    return std::find(set.begin(), set.end(), text) != set.end();
}

namespace json {

// A list of texts read as a set: a repeated text counts once, in the place of its first mention.
// Written as the list of its members.
struct TextSet : TextList {
    bool read(const value& v, std::vector<std::string>& out) const {
        const array& a = asArray(v);
        out.clear();
        out.reserve(a.size());
        // The views point into the list being read, which outlives this call.
        std::unordered_set<std::string_view> seen;
        for (std::size_t i = 0; i < a.size(); ++i) {
            try {
                std::string_view text = asText(a[i]);
                if (seen.insert(text).second) out.emplace_back(text);
            } catch (JsonError& e) {
                e.prefixIndex(i);
                throw;
            }
        }
        return true;
    }
};

}  // namespace json

}  // namespace km
