#pragma once

#include <chrono>
#include <memory>

#include "spooler/transports/transport.h"

namespace km {

// Prints on the printer built into Sunmi devices, which shows itself as a virtual Bluetooth
// printer, through its plug-in: the job's bytes go unchanged, in pieces of at most kChunkSize
// bytes. The device has no status query: the status reads online.
class SunMiVirtualBluetoothTransport : public Transport {
  public:
    static std::shared_ptr<SunMiVirtualBluetoothTransport> createSunMiVirtualBluetoothTransport();

    // True when the plug-in took every piece; false, with the reason in the log, otherwise.
    // The plug-in is set up before the first delivery, and again before the next one as long as
    // setting it up fails.
    QCoro::Task<bool> deliver(PrintJob job) override;

    static constexpr qsizetype kChunkSize = 131072;

    // The plug-in has been set up.
    bool initialized = false;
    // How long a delivery waits for another one on the same device to finish.
    std::chrono::milliseconds lockTimeout{std::chrono::seconds(60)};

  private:
    SunMiVirtualBluetoothTransport() = default;
    QCoro::Task<bool> _deliver(PrintJob job);
};

}  // namespace km
