/*
 * Converts a broker message from and to JSON through one table of four keys, so that reading and
 * writing cannot drift apart in names or in what is required.
 */
#include "corvane_mqtt_message.h"

#include "foundation/json_fields.h"

namespace km {

namespace {

using M = CorvaneMqttMessage;

const json::Fields<M>& mqttMessageFields() {
    // Built on the first call, then shared by later ones.
    static const json::Fields<M> f{
        json::field("topic", &M::topic, json::Text{}, json::Required),
        json::field("originalTopic", &M::originalTopic, json::Text{}, json::Required),
        json::field("action", &M::action, json::Text{}, json::Required),
        json::field("payload", &M::payload, json::Text{}, json::Required),
    };
    return f;
}

}  // namespace

M M::fromJson(const boost::json::value& v) {
    return json::readRecord(mqttMessageFields(), v);
}

boost::json::value M::toJson() const {
    return json::writeRecord(mqttMessageFields(), *this);
}

}  // namespace km
