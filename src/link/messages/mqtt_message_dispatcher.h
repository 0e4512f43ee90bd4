#pragma once

namespace km {

struct CorvaneMqttMessage;

// A handler for the broker messages of one topic. This application registers none.
class MqttMessageDispatcher {
  public:
    virtual ~MqttMessageDispatcher() = default;
    virtual void dispatch(const CorvaneMqttMessage& message) = 0;
};

}  // namespace km
