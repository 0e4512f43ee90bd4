#pragma once

#include <memory>
#include <optional>
#include <string>

#include <boost/json/fwd.hpp>

#include "api_connectors.h"
#include "foundation/json_fwd.h"
#include "foundation/ordered_map.h"

namespace km {

// One outside service the shop is connected to: its name, credentials, address, working mode and
// free parameters. The API and service keys are credentials: carried, never logged.
struct APIConnectorSpec {
    std::string name;
    std::optional<std::string> apiKey;
    std::optional<std::string> serviceApiKey;
    std::optional<std::string> userName;
    std::optional<std::string> url;
    bool production = false;
    std::optional<StringMap> params;
    // The connector the name selects, set up from the fields above; none for a name no connector
    // has. Not part of the JSON form; copies of the entry share it.
    std::shared_ptr<APIConnectorFeatures> connector;

    // The entry with the connector its name selects, built and set up.
    static APIConnectorSpec create(APIConnectorSpec fields);
    // "name" is required; every value of "params" must be a text. The connector is built as by
    // create().
    static APIConnectorSpec fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
};

// A service robot of the dining room, carried as data.
struct Robot {
    bool active = true;
    std::optional<std::string> connector;
    std::optional<std::string> id;
    std::optional<std::string> name;
    std::optional<std::string> serialNumber;
    std::optional<std::string> softwareVersion;
    std::optional<std::string> location;
    std::string role = "followMe";
    // Any number, cut toward zero.
    std::int64_t lockDuration = 15;

    static Robot fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    friend bool operator==(const Robot&, const Robot&) = default;
};

}  // namespace km
