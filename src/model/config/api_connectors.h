#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/ordered_map.h"

namespace km {

// What every connector receives at set-up from its connector entry. The API key is a credential.
struct APIConnectorBaseParams {
    std::optional<std::string> apiKey;
    std::optional<std::string> userName;
    std::optional<std::string> url;
};

// An HTTP client as a connector makes it at set-up: its base address, time-outs and the headers
// sent with every request. Header values may be credentials and are never logged.
struct ConnectorHttpClient {
    std::string baseAddress;
    std::chrono::milliseconds connectTimeout{0};
    std::chrono::milliseconds receiveTimeout{0};
    StringMap defaultHeaders;
};

// The base of the connectors to outside services. This system builds and sets them up; what they
// do afterwards belongs to the family's other services. Set-up never fails.
class APIConnectorFeatures {
  public:
    virtual ~APIConnectorFeatures() = default;
    virtual void setup(const APIConnectorBaseParams& base, const std::optional<StringMap>& params,
                       bool production);
};

// The connector that an entry's name selects, compared exactly; none for a name no connector has.
std::shared_ptr<APIConnectorFeatures> makeApiConnector(std::string_view name);

// Stock: the outside stock service ("tasto.io").
class TastoIOConnector final : public APIConnectorFeatures {
  public:
    TastoIOConnector();
    void setup(const APIConnectorBaseParams& base, const std::optional<StringMap>& params,
               bool production) override;
    const std::optional<std::string>& apiKey() const { return _apiKey; }
    bool production() const { return _production; }

  private:
    std::optional<std::string> _apiKey;
    bool _production = false;
};

// Stock: the direct interface of the Tomato AI service.
class TomatoDirectConnector final : public APIConnectorFeatures {
  public:
    // The service's https base address: the environment variable KM_TOMATO_DIRECT_URL when it names
    // an https address, else a neutral placeholder. The API key goes to no other address.
    static std::string serviceAddress();

    void setup(const APIConnectorBaseParams& base, const std::optional<StringMap>& params,
               bool production) override;
    const std::optional<std::string>& apiKey() const { return _apiKey; }
    // A copy of the entry's parameters, empty until set-up; the connector may change it.
    StringMap& params() { return _params; }
    const StringMap& params() const { return _params; }
    const std::optional<ConnectorHttpClient>& httpClient() const { return _httpClient; }
    // The parameter "pushDelayMinutes" as a decimal integer, 5 when absent or not one.
    std::int64_t pushDelayMinutes() const;
    // The parameter "deviceNameStrategy", "shopCode" when absent.
    std::string deviceNameStrategy() const;

  private:
    std::optional<std::string> _apiKey;
    StringMap _params;
    std::optional<ConnectorHttpClient> _httpClient;
};

// Reservations: keeps its parameters and its synchronisation period.
class PlateformConnector final : public APIConnectorFeatures {
  public:
    void setup(const APIConnectorBaseParams& base, const std::optional<StringMap>& params,
               bool production) override;
    const std::optional<StringMap>& params() const { return _params; }
    // The parameter "syncFrequencySeconds" as a decimal integer; none when absent or not one.
    std::optional<std::int64_t> syncFrequencySeconds() const { return _syncFrequencySeconds; }

  private:
    std::optional<StringMap> _params;
    std::optional<std::int64_t> _syncFrequencySeconds;
};

// Hotels: keeps its parameters.
class XenusHotelConnector final : public APIConnectorFeatures {
  public:
    void setup(const APIConnectorBaseParams& base, const std::optional<StringMap>& params,
               bool production) override;
    const std::optional<StringMap>& params() const { return _params; }

  private:
    std::optional<StringMap> _params;
};

// The connectors whose set-up keeps nothing here.
class QelMenuConnector final : public APIConnectorFeatures {};
class QelMenuWebConnector final : public APIConnectorFeatures {};
class TomatoAIConnector final : public APIConnectorFeatures {};
class ZestoConnector final : public APIConnectorFeatures {};
class XenionHotelConnector final : public APIConnectorFeatures {};
class ScidooHotelConnector final : public APIConnectorFeatures {};
class DeliverectConnector final : public APIConnectorFeatures {};
class KeenonRobotConnector final : public APIConnectorFeatures {};
class CoopertoConnector final : public APIConnectorFeatures {};

}  // namespace km
