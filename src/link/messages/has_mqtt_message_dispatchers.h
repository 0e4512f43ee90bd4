#pragma once

#include <map>
#include <memory>
#include <string>

#include "mqtt_message_dispatcher.h"

namespace km {

// The broker-message dispatchers of the link client, by topic.
class HasMqttMessageDispatchers {
  public:
    virtual ~HasMqttMessageDispatchers() = default;

    // The dispatcher of the topic, or none.
    MqttMessageDispatcher* dispatcherForTopic(const std::string& topic) const;
    // Hands the message to the dispatcher of its topic, when there is one.
    void handleMqttMessage(const CorvaneMqttMessage& message) const;

    std::map<std::string, std::shared_ptr<MqttMessageDispatcher>> mqttDispatchers;
};

}  // namespace km
