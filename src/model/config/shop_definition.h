#pragma once

#include <optional>
#include <string>

#include <boost/json/fwd.hpp>

#include "foundation/json_fwd.h"

namespace km {

// Where the shop is. Both coordinates accept any JSON number and are written with a fraction.
struct ShopGeolocation {
    std::optional<double> latitude;
    std::optional<double> longitude;

    static ShopGeolocation fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    friend bool operator==(const ShopGeolocation&, const ShopGeolocation&) = default;
};

// The shop's extended-assistance contact.
struct ExtendedAssistanceConfig {
    std::optional<std::string> phoneNumber;
    std::optional<std::string> code;

    static ExtendedAssistanceConfig fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    friend bool operator==(const ExtendedAssistanceConfig&, const ExtendedAssistanceConfig&) = default;
};

// The shop's identity, with its position and its assistance contact. Every key is optional.
struct ShopDefinition {
    std::optional<std::string> name;
    std::optional<std::string> description;
    std::optional<std::string> address;
    std::optional<std::string> city;
    std::optional<std::string> fiscalCode;
    std::optional<std::string> vatCode;
    std::optional<std::string> phone;
    std::optional<ShopGeolocation> geolocation;
    std::optional<ExtendedAssistanceConfig> extendedAssistance;

    static ShopDefinition fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    friend bool operator==(const ShopDefinition&, const ShopDefinition&) = default;
};

}  // namespace km
