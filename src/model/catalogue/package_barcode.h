#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <boost/json/fwd.hpp>

#include "foundation/json_fwd.h"

namespace km {

// The bar code of a package of several units.
struct PackageBarcode {
    std::string id;
    std::int64_t units = 10;
    std::string barcode;
    std::string description = "STECCA";

    // A package without an id gets a new UUID version 4 text.
    PackageBarcode(std::string barcode = "", std::string description = "STECCA",
                   std::optional<std::string> id = std::nullopt, std::int64_t units = 10);

    // A package read without "id" gets a new one on every read.
    static PackageBarcode fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    PackageBarcode copy() const { return *this; }

    friend bool operator==(const PackageBarcode&, const PackageBarcode&) = default;
};

}  // namespace km
