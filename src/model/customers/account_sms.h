#pragma once

#include <optional>
#include <string>

#include <boost/json/fwd.hpp>

#include "foundation/json_fwd.h"

namespace km {

// The account of the SMS service. The password is the shop's credential: carried, never logged.
struct AccountSMS {
    std::optional<std::string> username;
    std::optional<std::string> password;
    bool isActive = false;

    static AccountSMS fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    friend bool operator==(const AccountSMS&, const AccountSMS&) = default;
};

}  // namespace km
