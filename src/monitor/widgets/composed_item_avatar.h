#pragma once

#include <cstdint>

#include "foundation/functions.h"

namespace km {

// The colours that mark the members of one composed item in an order.
namespace ComposedItemAvatar {

// The colour of a composed item's index: 18 colours, consecutive indexes six places apart in the
// palette, repeating every 18 indexes (1 and 19 alike, 0 as 18).
Color colorFor(std::int64_t index);

// The colour of a text drawn on the colour: white on a dark colour, else black at 87 % opacity.
Color labelColorOn(Color color);

}  // namespace ComposedItemAvatar

}  // namespace km
