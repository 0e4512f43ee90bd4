/*
 * Pins the JSON form in which the link messages travel, and the choice of dispatcher for an MQTT
 * message. Most tests parse a text, read it into a message type and write it back, then compare
 * whole strings, so key order, nulls and number format all count. Unreadable input is checked by
 * its error text, which starts with the key at fault. The dispatcher test needs no JSON: it sends
 * one message three times and changes the registration and the topic in between.
 */
#include <gtest/gtest.h>

#include "support/json_test_helpers.h"
#include "support/record_property.h"

#include "foundation/json.h"
#include "link/messages/corvane_mqtt_message.h"
#include "link/messages/has_mqtt_message_dispatchers.h"
#include "link/messages/jrpc_message.h"
#include "link/messages/jrpc_print_progress_notification_message.h"
#include "link/messages/sync_progress.h"

namespace json = km::json;
using km::JRPCMessage;
using km::SyncProgress;
using km::SyncProgressState;

namespace {

// The result equals the input only when the text already has the writer's form: each key present,
// in order, with nulls written out. Shorter inputs come back longer.
template <class R>
std::string roundTrip(const char* text) {
    return json::serialize(R::fromJson(json::parse(text)).toJson());
}

// Parsing runs inside the callable too, so the samples must be well-formed JSON for the error to
// come from R's reader.
template <class R>
std::string errorOf(const char* text) {
    return km::test::jsonErrorOf([&] { R::fromJson(json::parse(text)); });
}

}  // namespace

TEST(JRPCMessage, RoundTripKeepsWriterOrder) {
    // Besides the key order this holds the numbers inside "m": 1 has to stay an integer and 2.5 a
    // fraction.
    const char* text =
        R"({"f":"s","c":"kitchenOrderReceived","m":{"id":"k1","rows":[1,2.5]},"cl":"client","e":"err",)"
        R"("ct":"2024-03-05T18:30:01.250Z"})";
    EXPECT_EQ(roundTrip<JRPCMessage>(text), text);
}

TEST(JRPCMessage, OptionalKeysTakeTheirDefaults) {
    // A missing "f" and an explicit null must read alike, so the same checks run on both texts.
    for (const char* f : {"", R"("f":null,)"}) {
        const std::string text =
            std::string("{") + f + R"("c":"announceServer","ct":"2024-03-05T18:30:01Z"})";
        const JRPCMessage m = JRPCMessage::fromJson(json::parse(text));
        EXPECT_EQ(m.f, "n") << text;
        EXPECT_TRUE(m.isServerAnnounce());
        // The writer leaves no key out: absent ones are written as null, and a time given in whole
        // seconds gains ".000".
        EXPECT_EQ(
            json::serialize(m.toJson()),
            R"({"f":"n","c":"announceServer","m":null,"cl":null,"e":null,"ct":"2024-03-05T18:30:01.000Z"})");
    }
    // The counter-case: without it a check that answers true to any command would pass.
    EXPECT_FALSE(JRPCMessage::create("serverReady").isServerAnnounce());
}

TEST(JRPCMessage, MadeInCodeCarriesTheTimeNowInUtc) {
    // Taken before the message is made, so that it is a lower bound for the message's own time.
    const km::DateTime before = km::DateTime::nowUtc();
    const JRPCMessage m = JRPCMessage::create("ping", boost::json::object{{"c", 1}});
    EXPECT_GE(m.ct, before);
    EXPECT_TRUE(m.ct.isUtc());
    // Holds only if the time made in code is no finer than what the written text carries; lost
    // digits would make the two differ.
    EXPECT_EQ(JRPCMessage::fromJson(m.toJson()).ct, m.ct);
}

TEST(JRPCMessage, RequiredKeysAndWrongTypesFailByKeyPath) {
    struct Case {
        const char* text;
        const char* message;
    };
    // Each text breaks one thing only, so the expected error does not depend on the order in which
    // the keys are read. The list in the last case fails before any key is looked at, hence no key
    // in front of its message.
    const Case cases[] = {
        {R"({"c":"kitchenOrderReceived","m":{}})", "ct: required key missing"},
        {R"({"ct":"2024-03-05T18:30:01Z"})", "c: required key missing"},
        {R"({"c":"x","ct":"tomorrow"})", "ct: expected ISO-8601 date"},
        {R"({"c":3,"ct":"2024-03-05T18:30:01Z"})", "c: expected text, got number"},
        {R"({"f":true,"c":"x","ct":"2024-03-05T18:30:01Z"})", "f: expected text, got boolean"},
        {"[]", "expected object, got list"},
    };
    for (const auto& c : cases) EXPECT_EQ(errorOf<JRPCMessage>(c.text), c.message) << c.text;
}

TEST(PrintProgress, ReadsWritesAndRequiresItsText) {
    const char* text = R"({"e":true,"m":"Stampa in corso","f":true})";
    EXPECT_EQ(roundTrip<km::JRPCPrintProgressNotificationMessage>(text), text);
    // The two flags are optional: "e" as null and "f" left out both become false, and both are
    // written.
    EXPECT_EQ(roundTrip<km::JRPCPrintProgressNotificationMessage>(R"({"m":"x","e":null})"),
              R"({"e":false,"m":"x","f":false})");
    EXPECT_EQ(errorOf<km::JRPCPrintProgressNotificationMessage>(R"({"e":true})"), "m: required key missing");
}

TEST(SyncProgress, StatesTravelByTheirNames) {
    const std::pair<SyncProgressState, const char*> states[] = {
        {SyncProgressState::convertOldDataBeforeDbUpgrade, "convertOldDataBeforeDbUpgrade"},
        {SyncProgressState::uploadingOldData, "uploadingOldData"},
        {SyncProgressState::initDevice, "initDevice"},
        {SyncProgressState::askZipFromServer, "askZipFromServer"},
        {SyncProgressState::downloadingTar, "downloadingTar"},
        {SyncProgressState::downloadingRetry, "downloadingRetry"},
        {SyncProgressState::retry, "retry"},
        {SyncProgressState::failed, "failed"},
        {SyncProgressState::failedGracefully, "failedGracefully"},
        {SyncProgressState::firstSyncAwaitingUserDecision, "firstSyncAwaitingUserDecision"},
        {SyncProgressState::done, "done"},
    };
    for (const auto& [state, name] : states) {
        // The pieces join to, for example, {"s":"retry"}: the bare name travels, while
        // syncProgressStateText puts the type's name in front of it.
        const std::string text = std::string(R"({"s":")") + name + R"("})";
        EXPECT_EQ(SyncProgress::fromJson(json::parse(text)).s, state) << name;
        EXPECT_EQ(km::syncProgressStateText(state), std::string("SyncProgressState.") + name);
    }
}

TEST(SyncProgress, NumbersAreCutToIntegers) {
    // 12.7 becomes 12, not 13: the fraction is dropped, not rounded.
    EXPECT_EQ(roundTrip<SyncProgress>(R"({"s":"downloadingTar","p":12.7,"t":100,"sp":"1/3","o":"tar"})"),
              R"({"s":"downloadingTar","p":12,"t":100,"sp":"1/3","o":"tar"})");
    EXPECT_EQ(roundTrip<SyncProgress>(R"({"s":"done"})"),
              R"({"s":"done","p":null,"t":null,"sp":null,"o":null})");
}

TEST(SyncProgress, UnknownOrMissingStateFails) {
    EXPECT_EQ(errorOf<SyncProgress>(R"({"p":1})"), "s: required key missing");
    // Names are case-sensitive, so "Done" is not "done". The first 27 characters end just after
    // "expected ", which leaves the list of accepted names that follows out of the comparison.
    EXPECT_EQ(errorOf<SyncProgress>(R"({"s":"Done"})").substr(0, 27), "s: unknown value, expected ");
    EXPECT_EQ(errorOf<SyncProgress>(R"({"s":"done","p":"1"})"), "p: expected number, got text");
}

TEST(CorvaneMqttMessage, EveryKeyIsARequiredText) {
    const char* text = R"({"topic":"shop/1/orders","originalTopic":"orders","action":"add","payload":"{}"})";
    EXPECT_EQ(roundTrip<km::CorvaneMqttMessage>(text), text);
    for (const char* key : {"topic", "originalTopic", "action", "payload"}) {
        // Parsed afresh on each turn, so that exactly one key is missing each time.
        boost::json::object o = json::parse(text).as_object();
        o.erase(key);
        EXPECT_EQ(km::test::jsonErrorOf([&] { km::CorvaneMqttMessage::fromJson(o); }),
                  std::string(key) + ": required key missing");
    }
}

TEST(HasMqttMessageDispatchers, HandsAMessageToItsTopicOnly) {
    struct Recorder : km::MqttMessageDispatcher {
        std::vector<std::string> actions;
        void dispatch(const km::CorvaneMqttMessage& m) override { actions.push_back(m.action); }
    };
    km::HasMqttMessageDispatchers holder;
    auto recorder = std::make_shared<Recorder>();
    km::CorvaneMqttMessage message{"orders", "orders", "add", "{}"};
    holder.handleMqttMessage(message);  // nothing registered: the message ends here
    holder.mqttDispatchers["orders"] = recorder;
    // The lookup gives a plain pointer to the registered object, and null for a topic without one.
    EXPECT_EQ(holder.dispatcherForTopic("orders"), recorder.get());
    EXPECT_EQ(holder.dispatcherForTopic("tables"), nullptr);
    holder.handleMqttMessage(message);
    // Only the topic changes; originalTopic is still "orders", so a lookup by the wrong field
    // would record a second action.
    message.topic = "tables";
    holder.handleMqttMessage(message);
    // Of the three sends only the middle one found a dispatcher.
    EXPECT_EQ(recorder->actions, std::vector<std::string>{"add"});
}

// The samples are in the writer's form already, with every key filled and "p" a whole number, so
// writing what was read gives the same text.
KM_RECORD_PROPERTY(km::JRPCMessage,
                   R"({"f":"s","c":"kitchenOrderReceived","m":{"id":"k1","rows":[1,2.5]},"cl":"client",)"
                   R"("e":"err","ct":"2024-03-05T18:30:01.250Z"})");
KM_RECORD_PROPERTY(km::JRPCPrintProgressNotificationMessage, R"({"e":true,"m":"Stampa in corso","f":true})");
KM_RECORD_PROPERTY(km::SyncProgress, R"({"s":"downloadingTar","p":12,"t":100,"sp":"1/3","o":"tar"})");
KM_RECORD_PROPERTY(km::CorvaneMqttMessage,
                   R"({"topic":"shop/1/orders","originalTopic":"orders","action":"add","payload":"{}"})");
