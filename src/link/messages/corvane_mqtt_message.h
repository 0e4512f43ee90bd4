#pragma once

#include <string>

#include <boost/json/fwd.hpp>

namespace km {

// A message of the server's message broker, relayed with "mqttMessage".
struct CorvaneMqttMessage {
    std::string topic;
    std::string originalTopic;
    std::string action;
    std::string payload;

    // Every key is a required text.
    static CorvaneMqttMessage fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
};

}  // namespace km
