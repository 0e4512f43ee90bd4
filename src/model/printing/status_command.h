#pragma once

#include <cstdint>
#include <string>

#include <boost/json/fwd.hpp>

namespace km {

// One status query that a driver asks a transport to send to the device, tagged with what the
// reply answers (1 the device state, 64 device information; ESC/POS also 2 and 4).
struct StatusCommand {
    std::string command;  // the bytes or request text; byte values carried as characters
    std::int64_t referenceId = 0;
    std::int64_t expectedBytes = 1;

    // {"command", "referenceId", "expectedBytes"}; there is no reader.
    boost::json::value toJson() const;
};

}  // namespace km
