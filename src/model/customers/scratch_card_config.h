#pragma once

#include <cstdint>

#include <boost/json/fwd.hpp>

#include "foundation/json_fwd.h"

namespace km {

// The shop's scratch-card settings: whether scratch cards are taken and the lengths of their codes.
struct ScratchCardConfig {
    std::int64_t minimumLength = 22;
    std::int64_t significantPartLength = 4;
    bool enable = false;

    // The lengths accept any number, cut to an integer.
    static ScratchCardConfig fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;

    friend bool operator==(const ScratchCardConfig&, const ScratchCardConfig&) = default;
};

}  // namespace km
