#pragma once

#include <optional>
#include <string>

#include <boost/json/value.hpp>

#include "foundation/date_time.h"

namespace km {

// The envelope of every message the server pushes inside "notify", and of its discovery
// announcement: a command, its payload and the time it was made.
struct JRPCMessage {
    std::string f = "n";            // not interpreted here
    std::string c;                  // the command; required
    boost::json::value m;           // the payload, any JSON value
    std::optional<std::string> cl;  // not interpreted here
    std::optional<std::string> e;   // not interpreted here
    DateTime ct;                    // creation time; required

    // A message made now (UTC).
    static JRPCMessage create(std::string command, boost::json::value payload = nullptr);

    // Fails on a missing "c" or "ct" and on a "ct" that is not an ISO-8601 time.
    static JRPCMessage fromJson(const boost::json::value& v);
    boost::json::value toJson() const;

    bool isServerAnnounce() const { return c == "announceServer"; }
};

}  // namespace km
