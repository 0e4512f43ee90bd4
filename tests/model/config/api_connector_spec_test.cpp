/*
 * Checks how a connector entry of the configuration becomes a live connector, and how entries and
 * robots are read and written. Reading an entry picks a connector class by the exact name and
 * hands it the entry's settings; an unknown name leaves the entry without a connector but still
 * readable. The tests then look at the connector through its concrete type. Log output is captured
 * to check that setup is reported and that keys don't appear in it.
 */
#include "model/config/api_connector_spec.h"

#include <gtest/gtest.h>

#include "support/log_capture.h"
#include "support/record_property.h"
#include "support/record_test_helpers.h"

#include "foundation/json.h"
#include "foundation/logger.h"

namespace json = km::json;
using km::APIConnectorSpec;
using km::StringMap;

using km::test::logOf;

using km::test::readAs;

namespace {

// Gives null both when the entry has no connector and when it holds one of another type. The
// pointer is borrowed from the entry, so with a temporary entry it can be used only until the end
// of the full expression.
template <class C>
const C* connectorOf(const APIConnectorSpec& entry) {
    return dynamic_cast<const C*>(entry.connector.get());
}

// Holds all seven keys in the order they are written, so it can serve as both input and expected
// output.
constexpr const char* kRichConnector =
    R"({"name":"Tomato AI Direct","apiKey":"k-123","serviceApiKey":"s-456","userName":"shop1",)"
    R"("url":"https://example.com/api","production":true,"params":{"pushDelayMinutes":"12",)"
    R"("deviceNameStrategy":"serial"}})";
constexpr const char* kRichRobot =
    R"({"active":false,"connector":"Keenon Robot","id":"rb1","name":"Robby","serialNumber":"SN1",)"
    R"("softwareVersion":"2.1","location":"Sala","role":"delivery","lockDuration":30})";

}  // namespace

TEST(APIConnectorSpec, RoundTripAndDefaults) {
    EXPECT_EQ(json::serialize(readAs<APIConnectorSpec>(kRichConnector).toJson()), kRichConnector);
    EXPECT_EQ(
        json::serialize(readAs<APIConnectorSpec>(R"({"name":"Zesto"})").toJson()),
        R"({"name":"Zesto","apiKey":null,"serviceApiKey":null,"userName":null,"url":null,"production":false,)"
        R"("params":null})");
}

// "Tomato AI" and "Tomato AI Direct", like "Qel Menu" and "Qel Menu Web", share a beginning, so
// matching by prefix would pick the wrong class.
TEST(APIConnectorSpec, NameSelectsTheConnectorExactly) {
    EXPECT_NE(connectorOf<km::TastoIOConnector>(readAs<APIConnectorSpec>(R"({"name":"tasto.io"})")), nullptr);
    EXPECT_NE(connectorOf<km::QelMenuWebConnector>(readAs<APIConnectorSpec>(R"({"name":"Qel Menu Web"})")),
              nullptr);
    EXPECT_NE(connectorOf<km::QelMenuConnector>(readAs<APIConnectorSpec>(R"({"name":"Qel Menu"})")), nullptr);
    EXPECT_NE(connectorOf<km::TomatoAIConnector>(readAs<APIConnectorSpec>(R"({"name":"Tomato AI"})")),
              nullptr);
    EXPECT_NE(connectorOf<km::XenusHotelConnector>(readAs<APIConnectorSpec>(R"({"name":"Xenus"})")), nullptr);
    EXPECT_NE(connectorOf<km::CoopertoConnector>(readAs<APIConnectorSpec>(R"({"name":"Cooperto"})")),
              nullptr);
    for (const char* text : {R"({"name":"tomato ai direct"})", R"({"name":"Unknown"})", R"({"name":""})"}) {
        // Wrong case, an unknown name and an empty one are no read errors: the connector is null
        // and all seven keys are still written.
        const APIConnectorSpec entry = readAs<APIConnectorSpec>(text);
        EXPECT_EQ(entry.connector, nullptr) << text;
        EXPECT_EQ(entry.toJson().as_object().size(), 7u);
    }
}

TEST(APIConnectorSpec, TomatoDirectSetUp) {
    const APIConnectorSpec entry = readAs<APIConnectorSpec>(R"({"name":"Tomato AI Direct"})");
    // The pointer is read many times below, so the entry is kept in a named variable to outlive
    // it.
    const auto* plain = connectorOf<km::TomatoDirectConnector>(entry);
    ASSERT_NE(plain, nullptr);
    // With no params at all the delay is 5 minutes and the strategy "shopCode".
    EXPECT_EQ(plain->pushDelayMinutes(), 5);
    EXPECT_EQ(plain->deviceNameStrategy(), "shopCode");
    ASSERT_TRUE(plain->httpClient().has_value());
    // A missing apiKey doesn't remove the header from the client.
    EXPECT_EQ(plain->httpClient()->defaultHeaders, (StringMap{{"X-Api-Key", ""}}));
    EXPECT_EQ(plain->httpClient()->connectTimeout, std::chrono::seconds(10));
    EXPECT_EQ(plain->httpClient()->receiveTimeout, std::chrono::seconds(20));
    EXPECT_TRUE(plain->httpClient()->baseAddress.starts_with("https://"));

    // The delay arrives as text and must be a whole number in full: "12" gives 12, but "1.5" falls
    // back to 5 instead of being cut to 1, as a JSON number would be for an integer field.
    const std::pair<const char*, std::int64_t> delays[] = {
        {R"({"name":"Tomato AI Direct","params":{"pushDelayMinutes":"abc"}})", 5},
        {R"({"name":"Tomato AI Direct","params":{"pushDelayMinutes":"12"}})", 12},
        {R"({"name":"Tomato AI Direct","params":{"pushDelayMinutes":"1.5"}})", 5},
    };
    for (const auto& [text, delay] : delays)
        EXPECT_EQ(connectorOf<km::TomatoDirectConnector>(readAs<APIConnectorSpec>(text))->pushDelayMinutes(),
                  delay)
            << text;

    // The entry is read inside the captured call, so whatever is logged while the connector is set
    // up ends up in the text.
    std::string log = logOf([] {
        const auto entry = readAs<APIConnectorSpec>(kRichConnector);
        EXPECT_EQ(connectorOf<km::TomatoDirectConnector>(entry)->httpClient()->defaultHeaders,
                  (StringMap{{"X-Api-Key", "k-123"}}));
    });
    EXPECT_NE(log.find("Tomato Direct - setup complete (production=true, pushDelayMinutes=12, "
                       "deviceNameStrategy=serial)"),
              std::string::npos)
        << log;
    // The key is used in the request header, as checked above, yet neither it nor the service key
    // may reach the log.
    EXPECT_EQ(log.find("k-123"), std::string::npos);
    EXPECT_EQ(log.find("s-456"), std::string::npos);
}

TEST(APIConnectorSpec, OtherSetUps) {
    std::string log = logOf([] {
        const auto entry =
            readAs<APIConnectorSpec>(R"({"name":"tasto.io","apiKey":"secret-key","production":false})");
        const auto* tasto = connectorOf<km::TastoIOConnector>(entry);
        // A failed ASSERT leaves only this lambda, not the test; the checks on the log still run.
        ASSERT_NE(tasto, nullptr);
        EXPECT_EQ(tasto->apiKey(), "secret-key");
        EXPECT_FALSE(tasto->production());
    });
    EXPECT_NE(log.find("TastoIO connector constructed"), std::string::npos) << log;
    EXPECT_NE(log.find("TastoIO connector working mode: test"), std::string::npos) << log;
    EXPECT_EQ(log.find("secret-key"), std::string::npos);

    // Unlike the push delay, this period has no default: an unreadable text and a missing params
    // object both give an empty optional.
    const std::pair<const char*, std::optional<std::int64_t>> periods[] = {
        {R"({"name":"Plateform","params":{"syncFrequencySeconds":"abc"}})", std::nullopt},
        {R"({"name":"Plateform","params":{"syncFrequencySeconds":"300"}})", 300},
        {R"({"name":"Plateform"})", std::nullopt},
    };
    for (const auto& [text, period] : periods)
        EXPECT_EQ(connectorOf<km::PlateformConnector>(readAs<APIConnectorSpec>(text))->syncFrequencySeconds(),
                  period)
            << text;
    EXPECT_EQ(connectorOf<km::XenusHotelConnector>(
                  readAs<APIConnectorSpec>(R"({"name":"Xenus","params":{"hotel":"7"}})"))
                  ->params(),
              (StringMap{{"hotel", "7"}}));
}

TEST(APIConnectorSpec, ReadFailuresByKeyPath) {
    // A null name counts as missing. Values inside params must be texts, so the number 1 under "a"
    // fails with the path params.a.
    const std::pair<const char*, const char*> cases[] = {
        {"{}", "name: required key missing"},
        {R"({"name":null})", "name: required key missing"},
        {R"({"name":"Zesto","params":{"a":1}})", "params.a: expected text, got number"},
        {R"({"name":"Zesto","apiKey":123})", "apiKey: expected text, got number"},
        {R"({"name":"Zesto","production":"yes"})", "production: expected boolean, got text"},
    };
    km::test::expectReadErrors<APIConnectorSpec>(cases);
}

TEST(Robot, DefaultsAndRoundTrip) {
    // An empty object is a valid robot: it is active, follows the role "followMe" and has a lock
    // duration of 15, with the other keys null.
    EXPECT_EQ(
        json::serialize(km::Robot::fromJson(json::parse("{}")).toJson()),
        R"({"active":true,"connector":null,"id":null,"name":null,"serialNumber":null,"softwareVersion":null,)"
        R"("location":null,"role":"followMe","lockDuration":15})");
    EXPECT_EQ(json::serialize(km::Robot::fromJson(json::parse(kRichRobot)).toJson()), kRichRobot);
    // Whole-number fields cut a fraction, so 7.9 is read as 7.
    EXPECT_EQ(km::Robot::fromJson(json::parse(R"({"lockDuration":7.9})")).lockDuration, 7);
}

KM_RECORD_PROPERTY(km::APIConnectorSpec, kRichConnector);
KM_RECORD_PROPERTY(km::Robot, kRichRobot);
