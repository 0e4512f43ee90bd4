/*
 * Routes a broker message by its topic, compared as exact text with no wildcards; a message whose
 * topic has no dispatcher is dropped silently.
 */
#include "has_mqtt_message_dispatchers.h"

#include "corvane_mqtt_message.h"

namespace km {

MqttMessageDispatcher* HasMqttMessageDispatchers::dispatcherForTopic(const std::string& topic) const {
    const auto it = mqttDispatchers.find(topic);
    return it == mqttDispatchers.end() ? nullptr : it->second.get();
}

void HasMqttMessageDispatchers::handleMqttMessage(const CorvaneMqttMessage& message) const {
    if (MqttMessageDispatcher* dispatcher = dispatcherForTopic(message.topic)) dispatcher->dispatch(message);
}

}  // namespace km
