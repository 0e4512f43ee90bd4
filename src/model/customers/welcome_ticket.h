#pragma once

#include <optional>
#include <string>

#include <boost/json/fwd.hpp>

#include "foundation/json_fwd.h"

namespace km {

// The welcome ticket printed for new guests.
struct WelcomeTicket {
    bool active = false;
    std::optional<std::string> text;
    std::optional<std::string> printer;  // a printer name
    bool excludeOnBar = false;

    static WelcomeTicket fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    friend bool operator==(const WelcomeTicket&, const WelcomeTicket&) = default;
};

}  // namespace km
