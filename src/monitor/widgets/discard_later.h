#pragma once

class QWidget;

namespace km {

// Takes a widget off the screen now and deletes it once the current event is over, since a touch
// inside it may be what led here. The keyboard focus, when inside, moves to `keeper` first: hidden
// with the focus, the widget would hand it to the next one in the chain, and a scroll area around
// them would scroll to show that one.
void discardLater(QWidget* widget, QWidget* keeper);

}  // namespace km
