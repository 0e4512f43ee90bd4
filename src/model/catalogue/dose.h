#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <boost/json/fwd.hpp>

#include "foundation/decimal.h"
#include "foundation/json_fwd.h"

namespace km {

enum class DoseKind { add, remove, scale };

// One dose a variant or ingredient can be ordered in; a row's chosen dose is the one whose id
// equals the row's dose identifier.
struct Dose {
    std::string id;
    std::string label;
    std::optional<std::string> shortLabel;
    DoseKind kind = DoseKind::scale;
    std::optional<Decimal> percent;
    bool enabled = true;
    std::int64_t order = 0;

    // The built-in doses "add" ("+") and "remove" ("-").
    static Dose add();
    static Dose remove();

    static Dose fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    Dose copy() const { return *this; }

    friend bool operator==(const Dose&, const Dose&) = default;
};

}  // namespace km
