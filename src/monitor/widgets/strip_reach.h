#pragma once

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

}  // namespace km
