#pragma once

#include <map>
#include <memory>
#include <string>

#include <qcoro/qcorotask.h>
#include <boost/json/value.hpp>

#include "model/printing/printer.h"
#include "spooler/indirect_job.h"

namespace km {

class Transport;

// The link's print relay: the server hands it finished jobs for printers that this PC reaches and
// asks it for their status. It keeps one transport per transport hash for the rest of the run.
//
// A transport is always keyed by the hash of the printer it was made for, computed here: a job or
// a status request can never reach a transport made for another device.
class PrintRelay {
  public:
    // Delivers the job through the printer's transport; true when the device took it. Never
    // throws: every failure is logged and gives false.
    QCoro::Task<bool> printIndirectJob(IndirectJob job);

    // The answer to "printerIndirectStatus": {"status": the status, or null when no transport can
    // be made for the printer}. A hash that is not the printer's own is logged and the printer's
    // own is used. Throws for a printer whose type has no driver and for a failed query.
    QCoro::Task<boost::json::value> printerIndirectStatus(std::string transportHash, Printer printer);

    // Transports by transport hash, filled on first use and never emptied.
    const std::map<std::string, std::shared_ptr<Transport>>& transportCache() const {
        return _transportCache;
    }

  private:
    // The cached transport of the hash, or a new one for the printer, stored under the hash;
    // none when the printer gets no transport (the cache then stays as it was).
    std::shared_ptr<Transport> _transportFor(const std::string& hash, const Printer& printer);

    std::map<std::string, std::shared_ptr<Transport>> _transportCache;
};

}  // namespace km
