#pragma once

#include <string>

#include <boost/json/fwd.hpp>

namespace km {

// The progress of a print job that the server reports with "printProgressNotification".
struct JRPCPrintProgressNotificationMessage {
    bool e = false;
    std::string m;  // required
    bool f = false;

    static JRPCPrintProgressNotificationMessage fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
};

}  // namespace km
