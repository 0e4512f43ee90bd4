/*
 * Makes the message envelope and converts it from and to JSON, both ways through one field table.
 * A key added to the struct needs its row there to travel.
 */
#include "jrpc_message.h"

#include "foundation/json_fields.h"

namespace km {

namespace {

const json::Fields<JRPCMessage>& jrpcMessageFields() {
    static const json::Fields<JRPCMessage> f{
        json::field("f", &JRPCMessage::f, json::Text{}),
        json::field("c", &JRPCMessage::c, json::Text{}, json::Required),
        json::field("m", &JRPCMessage::m, json::Raw{}),
        json::field("cl", &JRPCMessage::cl, json::Text{}),
        json::field("e", &JRPCMessage::e, json::Text{}),
        json::field("ct", &JRPCMessage::ct, json::Date{}, json::Required),
    };
    return f;
}

}  // namespace

// Sets the command, payload and time; "f" keeps its default "n", while "cl" and "e" stay without a
// value.
JRPCMessage JRPCMessage::create(std::string command, boost::json::value payload) {
    JRPCMessage message;
    message.c = std::move(command);
    message.m = std::move(payload);
    // The time is a required key, so a message built by hand must set it too.
    message.ct = DateTime::nowUtc();
    return message;
}

JRPCMessage JRPCMessage::fromJson(const boost::json::value& v) {
    return json::readRecord(jrpcMessageFields(), v);
}

boost::json::value JRPCMessage::toJson() const {
    return json::writeRecord(jrpcMessageFields(), *this);
}

}  // namespace km
