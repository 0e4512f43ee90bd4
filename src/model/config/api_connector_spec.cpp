/*
 * Converts connector entries and robots of the configuration between JSON and structs. A connector
 * entry takes a second step after its fields are read: create() has a connector object made for
 * its name and sets it up with those values. Robots stay plain data.
 */
#include "api_connector_spec.h"

#include "model/table_record.h"

namespace km {

namespace {

// The connector pointer has no row, so it is not written; fromJson() rebuilds it through create().
const json::Fields<APIConnectorSpec>& connectorFields() {
    using S = APIConnectorSpec;
    static const json::Fields<S> f{
        json::field("name", &S::name, json::Text{}, json::Required),
        json::field("apiKey", &S::apiKey, json::Text{}),
        json::field("serviceApiKey", &S::serviceApiKey, json::Text{}),
        json::field("userName", &S::userName, json::Text{}),
        json::field("url", &S::url, json::Text{}),
        json::field("production", &S::production, json::Bool{}),
        json::field("params", &S::params, json::TextMap{}),
    };
    return f;
}

// Missing keys keep the struct's defaults: active true, role "followMe" and lockDuration 15.
const json::Fields<Robot>& robotFields() {
    using R = Robot;
    static const json::Fields<R> f{
        json::field("active", &R::active, json::Bool{}),
        json::field("connector", &R::connector, json::Text{}),
        json::field("id", &R::id, json::Text{}),
        json::field("name", &R::name, json::Text{}),
        json::field("serialNumber", &R::serialNumber, json::Text{}),
        json::field("softwareVersion", &R::softwareVersion, json::Text{}),
        json::field("location", &R::location, json::Text{}),
        json::field("role", &R::role, json::Text{}),
        json::field("lockDuration", &R::lockDuration, json::Int<>{}),
    };
    return f;
}

}  // namespace

APIConnectorSpec APIConnectorSpec::create(APIConnectorSpec fields) {
    APIConnectorSpec entry = std::move(fields);
    entry.connector = makeApiConnector(entry.name);
    // An unknown name leaves the pointer null and the entry is still returned, so users must test
    // it. The connector gets the values as they are now; later changes to the entry's fields do
    // not reach it.
    if (entry.connector)
        entry.connector->setup({entry.apiKey, entry.userName, entry.url}, entry.params, entry.production);
    return entry;
}

APIConnectorSpec APIConnectorSpec::fromJson(const boost::json::value& v) {
    return create(json::readRecord(connectorFields(), v));
}

KM_TABLE_RECORD_WRITE(APIConnectorSpec, connectorFields)

KM_TABLE_RECORD_JSON(Robot, robotFields)

}  // namespace km
