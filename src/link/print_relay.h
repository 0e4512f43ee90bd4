#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>
#include <boost/json/value.hpp>

#include "model/printing/printer.h"
#include "spooler/indirect_job.h"

namespace km {

class Transport;

// The link's print relay: the server hands it finished jobs for printers that this PC reaches and
// asks it for their status.
//
// A transport is always keyed by the hash of the printer it was made for, computed here: a job or
// a status request can never reach a transport made for another device. A printer on the network
// is looked up once for each exchange (a numeric address needs no look-up), and that one look-up
// decides both its device and where its connection goes: the transport connects to the address
// found, while the printer's host still goes wherever the protocol carries it (the HTTP "Host"
// header, the TLS server name and the certificate check). Its device is the endpoint that
// DeviceEndpoint says the address belongs to (DeviceEndpoint::Reach), so that the address texts of
// one printer share its turn, its bounds and its lock, and a name whose answer changes stays on its
// device. A name that does not resolve takes the address it last resolved to in this run; one that
// never resolved is not delivered, with nothing sent (a status request answers it unreachable,
// {2}). A raw socket is keyed by its device and made for it. A transport kept for a device its
// printer no longer leads to is made again, never while an exchange of that device is in the
// relay (that exchange then has a transport of its own). Transports are kept for later jobs up to
// a bound: past it, those of the devices used least recently and idle now are dropped. What stops
// a second receipt is not a transport's (the fiscal journal knows the printers by their names and
// addresses), and a device's turn is kept while it has exchanges.
//
// The exchanges with printers (deliveries and status queries) run one at a time per device (the
// transport, or every transport that shares its device's lock), the others for that device waiting
// their turn in the order they took their places. An exchange with a printer on the network keeps
// its place by arrival while its name is looked up, and the order promised is this:
// - under one address text (in one spelling: letter case and a final dot aside, a number in any of
//   its forms), always the order they came; a name's own exchanges wait for its own look-up, as
//   long as the system's resolver takes with its retries (nameLookupLimit);
// - under two address texts of one device, the order they came when each name answers within
//   otherNamesGrace of the later exchange's arrival (a name on the local network answers in
//   milliseconds): an exchange waits for those before it whose names are still being looked up and
//   may lead to its device (any device, for a name not looked up yet in the run), but for that
//   grace at most, in all, however many such names came before it; past it, an exchange whose
//   device is known takes its place, and the others of that device take theirs in the order their
//   look-ups end. Of one device, an exchange never passes one that came before it and was found to
//   be that device's.
// A device that never answers holds up only its own exchanges: each device has at most one
// connection open for the relay, and the exchanges of other devices go on at once. A few look-ups
// of names run at once (DeviceEndpoint), one per name; a printer given by number, or whose name
// resolved before in the run, never waits for one to be free.
//
// Every bound below is answered at once: a job past it is not delivered (the server sends it again
// later), and a status request past it fails.
// - Per device: the exchanges waiting for its turn, in number and in the document bytes of their
//   jobs, counted in the order they came: the last ones are refused. A device refuses only its own
//   exchanges. Those that wait for a look-up or for an earlier one are bounded alike per address
//   text (with one more, which may take the turn).
// - Across the relay: the exchanges running at once (one per busy device, each with its
//   connection), far below the process's limit of open files, so that the files and connections
//   of the rest of the program can always be opened. An exchange that would run beside them is
//   refused; one that waits for a busy device's turn takes that device's place when it comes.
// - Across the relay: the document bytes of every job in it, running or waiting, the memory guard;
//   no device reaches it alone, with the largest document a message of the link carries running
//   and its waiting jobs at their bound.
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
    // own is used. Throws for a printer whose type has no driver, for a failed query and for a
    // request past a bound.
    QCoro::Task<boost::json::value> printerIndirectStatus(std::string transportHash, Printer printer);

    // A transport kept for later exchanges, with the device whose turn it takes (its device key, or
    // the key it is kept under) and the order of its last use.
    struct Kept {
        std::shared_ptr<Transport> transport;
        std::string device;
        std::uint64_t lastUse = 0;
    };
    // Transports by transport hash, raw sockets by device endpoint ("192.168.1.50:9100"), filled
    // on first use.
    const std::map<std::string, Kept>& transportCache() const;
    // The exchanges running now, and those waiting for their device's turn, across the relay.
    std::size_t exchangesRunning() const;
    std::size_t exchangesWaiting() const;

    // Per device: the most exchanges that may wait for its turn, and the most document bytes that
    // their jobs may hold: a few dozen tickets queued for a printer.
    std::size_t maxWaitingPerDevice = 64;
    std::size_t maxWaitingBytesPerDevice = std::size_t(32) << 20;
    // The most exchanges running at once across the relay, whatever is set here at most so many that
    // their connections hold a quarter of the process's limit of open files (128 under the usual
    // limit of 1,024).
    std::size_t maxRunningExchanges = 256;
    // The most document bytes that the jobs in the relay, running or waiting, may hold at once.
    std::size_t maxHeldBytes = std::size_t(256) << 20;
    // The most transports kept: far more than the printers of a shop.
    std::size_t maxKeptTransports = 512;
    // The longest an exchange waits, from its arrival, for the look-ups of other printers' names
    // that may lead to its device (one under a name not looked up yet in the run may lead to any):
    // longer than a name on the local network takes to answer.
    std::chrono::milliseconds otherNamesGrace{250};
    // How long the look-up of a printer's name may take for its own exchanges; none: as long as the
    // system's resolver takes with its retries.
    std::optional<std::chrono::milliseconds> nameLookupLimit;

    struct State;

  private:
    std::shared_ptr<State> _state;
};

}  // namespace km
