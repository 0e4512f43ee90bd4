#pragma once

#include "spooler/drivers/epson_esc_pos_driver.h"

namespace km {

// The printer built into Sunmi devices (type "SunMi Onboard"): it speaks ESC/POS in every respect.
class SunMiOnboardDriver : public EpsonEscPosDriver {
  public:
    using EpsonEscPosDriver::EpsonEscPosDriver;
};

}  // namespace km
