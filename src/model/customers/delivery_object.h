#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/json/fwd.hpp>

#include "foundation/date_time.h"
#include "foundation/json_fwd.h"
#include "model/config/opening_time.h"
#include "model/config/rider.h"

namespace km {

// A city served by delivery, with its postal codes.
struct CityObject {
    std::optional<std::string> name;
    std::optional<std::string> code;
    std::optional<std::string> province;
    std::optional<std::string> provinceInitials;
    std::optional<std::string> region;
    // Read with Functions::generateCaps from any value: five-digit codes, what is no number dropped.
    std::vector<std::string> cap;

    static CityObject fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    friend bool operator==(const CityObject&, const CityObject&) = default;
};

// An address of the business.
struct BusinessAddress {
    bool isActive = false;
    std::string customerCode;
    std::string name;
    std::string address;
    std::string province;
    std::string city;
    std::optional<DateTime> birthDate;
    std::optional<std::string> gender;
    std::optional<std::string> pronoun;

    static BusinessAddress fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    friend bool operator==(const BusinessAddress&, const BusinessAddress&) = default;
};

struct BusinessPhones {
    std::string firstPhone;
    std::string secondPhone;

    static BusinessPhones fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    friend bool operator==(const BusinessPhones&, const BusinessPhones&) = default;
};

// The delivery and shop-order settings of the online menu: served cities, delivery areas, business
// addresses and phones, delivery opening hours, customer points and the sell department of
// delivery costs. A record made without values is the online menu's default.
struct DeliveryObject {
    bool deliveryActive = false;
    bool shopOrderActive = false;
    std::optional<std::vector<CityObject>> servedCities;
    std::vector<Area> areas;
    std::int64_t servedCitiesRange = 0;
    bool googleMatrixDeliveryCostPerDistanceIsActive = false;
    bool askTimeAtBeginOfOrder = false;
    bool deliveryOpeningTimeIsActive = false;
    std::optional<std::vector<BusinessAddress>> businessAddresses;
    std::optional<BusinessPhones> businessPhones;
    OpeningTime deliveryOpeningTime;
    bool customerPointIsActive = false;
    std::string customerPointEntity = "EU";
    // A sell department number.
    std::int64_t deliveryCostSellDepartment = 1;
    bool showGroupsOnOrderScreen = false;

    static DeliveryObject fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    friend bool operator==(const DeliveryObject&, const DeliveryObject&) = default;
};

}  // namespace km
