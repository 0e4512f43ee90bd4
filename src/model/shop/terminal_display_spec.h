#pragma once

#include <optional>
#include <string>

#include <boost/json/fwd.hpp>

#include "foundation/json_fwd.h"

namespace km {

// The customer display attached to a terminal; carried for the family's tills.
struct TerminalDisplaySpec {
    std::string type{};    // required
    std::string device{};  // required
    std::string baudRate = "9600";
    std::optional<std::string> mediaUrl{};

    static TerminalDisplaySpec fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    TerminalDisplaySpec copy() const { return *this; }
    friend bool operator==(const TerminalDisplaySpec&, const TerminalDisplaySpec&) = default;
};

}  // namespace km
