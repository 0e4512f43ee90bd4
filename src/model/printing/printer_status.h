#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/json/fwd.hpp>

#include "foundation/date_time.h"
#include "foundation/json_fwd.h"

namespace km {

// The state of one printer as a set of numeric status codes with the time it was taken. The
// codes are shared with the server: 0 not determined, 1 online, 2 offline, 3 paper out or cover
// open, 4 stopped for lack of paper, 5 paper near its end, 7 fiscal error; any other integer
// read from the server is kept as it is.
struct PrinterStatus {
    std::optional<std::string> p;  // the printer's name
    std::optional<std::string> s;  // the device's serial or identification text
    std::vector<std::int64_t> f;   // the codes: a set in the order they were added
    DateTime w;                    // when the status was taken; required
    std::vector<std::string> r;    // further texts, carried unchanged
    std::optional<std::string> e;  // the error text of a failed query

    // A fresh status: no codes, taken now (UTC).
    static PrinterStatus create();

    // "f", "w" and "r" are required; "f" takes any numbers, cut to integers, duplicates
    // collapsing; "w" must be an ISO-8601 time.
    static PrinterStatus fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;

    const std::optional<std::string>& printerName() const { return p; }
    // Holds 1 and neither 3 nor 4.
    bool isOnline() const;

    bool hasCode(std::int64_t code) const;
    // Adds a code that is not there yet, at the end.
    void addCode(std::int64_t code);
    void removeCode(std::int64_t code);
};

}  // namespace km
