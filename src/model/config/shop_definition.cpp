/*
 * Reads and writes the shop's identity together with its position and assistance contact. Three
 * field tables do the work, the shop's own table nesting the other two as records.
 */
#include "shop_definition.h"

#include "model/table_record.h"

namespace km {

namespace {

// No key is required and each coordinate is optional on its own, so an object with just a latitude
// reads with longitude absent; code that needs a point must check both.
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

// The two nested records are optional as a whole, so an absent geolocation differs from one that
// is present with neither coordinate set.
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

KM_TABLE_RECORD_JSON(ShopGeolocation, geolocationFields)

KM_TABLE_RECORD_JSON(ExtendedAssistanceConfig, assistanceFields)

KM_TABLE_RECORD_JSON(ShopDefinition, shopFields)

}  // namespace km
