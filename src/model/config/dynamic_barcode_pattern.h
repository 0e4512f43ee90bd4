#pragma once

#include <string>

#include <boost/json/fwd.hpp>

#include "foundation/json_fwd.h"

namespace km {

// One pattern of the shop's dynamic barcodes (weight or price inside the code). Carried, not
// interpreted.
struct DynamicBarcodePattern {
    std::string id;
    std::string prefix;
    std::string pattern;
    bool exactLength = true;

    // A pattern with a new UUID.
    static DynamicBarcodePattern create();
    // Without "id", a new UUID.
    static DynamicBarcodePattern fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    friend bool operator==(const DynamicBarcodePattern&, const DynamicBarcodePattern&) = default;
};

}  // namespace km
