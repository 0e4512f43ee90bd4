#pragma once

#include <optional>
#include <string>

#include <boost/json/fwd.hpp>

#include "foundation/json_fwd.h"

namespace km {

// The Nexi card gateway. The MAC password is the shop's credential: carried, never logged.
struct NexiObject {
    bool isActive = false;
    std::optional<std::string> macPassword;
    std::optional<std::string> alias;

    static NexiObject fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    friend bool operator==(const NexiObject&, const NexiObject&) = default;
};

// The Sella card gateway. The access code is the shop's credential: carried, never logged.
struct SellaObject {
    bool isActive = false;
    std::optional<std::string> paymentAccessCode;
    std::optional<std::string> shopLogin;

    static SellaObject fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    friend bool operator==(const SellaObject&, const SellaObject&) = default;
};

// The card payment gateways of the online menu; made without values it has neither.
struct CreditCardInformation {
    std::optional<SellaObject> sellaObject;
    std::optional<NexiObject> nexiObject;

    static CreditCardInformation fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    friend bool operator==(const CreditCardInformation&, const CreditCardInformation&) = default;
};

}  // namespace km
