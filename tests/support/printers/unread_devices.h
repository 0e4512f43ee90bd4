#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <sys/types.h>

namespace km::test {

// Many printers that take a connection and never read it, each on a port of its own at 127.0.0.1,
// held by a process of their own: the system completes each connection there (a few at a time per
// printer) while the process never accepts one, so the printers take none of this process's open
// files, however many they are. When the object goes the process ends and closes its ports: the
// connections they hold are reset, and whatever waits on them ends.
class UnreadDevices {
  public:
    explicit UnreadDevices(std::size_t count);
    ~UnreadDevices();
    UnreadDevices(const UnreadDevices&) = delete;
    UnreadDevices& operator=(const UnreadDevices&) = delete;

    // The printers' ports, one per printer; fewer than asked when they could not all be opened.
    const std::vector<std::uint16_t>& ports() const { return _ports; }

  private:
    std::vector<std::uint16_t> _ports;
    pid_t _process = -1;
    // Closed to end the process.
    int _keepAlive = -1;
};

}  // namespace km::test
