/*
 * Holds three independent on/off settings, all on in a default-constructed section, with JSON
 * conversion and equality.
 */
#pragma once

#include <boost/json/fwd.hpp>

#include "foundation/json_fwd.h"

namespace km {

// The fidelity-card settings of the shop configuration.
struct FidelityCardConfigSection {
    bool printReportOnEachBill = true;
    bool rechargeChangeOnFidelityCard = true;
    bool rechargeTicketChangeOnFidelityCard = true;

    static FidelityCardConfigSection fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    // Being defaulted, it takes in a new member automatically; the JSON field table must be
    // extended by hand.
    friend bool operator==(const FidelityCardConfigSection&, const FidelityCardConfigSection&) = default;
};

}  // namespace km
