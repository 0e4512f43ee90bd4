#pragma once

#include <string>
#include <vector>

namespace km {

// Which items of a long strip hold their widgets, by where they lie along it. An item within a
// screen of the view is built. One more than two screens from the view lets its widgets go. One in
// between keeps what it has, so a small scroll neither builds nor drops anything. Positions may
// run from either end of the strip: the item spans [start, end), and the view begins at
// `viewStart` and is at most `screen` wide.
enum class StripReach { build, keep, release };

inline StripReach stripReach(int start, int end, int viewStart, int screen) {
    if (end > viewStart - screen && start < viewStart + 2 * screen) return StripReach::build;
    if (end < viewStart - 2 * screen || start > viewStart + 3 * screen) return StripReach::release;
    return StripReach::keep;
}

// Whether a view `offset` pixels from the end where its strip opens stands at that end, within the
// few pixels a finger may leave it short. There the view stays at the end when the strip changes,
// so that whatever arrives at that end shows at once.
inline bool atOpeningEnd(int offset) {
    return offset <= 8;
}

// Where the view of a strip of items of one width must begin so that the items the cook sees keep
// their place on screen when the strip changes: the first item, counted from the end positions
// run from, that lay in the view and is still on the strip moves the view by as much as that item
// moved, so that only the width added or removed outside the view moves it. Items are named by
// keys, in strip order from that end; a key met more than once names its occurrences in turn.
// Without such an item the view stays where it was.
int keptViewStart(const std::vector<std::string>& before, const std::vector<std::string>& after,
                  int itemWidth, int viewStart, int viewWidth);

}  // namespace km
