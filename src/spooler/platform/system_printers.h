#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <QByteArray>

#include <qcoro/qcorotask.h>

#include "spooler/platform/async_lock.h"

namespace km {

// The printers installed in the operating system, reached by name. A Windows build serves this
// with the Windows print API; here it is CUPS.
class SystemPrinters {
  public:
    virtual ~SystemPrinters() = default;

    // Submits the bytes unchanged as one raw job to the printer with that name. The answer starts
    // with "OK" when the job was accepted; otherwise it says why not (none when there is nothing
    // to say). The name only ever reaches the print system's own interface.
    virtual QCoro::Task<std::optional<std::string>> printRaw(std::string printerName, QByteArray data) = 0;

    // The printers of the process: the system's CUPS scheduler unless a test put another in place.
    static SystemPrinters& instance();
    static void setInstanceForTests(std::unique_ptr<SystemPrinters> printers);
};

// Raw jobs through the CUPS interface. Its calls block for at most `timeout` each, so they run on
// worker threads, at most `kMaxWorkers` at a time; the other jobs wait their turn in order of
// arrival. The event loop goes on while the scheduler answers late or never.
class CupsPrinters : public SystemPrinters {
  public:
    CupsPrinters();

    // "host:port" or a socket path of the scheduler; empty for the system's own.
    std::string server;
    std::chrono::milliseconds timeout{10000};
    std::string jobTitle = "kitchen-monitor";
    static constexpr std::size_t kMaxWorkers = 4;

    QCoro::Task<std::optional<std::string>> printRaw(std::string printerName, QByteArray data) override;

    // A name CUPS can give a queue: 1 to 127 bytes, none of them a control character, a blank,
    // "/", "\", "?", "'", "\"", "#" or "@".
    static bool isQueueName(std::string_view name);

  private:
    // A turn of the workers; each job under way holds one until its worker's answer is back on the
    // event loop, also when the job itself has gone by then.
    AsyncLock _workers{kMaxWorkers};
};

}  // namespace km
