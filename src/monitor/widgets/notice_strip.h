#pragma once

namespace km {

// The strip along the top of the working screen that the display modes keep clear of anything a
// finger touches or a cook reads: the banner of a broken link shows over it, so that its coming and
// going moves nothing on the screen.
constexpr int kNoticeStripHeight = 32;

}  // namespace km
