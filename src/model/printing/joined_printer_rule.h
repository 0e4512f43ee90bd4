#pragma once

#include <optional>
#include <string>
#include <vector>

#include <boost/json/fwd.hpp>

#include "foundation/json_fwd.h"

namespace km {

// For orders that use every printer of `withPrinters`, the rows of those printers are joined to
// the rows of `printerName`. A rule of type "sjoin" carries a payload.
class JoinedPrinterRule {
  public:
    std::string type;
    std::string printerName;

    JoinedPrinterRule() = default;
    // A repeated printer name counts once, in the place of its first mention.
    JoinedPrinterRule(std::optional<std::string> payload, std::string printerName, std::string type,
                      std::vector<std::string> withPrinters);

    // The printer names, without repeats, in first-seen order.
    const std::vector<std::string>& withPrinters() const { return _withPrinters; }
    // The stored payload for a rule of type "sjoin", none for any other type.
    std::optional<std::string> payload() const;

    // "type", "printerName" and "withPrinters" are required.
    static JoinedPrinterRule fromJson(const boost::json::value& v);
    // "payload" is written as payload() gives it.
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    JoinedPrinterRule copy() const { return *this; }

    friend bool operator==(const JoinedPrinterRule&, const JoinedPrinterRule&) = default;

  private:
    struct Access;
    std::optional<std::string> _payload;
    std::vector<std::string> _withPrinters;
};

}  // namespace km
