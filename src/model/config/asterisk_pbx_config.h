#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <boost/json/fwd.hpp>

#include "foundation/json_fwd.h"

namespace km {

// The connection to an Asterisk telephone exchange. The password is a credential: held in memory,
// never logged.
struct AsteriskPBXConfig {
    bool enabled = false;
    std::optional<std::string> host;
    std::optional<std::string> username;
    std::optional<std::string> password;
    // A JSON integer only: a fraction, an exponent or a text fails the read.
    std::optional<std::int64_t> port;

    static AsteriskPBXConfig fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    friend bool operator==(const AsteriskPBXConfig&, const AsteriskPBXConfig&) = default;
};

}  // namespace km
