#pragma once

#include "spooler/transports/transport.h"

namespace km {

// Takes every job without sending anything anywhere.
class NullTransport : public Transport {
  public:
    QCoro::Task<bool> deliver(PrintJob job) override;
};

}  // namespace km
