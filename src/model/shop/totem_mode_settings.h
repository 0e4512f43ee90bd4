#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/json/fwd.hpp>

#include "foundation/json_fwd.h"

namespace km {

// The self-service totem settings of a terminal; carried for the family's totems.
struct TotemModeSettings {
    bool askTableNumber = false;
    bool payAtCash = true;
    bool payHere = false;
    bool showDailyClosure = true;
    std::optional<std::vector<std::string>> printerNames{};
    // Seconds; any JSON number, cut toward zero.
    std::int64_t inactivityTimeout = 120;

    static TotemModeSettings fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    TotemModeSettings copy() const { return *this; }
    friend bool operator==(const TotemModeSettings&, const TotemModeSettings&) = default;
};

}  // namespace km
