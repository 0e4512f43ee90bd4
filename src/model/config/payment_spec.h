#pragma once

#include <memory>
#include <string>

#include <boost/json/fwd.hpp>

#include "foundation/json_fwd.h"

namespace km {

// The ways a customer may pay.
struct PaymentSpecHow {
    bool card = false;
    bool safePayAfter = false;
    bool kiosko = false;
    bool sella = false;
    bool nexi = false;
    bool cashAllowed = false;

    static PaymentSpecHow fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    friend bool operator==(const PaymentSpecHow&, const PaymentSpecHow&) = default;
};

// When and how a customer pays: a table's payment override, the online menu's payment.
struct PaymentSpec {
    // Shared by the copies of the record.
    std::shared_ptr<PaymentSpecHow> how{};
    std::string when = "PAGADOPO";

    static PaymentSpec fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    // The same "when" and the very same "how" record.
    PaymentSpec copy() const { return *this; }
};

}  // namespace km
