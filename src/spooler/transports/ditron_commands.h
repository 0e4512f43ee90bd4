#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/ordered_map.h"

namespace km {

class Driver;
class HasPrinterStatus;
struct PrintJob;

// The Ditron command vocabulary shared by the line-protocol and the HTTPS transports.
namespace DitronCommands {

inline constexpr std::string_view kSale = "VEND";
inline constexpr std::string_view kDailyClosure = "AZZGIO TIPO=1";
// The closing of a fiscal document, with its tender.
inline constexpr std::string_view kClose = "CHIUS";
inline constexpr std::string_view kSerialNumber = "INFO CODICE=1";
inline constexpr std::string_view kBillNumber = "INFO CODICE=10";
inline constexpr std::string_view kCreditCopy = "INP TERM=TSCOPIASCO";
inline constexpr std::string_view kVoid = "INP TERM=TSTVOID";
inline constexpr std::string_view kConfirm = "INP TERM=TSCONF";
// The printer flag that asks for a copy of a document closed on credit.
inline constexpr std::string_view kCreditCopyFlag = "print_copy_of_credit_billed_documento_commerciale";

// A row that is not a command of its own: it has no text "cmd", or it holds a line break, which
// would turn it into more than one command and shift every reply after it.
class RowError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The "cmd" texts of the payload's "rows", in order. Throws std::invalid_argument when the payload
// is absent, not JSON or has no "rows" list, and RowError for a row that is no command.
std::vector<std::string> rowsOf(const PrintJob& job);

// The closings of a document on credit: "CHIUS TEND=" with tender 2, 13 or 11.
const std::vector<std::string>& creditCloseCommands();

bool anyStartsWith(const std::vector<std::string>& rows, std::string_view prefix);
bool anyContains(const std::vector<std::string>& rows, std::string_view part);
// Some row closes the document on credit.
bool closesOnCredit(const std::vector<std::string>& rows);
// The row closes a fiscal document or the day ("AZZGIO TIPO=1") and its answer (none: not known) is
// no refusal by the printer: the document may have been printed. A batch stopped where no such row
// has left printed nothing that stays, since a bill the printer left open is voided before the
// next sale.
bool mayHaveClosed(std::string_view row, std::optional<std::string_view> answer);

std::string trimmedRight(std::string_view text);

// The identifiers of the fiscal document just printed, from the printer's serial number and its
// answer to "INFO CODICE=10": "serialNumber", "number" (from the fifth character on) and "znumber"
// (the first four). A four-character answer gets "0000" appended. Throws std::runtime_error for an
// answer shorter than four characters.
StringMap billIdentifiers(std::string_view serialNumber, std::string_view billText);
// The answer to "INFO CODICE=10" is four characters long, without trailing white space.
bool isShortBillNumber(std::string_view billText);

// "true" or "false" for the log.
inline std::string flag(bool on) {
    return on ? "true" : "false";
}

// "{key: value, ...}" for the log.
std::string mapText(const StringMap& map);

}  // namespace DitronCommands

}  // namespace km
