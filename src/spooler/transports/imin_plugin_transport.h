#pragma once

#include <memory>

#include "spooler/transports/transport.h"

namespace km {

// Prints on the printer built into iMin devices through its plug-in. The job's payload is UTF-8
// JSON {"rows": [{"command", "args"}, ...]}; each row becomes one plug-in call, in order, each
// waiting for the one before. The device has no status query: the status reads online.
class IMinPluginTransport : public Transport {
  public:
    static std::shared_ptr<IMinPluginTransport> createIMinPluginTransport();

    // True when every row was played. The plug-in is set up before the first delivery, and again
    // before the next one as long as setting it up fails. A row with an unknown command or with
    // arguments that do not fit is skipped; a payload that does not read, a row that is not an
    // object or a call that the plug-in fails ends the delivery with false (the rows before it
    // are printed).
    QCoro::Task<bool> deliver(PrintJob job) override;

    // The plug-in has been set up.
    bool initialized = false;

  private:
    IMinPluginTransport() = default;
};

}  // namespace km
