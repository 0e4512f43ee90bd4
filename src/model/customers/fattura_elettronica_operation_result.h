#pragma once

#include <optional>
#include <string>

#include <boost/json/fwd.hpp>
#include <boost/json/object.hpp>

#include "foundation/json_fwd.h"

namespace km {

// The outcome of one operation of the electronic-invoice provider, as the server reports it in the
// reply to an order. Every key is optional.
struct FatturaElettronicaServiceProviderOperationResult {
    std::optional<bool> result;
    std::optional<std::string> error;
    // Carried unchanged.
    std::optional<boost::json::object> data;

    static FatturaElettronicaServiceProviderOperationResult fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    friend bool operator==(const FatturaElettronicaServiceProviderOperationResult&,
                           const FatturaElettronicaServiceProviderOperationResult&) = default;
};

}  // namespace km
