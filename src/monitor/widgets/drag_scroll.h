#pragma once

class QAbstractScrollArea;

namespace km {

// Lets a finger (or the mouse) drag the content of a scroll area: a press that moves farther than
// a few pixels scrolls the area along the direction it moved in, within its ends and without a
// bounce, and the widget under the press is released outside itself so that it takes no touch.
// With areas inside areas the innermost one that can scroll that way moves. The drag lasts until
// the finger lifts, whatever is drawn anew under it meanwhile. A press that the touch guard
// refuses (TouchGuard) reaches no widget, and still drags.
namespace DragScroll {

// Pixels a press moves before it counts as a drag.
constexpr int kThreshold = 12;

void enable(QAbstractScrollArea* area);

}  // namespace DragScroll

}  // namespace km
