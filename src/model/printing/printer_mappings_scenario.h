#pragma once

#include <string>
#include <vector>

#include <boost/json/fwd.hpp>

#include "foundation/json_fwd.h"
#include "foundation/uuid.h"
#include "model/catalogue/menu_validity_rule.h"
#include "model/printing/printer_mappings.h"

namespace km {

// Where a scenario applies.
struct PrinterMappingsScenarioScope {
    std::string scope;
    std::string id;
    std::string description;

    // All three keys are required texts.
    static PrinterMappingsScenarioScope fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    PrinterMappingsScenarioScope copy() const { return *this; }

    friend bool operator==(const PrinterMappingsScenarioScope&,
                           const PrinterMappingsScenarioScope&) = default;
};

// A named, schedulable set of printer mappings. Build it with designated initializers; an id that
// is not given is a new UUID, and without rules it has the single rule of index 1 and type "S".
// The scenario holds its own copy of the mappings it is given.
struct PrinterMappingsScenario {
    bool active = true;
    bool automaticallySelectable = false;
    std::string id = uuidV4();
    std::string name{};
    std::vector<PrinterMappingsScenarioScope> scopes{};
    PrinterMappings printerMappings{};
    std::vector<MenuValidityRule> validityRules{MenuValidityRule(1, "S")};

    // Every key is optional; a scenario read without "id" gets a new one on each read.
    static PrinterMappingsScenario fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    PrinterMappingsScenario copy() const { return *this; }

    friend bool operator==(const PrinterMappingsScenario&, const PrinterMappingsScenario&) = default;
};

}  // namespace km
