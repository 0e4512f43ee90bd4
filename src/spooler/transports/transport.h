#pragma once

#include <chrono>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "model/printing/print_job.h"
#include "model/printing/printer_status.h"
#include "spooler/platform/async_lock.h"
#include "spooler/platform/device_endpoint.h"

namespace km {

class Driver;

// The path from this terminal to one printing device: it delivers finished jobs and, where the
// device can be asked, reads its status through the printer's driver. Failures of the device or
// the network come back as results (false, or a status with code 2); an error thrown from a call
// counts as not delivered.
class Transport {
  public:
    virtual ~Transport();
    Transport(const Transport&) = delete;
    Transport& operator=(const Transport&) = delete;

    // Sends the job's document payload to the device: true when the device took it, false when
    // the job must be tried again later.
    virtual QCoro::Task<bool> deliver(PrintJob job) = 0;
    // The device's status through the driver's status commands; none when there is none to give.
    // The driver must outlive the call. This default asks nothing and answers online ({1}).
    virtual QCoro::Task<std::optional<PrinterStatus>> getDeviceStatus(Driver& driver);

    // The lock to hold while talking to the device: the one shared by every transport with the
    // same device key, else the transport's own.
    AsyncLock lock() const;
    // The device endpoint when one was given, else none by default: the transport then has a lock
    // of its own.
    virtual std::optional<std::string> deviceKey() const;
    // The endpoint that the printer's host and port reach (DeviceEndpoint::canonical), as whoever
    // makes the transport looked it up, before its first use: it is the transport's device key, so
    // that the transports of one printer share its lock whatever its address text.
    void setDeviceEndpoint(std::string endpoint) { _deviceEndpoint = std::move(endpoint); }
    const std::optional<std::string>& deviceEndpoint() const { return _deviceEndpoint; }
    // Where the printer's host was found for the exchanges about to run, by whoever looked it up
    // once for them (the relay, for each exchange, under the device's turn): the connections go to
    // its address, while the host still goes wherever the protocol carries it, and a fiscal
    // printer's journal knows the printer under its texts. None: the connections go to the host as
    // written, which they look up themselves.
    void setReach(std::optional<DeviceEndpoint::Reach> reach) { _reach = std::move(reach); }
    const std::optional<DeviceEndpoint::Reach>& reach() const { return _reach; }
    // The numeric address a connection goes to, or empty for the host as written.
    std::string reachAddress() const { return _reach ? _reach->address : std::string(); }

    // A random identifier for the log lines.
    const std::string& uuid() const { return _uuid; }

  protected:
    Transport();

  private:
    AsyncLock _ownLock;
    std::string _uuid;
    std::optional<std::string> _deviceEndpoint;
    std::optional<DeviceEndpoint::Reach> _reach;
};

// The configuration's time-outs for talking to printers, read at each use.
namespace PrintTimeouts {
// "printConnectionTimeout": to open a connection to a printer.
std::chrono::milliseconds connect();
// "printBillWaitTimeout": for a printer's answer.
std::chrono::milliseconds answer();
}  // namespace PrintTimeouts

// A fresh status holding the one code.
PrinterStatus statusWithCode(std::int64_t code);

}  // namespace km
