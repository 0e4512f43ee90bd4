#pragma once

#include <memory>
#include <optional>
#include <string>

class QProcess;
class QTemporaryDir;

namespace km::test {

// A CUPS scheduler of the test's own: cupsd on a loopback port with its configuration, spool and
// log folders in a temporary folder. Stopped and removed with the object.
class CupsTestScheduler {
  public:
    CupsTestScheduler();
    ~CupsTestScheduler();
    CupsTestScheduler(const CupsTestScheduler&) = delete;
    CupsTestScheduler& operator=(const CupsTestScheduler&) = delete;

    // Starts it; why not, when it cannot (cupsd or the socket back end missing, no start).
    std::optional<std::string> start();
    // "127.0.0.1:port".
    std::string server() const;
    // Adds an enabled raw queue that sends to the device address; why not, when it fails.
    std::optional<std::string> addRawQueue(const std::string& name, const std::string& deviceUri);
    // The scheduler's error log, for a failing test's message.
    std::string errorLog() const;

  private:
    std::unique_ptr<QTemporaryDir> _dir;
    std::unique_ptr<QProcess> _cupsd;
    int _port = 0;
};

}  // namespace km::test
