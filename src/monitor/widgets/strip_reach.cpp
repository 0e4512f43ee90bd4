/*
 * Finds where a view must begin after its strip changes, by following the first visible surviving
 * item to its new place.
 */
#include "strip_reach.h"

#include <map>
#include <utility>

namespace km {

int keptViewStart(const std::vector<std::string>& before, const std::vector<std::string>& after,
                  int itemWidth, int viewStart, int viewWidth) {
    // Each item by its key and the occurrence of that key.
    std::map<std::pair<std::string, int>, int> placeAfter;
    std::map<std::string, int> seen;
    for (int i = 0; i < int(after.size()); ++i) placeAfter.emplace(std::pair(after[i], seen[after[i]]++), i);
    seen.clear();
    for (int i = 0; i < int(before.size()); ++i) {
        // Counted before the skip below, so that duplicates left of the view still number later
        // ones correctly.
        const int occurrence = seen[before[i]]++;
        const int start = i * itemWidth;
        if (start + itemWidth <= viewStart) continue;
        if (start >= viewStart + viewWidth) break;
        const auto found = placeAfter.find(std::pair(before[i], occurrence));
        // At width 100 and view start 250, an item moving from 2 to 3 gives 350.
        if (found != placeAfter.end()) return viewStart + (found->second - i) * itemWidth;
    }
    return viewStart;
}

}  // namespace km
