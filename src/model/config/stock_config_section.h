#pragma once

#include <string>
#include <vector>

#include <boost/json/fwd.hpp>

#include "foundation/json_fwd.h"

namespace km {

// A warehouse of the shop's stock; a terminal names its warehouse by code. Both keys are required.
struct WarehouseDefinition {
    std::string code;
    std::string description;

    static WarehouseDefinition fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    friend bool operator==(const WarehouseDefinition&, const WarehouseDefinition&) = default;
};

// Which bills unload the stock automatically.
struct AutoUnloadBillFilter {
    bool isFiscal = true;
    bool isVoided = false;

    static AutoUnloadBillFilter fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    friend bool operator==(const AutoUnloadBillFilter&, const AutoUnloadBillFilter&) = default;
};

// The automatic stock unload on bills. Build it with designated initializers.
struct AutoUnloadConfig {
    bool enabled = false;
    std::string missingRecipeBehavior = "skip";
    bool autoConfirm = true;
    std::string defaultWarehouse = "default";
    bool includeVariants = true;
    AutoUnloadBillFilter billFilter{};
    std::string logLevel = "info";

    static AutoUnloadConfig fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    friend bool operator==(const AutoUnloadConfig&, const AutoUnloadConfig&) = default;
};

// The stock settings of the shop.
struct StockConfigSection {
    std::vector<WarehouseDefinition> warehouses;
    AutoUnloadConfig autoUnload;

    static StockConfigSection fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    friend bool operator==(const StockConfigSection&, const StockConfigSection&) = default;
};

}  // namespace km
