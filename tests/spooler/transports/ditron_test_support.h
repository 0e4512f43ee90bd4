#pragma once

// Helpers of the Ditron transports' tests.

#include <string>
#include <vector>

#include <boost/json/value.hpp>

#include "foundation/json.h"
#include "model/printing/printer.h"

namespace km::test {

// The payload of a Ditron job: {"rows": [{"cmd": ...}, ...]}.
inline std::string ditronPayload(const std::vector<std::string>& rows) {
    boost::json::array list;
    for (const auto& r : rows) list.push_back(boost::json::object{{"cmd", r}});
    return json::serialize(boost::json::object{{"rows", list}});
}

// A Ditron printer, with or without the copy of documents closed on credit.
inline Printer ditronPrinter(std::string type, bool creditCopy) {
    StringMap flags;
    if (creditCopy) flags["print_copy_of_credit_billed_documento_commerciale"] = "1";
    return Printer({.name = "Cassa", .type = std::move(type), .flags = flags});
}

}  // namespace km::test
