/*
 * Makes the connector objects for outside services and hands them their settings.
 * makeApiConnector() finds a name in a fixed table and calls the factory beside it; the caller
 * then runs setup() on the result. Classes that override setup() copy what they need, so they do
 * not depend on the entry afterwards. Each override replaces everything it kept from an earlier
 * call, so setup() can be repeated.
 */
#include "api_connectors.h"

#include <cstdlib>

#include "foundation/logger.h"
#include "model/catalogue/decimal_integer.h"

namespace km {

namespace {

using Factory = std::shared_ptr<APIConnectorFeatures> (*)();

// Gives every connector class a factory of the same signature, so the table can hold plain
// function pointers.
template <class C>
std::shared_ptr<APIConnectorFeatures> make() {
    return std::make_shared<C>();
}

struct ConnectorName {
    std::string_view name;
    Factory factory;
};

// Names are compared whole, with case and spaces, so "Qel Menu" does not select "Qel Menu Web". A
// new connector class can be selected only once it has a row here.
constexpr ConnectorName kConnectors[] = {
    {"tasto.io", &make<TastoIOConnector>},
    {"Qel Menu", &make<QelMenuConnector>},
    {"Qel Menu Web", &make<QelMenuWebConnector>},
    {"Tomato AI", &make<TomatoAIConnector>},
    {"Tomato AI Direct", &make<TomatoDirectConnector>},
    {"Zesto", &make<ZestoConnector>},
    {"Xenus", &make<XenusHotelConnector>},
    {"Xenion", &make<XenionHotelConnector>},
    {"Scidoo", &make<ScidooHotelConnector>},
    {"Deliverect", &make<DeliverectConnector>},
    {"Keenon Robot", &make<KeenonRobotConnector>},
    {"Plateform", &make<PlateformConnector>},
    {"Cooperto", &make<CoopertoConnector>},
};

constexpr const char* kTomatoDirectPlaceholder = "https://tomato-direct.example.com";

}  // namespace

void APIConnectorFeatures::setup(const APIConnectorBaseParams&, const std::optional<StringMap>&, bool) {}

std::shared_ptr<APIConnectorFeatures> makeApiConnector(std::string_view name) {
    for (const auto& c : kConnectors)
        if (c.name == name) return c.factory();
    return nullptr;
}

TastoIOConnector::TastoIOConnector() {
    Logging::logger().d("TastoIO connector constructed");
}

void TastoIOConnector::setup(const APIConnectorBaseParams& base, const std::optional<StringMap>&,
                             bool production) {
    _apiKey = base.apiKey;
    _production = production;
    Logging::logger().d(std::string("TastoIO connector working mode: ") +
                        (production ? "production" : "test"));
}

std::string TomatoDirectConnector::serviceAddress() {
    const char* env = std::getenv("KM_TOMATO_DIRECT_URL");
    if (env && std::string_view(env).starts_with("https://")) return env;
    return kTomatoDirectPlaceholder;
}

void TomatoDirectConnector::setup(const APIConnectorBaseParams& base, const std::optional<StringMap>& params,
                                  bool production) {
    _apiKey = base.apiKey;
    _params = params.value_or(StringMap{});
    // Filled as a local and stored when complete, so httpClient() does not expose a
    // half-configured client.
    ConnectorHttpClient client;
    client.baseAddress = serviceAddress();
    client.connectTimeout = std::chrono::seconds(10);
    client.receiveTimeout = std::chrono::seconds(20);
    // Without a key the header is still set, with an empty value.
    client.defaultHeaders.set("X-Api-Key", _apiKey.value_or(std::string()));
    _httpClient = std::move(client);
    // Must follow the assignment of _params, because both settings in the message are read from
    // it. The key is left out of the text.
    Logging::logger().d([production, this] {
        return std::string("Tomato Direct - setup complete (production=") + (production ? "true" : "false") +
               ", pushDelayMinutes=" + std::to_string(pushDelayMinutes()) +
               ", deviceNameStrategy=" + deviceNameStrategy() + ")";
    });
}

// Parsed anew on each call, so a change made through params() counts at once. "12" gives 12; "abc"
// gives 5.
std::int64_t TomatoDirectConnector::pushDelayMinutes() const {
    const std::string* text = _params.get("pushDelayMinutes");
    if (!text) return 5;
    return parseDecimalInteger(*text).value_or(5);
}

// Only a missing parameter gives the default; an empty text is returned as it is.
std::string TomatoDirectConnector::deviceNameStrategy() const {
    const std::string* text = _params.get("deviceNameStrategy");
    return text ? *text : "shopCode";
}

void PlateformConnector::setup(const APIConnectorBaseParams&, const std::optional<StringMap>& params, bool) {
    _params = params;
    // Cleared first, so a repeated set-up without the parameter does not keep the former period.
    // Text that is not an integer also leaves none, with no default put in its place.
    _syncFrequencySeconds.reset();
    if (params)
        if (const std::string* text = params->get("syncFrequencySeconds"))
            _syncFrequencySeconds = parseDecimalInteger(*text);
}

// Keeps the optional as given, so absent parameters stay distinct from an empty map, whereas
// TomatoDirectConnector turns both into an empty map.
void XenusHotelConnector::setup(const APIConnectorBaseParams&, const std::optional<StringMap>& params, bool) {
    _params = params;
}

}  // namespace km
