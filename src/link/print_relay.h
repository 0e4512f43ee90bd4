#pragma once

#include <cstddef>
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
// asks it for their status. It keeps one transport per transport hash for the rest of the run,
// and one per device for the raw sockets.
//
// A transport is always keyed by the hash of the printer it was made for, computed here: a job or
// a status request can never reach a transport made for another device. A raw socket is keyed by
// the endpoint its address reaches (DeviceEndpoint::canonical) and made for that endpoint, so that
// the address texts of one device share one transport, its lock and its connection.
//
// The exchanges with printers (deliveries and status queries) run one at a time per device (the
// transport, or every transport that shares its device's lock), the others for that device waiting
// their turn in order. A device that never answers holds up only its own exchanges: each device has
// at most one connection open for the relay, and the exchanges of other devices go on at once. The
// exchanges waiting for a turn are bounded in number and in the bytes of their jobs: one past the
// bound is not delivered at once (the server sends it again later), and a status request past it
// fails. The documents of every job in the relay, running or waiting, are bounded in bytes as well:
// a job past that bound is not delivered at once either.
class PrintRelay {
  public:
    PrintRelay();
    ~PrintRelay();
    PrintRelay(const PrintRelay&) = delete;
    PrintRelay& operator=(const PrintRelay&) = delete;

    // Delivers the job through the printer's transport; true when the device took it. Never
    // throws: every failure is logged and gives false.
    QCoro::Task<bool> printIndirectJob(IndirectJob job);

    // The answer to "printerIndirectStatus": {"status": the status, or null when no transport can
    // be made for the printer}. A hash that is not the printer's own is logged and the printer's
    // own is used. Throws for a printer whose type has no driver and for a failed query.
    QCoro::Task<boost::json::value> printerIndirectStatus(std::string transportHash, Printer printer);

    // Transports by transport hash, raw sockets by device endpoint ("192.168.1.50:9100"), filled
    // on first use and never emptied.
    const std::map<std::string, std::shared_ptr<Transport>>& transportCache() const;
    // The exchanges running now, and those waiting for their device's turn, across the relay.
    std::size_t exchangesRunning() const;
    std::size_t exchangesWaiting() const;

    // The most exchanges that may wait for a turn at once, and the most document bytes that their
    // jobs may hold: enough for a few jobs queued for each printer of a shop.
    std::size_t maxWaitingExchanges = 64;
    std::size_t maxWaitingBytes = std::size_t(32) << 20;
    // The most document bytes that the jobs in the relay, running or waiting, may hold at once: far
    // above what the printers of a shop print at a time, and a bound on what printers that take a
    // connection and never read can keep.
    std::size_t maxHeldBytes = std::size_t(256) << 20;

    struct State;

  private:
    std::shared_ptr<State> _state;
};

}  // namespace km
