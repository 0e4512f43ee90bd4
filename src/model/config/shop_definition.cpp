#include "shop_definition.h"

#include "foundation/json_fields.h"

namespace km {

namespace {

const json::Fields<ShopGeolocation>& geolocationFields() {
    static const json::Fields<ShopGeolocation> f{
        json::field("latitude", &ShopGeolocation::latitude, json::Double{}),
        json::field("longitude", &ShopGeolocation::longitude, json::Double{}),
    };
    return f;
}

const json::Fields<ExtendedAssistanceConfig>& assistanceFields() {
    static const json::Fields<ExtendedAssistanceConfig> f{
        json::field("phoneNumber", &ExtendedAssistanceConfig::phoneNumber, json::Text{}),
        json::field("code", &ExtendedAssistanceConfig::code, json::Text{}),
    };
    return f;
}

const json::Fields<ShopDefinition>& shopFields() {
    using S = ShopDefinition;
    static const json::Fields<S> f{
        json::field("name", &S::name, json::Text{}),
        json::field("description", &S::description, json::Text{}),
        json::field("address", &S::address, json::Text{}),
        json::field("city", &S::city, json::Text{}),
        json::field("fiscalCode", &S::fiscalCode, json::Text{}),
        json::field("vatCode", &S::vatCode, json::Text{}),
        json::field("phone", &S::phone, json::Text{}),
        json::field("geolocation", &S::geolocation, json::Record<ShopGeolocation>{}),
        json::field("extendedAssistance", &S::extendedAssistance, json::Record<ExtendedAssistanceConfig>{}),
    };
    return f;
}

}  // namespace

ShopGeolocation ShopGeolocation::fromJson(const boost::json::value& v) {
    return json::readRecord(geolocationFields(), v);
}
boost::json::value ShopGeolocation::toJson() const {
    return json::writeRecord(geolocationFields(), *this);
}

ExtendedAssistanceConfig ExtendedAssistanceConfig::fromJson(const boost::json::value& v) {
    return json::readRecord(assistanceFields(), v);
}
boost::json::value ExtendedAssistanceConfig::toJson() const {
    return json::writeRecord(assistanceFields(), *this);
}

ShopDefinition ShopDefinition::fromJson(const boost::json::value& v) {
    return json::readRecord(shopFields(), v);
}
boost::json::value ShopDefinition::toJson() const {
    return json::writeRecord(shopFields(), *this);
}

}  // namespace km
