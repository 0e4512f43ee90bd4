#include "strip_reach.h"

#include <algorithm>

namespace km {

int keptViewStart(const std::vector<std::string>& before, const std::vector<std::string>& after,
                  int itemWidth, int viewStart, int viewWidth) {
    // Only the few items that lay in the view are looked for: each by its key and the occurrence of
    // that key, in strip order.
    struct InView {
        int index;
        int occurrence = 0;
        int seen = 0;  // occurrences of the key met in `after` so far
        int placeAfter = -1;
    };
    std::vector<InView> inView;
    for (int i = std::max(0, viewStart / itemWidth); i < int(before.size()); ++i) {
        const int start = i * itemWidth;
        if (start + itemWidth <= viewStart) continue;
        if (start >= viewStart + viewWidth) break;
        inView.push_back({i});
    }
    if (inView.empty()) return viewStart;
    for (int i = 0; i < inView.back().index; ++i)
        for (InView& v : inView)
            if (i < v.index && before[std::size_t(i)] == before[std::size_t(v.index)]) ++v.occurrence;
    for (int i = 0; i < int(after.size()); ++i)
        for (InView& v : inView)
            if (v.placeAfter < 0 && after[std::size_t(i)] == before[std::size_t(v.index)] &&
                v.seen++ == v.occurrence)
                v.placeAfter = i;
    for (const InView& v : inView)
        if (v.placeAfter >= 0) return viewStart + (v.placeAfter - v.index) * itemWidth;
    return viewStart;
}

}  // namespace km
