#pragma once

#include <optional>
#include <string>

#include <boost/json/fwd.hpp>

#include "foundation/json_fwd.h"

namespace km {

// An account through which the family's services send notifications. The password and the API
// key are credentials: held in memory, never logged.
struct NotificationChannel {
    std::optional<std::string> type;
    std::optional<std::string> username;
    std::optional<std::string> password;
    std::optional<std::string> apiKey;
    std::optional<std::string> serverAddress;
    std::optional<std::string> senderName;
    std::optional<std::string> replyTo;

    static NotificationChannel fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    friend bool operator==(const NotificationChannel&, const NotificationChannel&) = default;
};

}  // namespace km
