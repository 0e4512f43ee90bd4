/*
 * Maps the delivery settings of the online menu to and from JSON. Each record has one table that
 * pairs a JSON key with a member and a codec, and the macros at the end turn each table into the
 * record's readers and writers. The delivery table nests the other records through json::Record
 * and json::List, so a change to the city, address or phone table also changes the JSON of the
 * whole settings object.
 */
#include "delivery_object.h"

#include "foundation/functions.h"
#include "model/table_record.h"

namespace km {

namespace {

// Postal codes from a text, a list or an object's own "cap"; never fails.
struct Caps : json::TextList {
    // Replaces only the reading of the inherited TextList; the rest of that codec applies
    // unchanged. The result is assigned, so codes already in the list are dropped rather than
    // added to.
    bool read(const json::value& v, std::vector<std::string>& out) const {
        out = Functions::generateCaps(v);
        // Success is reported whatever the value was, so an unusable "cap" gives no read failure
        // for the city.
        return true;
    }
};

const json::Fields<CityObject>& cityFields() {
    using C = CityObject;
    // Built on the first call and shared by later ones; C++ makes this initialization safe when
    // threads race to it.
    static const json::Fields<C> f{
        json::field("name", &C::name, json::Text{}),
        json::field("code", &C::code, json::Text{}),
        json::field("province", &C::province, json::Text{}),
        json::field("provinceInitials", &C::provinceInitials, json::Text{}),
        json::field("region", &C::region, json::Text{}),
        json::field("cap", &C::cap, Caps{}),
    };
    return f;
}

const json::Fields<BusinessAddress>& businessAddressFields() {
    using A = BusinessAddress;
    static const json::Fields<A> f{
        json::field("isActive", &A::isActive, json::Bool{}),
        json::field("customerCode", &A::customerCode, json::Text{}),
        json::field("name", &A::name, json::Text{}),
        json::field("address", &A::address, json::Text{}),
        json::field("province", &A::province, json::Text{}),
        json::field("city", &A::city, json::Text{}),
        json::field("birthDate", &A::birthDate, json::Date{}),
        json::field("gender", &A::gender, json::Text{}),
        json::field("pronoun", &A::pronoun, json::Text{}),
    };
    return f;
}

const json::Fields<BusinessPhones>& phoneFields() {
    static const json::Fields<BusinessPhones> f{
        json::field("firstPhone", &BusinessPhones::firstPhone, json::Text{}),
        json::field("secondPhone", &BusinessPhones::secondPhone, json::Text{}),
    };
    return f;
}

const json::Fields<DeliveryObject>& deliveryFields() {
    using D = DeliveryObject;
    // Areas and opening hours use record types from the configuration model, so their keys are
    // defined there and not in this table.
    static const json::Fields<D> f{
        json::field("deliveryActive", &D::deliveryActive, json::Bool{}),
        json::field("shopOrderActive", &D::shopOrderActive, json::Bool{}),
        json::field("servedCities", &D::servedCities, json::List<json::Record<CityObject>>{}),
        json::field("areas", &D::areas, json::List<json::Record<Area>>{}),
        json::field("servedCitiesRange", &D::servedCitiesRange, json::Int<>{}),
        json::field("googleMatrixDeliveryCostPerDistanceIsActive",
                    &D::googleMatrixDeliveryCostPerDistanceIsActive, json::Bool{}),
        json::field("askTimeAtBeginOfOrder", &D::askTimeAtBeginOfOrder, json::Bool{}),
        json::field("deliveryOpeningTimeIsActive", &D::deliveryOpeningTimeIsActive, json::Bool{}),
        json::field("businessAddresses", &D::businessAddresses, json::List<json::Record<BusinessAddress>>{}),
        json::field("businessPhones", &D::businessPhones, json::Record<BusinessPhones>{}),
        json::field("deliveryOpeningTime", &D::deliveryOpeningTime, json::Record<OpeningTime>{}),
        json::field("customerPointIsActive", &D::customerPointIsActive, json::Bool{}),
        json::field("customerPointEntity", &D::customerPointEntity, json::Text{}),
        json::field("deliveryCostSellDepartment", &D::deliveryCostSellDepartment, json::Int<>{}),
        json::field("showGroupsOnOrderScreen", &D::showGroupsOnOrderScreen, json::Bool{}),
    };
    return f;
}

}  // namespace

// Reading and writing share one table, so a member added to a record stays out of its JSON in both
// directions until it gets a field entry above.
KM_TABLE_RECORD_JSON(CityObject, cityFields)

KM_TABLE_RECORD_JSON(BusinessAddress, businessAddressFields)

KM_TABLE_RECORD_JSON(BusinessPhones, phoneFields)

KM_TABLE_RECORD_JSON(DeliveryObject, deliveryFields)

}  // namespace km
