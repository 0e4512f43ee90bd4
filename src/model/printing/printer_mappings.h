#pragma once

#include <string>
#include <vector>

#include <boost/json/fwd.hpp>

#include "foundation/json_fwd.h"

namespace km {

// One printer redirection: what goes to `fromPrinter` goes to `toPrinter`.
struct PrinterMapping {
    std::string fromPrinter;
    std::string toPrinter;

    // Both names are required texts.
    static PrinterMapping fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    PrinterMapping cloneInstance() const { return *this; }

    friend bool operator==(const PrinterMapping&, const PrinterMapping&) = default;
};

// The printer redirections of an operator, terminal, table, room, item, menu or scenario. This
// terminal carries them and applies none.
struct PrinterMappings {
    std::vector<PrinterMapping> mappings;

    // "mappings" is a required list of mapping objects.
    static PrinterMappings fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    PrinterMappings copy() const { return *this; }

    friend bool operator==(const PrinterMappings&, const PrinterMappings&) = default;
};

}  // namespace km
