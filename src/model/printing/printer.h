#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/fwd.hpp>

#include "foundation/generic_flags.h"
#include "foundation/json_fwd.h"
#include "foundation/ordered_map.h"

namespace km {

// An extra block of text rows that a printer adds to the documents of one document model.
struct AdditionalRow {
    std::int64_t docModel = 0;
    // Where the rows go ("header" unless the record says otherwise).
    std::string when = "header";
    std::vector<std::string> rows;

    // "docModel" is required; any number, cut to an integer.
    static AdditionalRow fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;

    // No rows, or only rows whose plain text is empty.
    bool isEmpty() const;
    bool isNotEmpty() const { return !isEmpty(); }

    // A row is centred when it starts with "<center>" and ends with "</center>".
    static bool isCentered(std::string_view row);
    // The text between the two tags of a centred row; any other row as it is.
    static std::string stripFormat(std::string_view row);

    friend bool operator==(const AdditionalRow&, const AdditionalRow&) = default;
};

// Sell-department number to sell-department number.
using SellDepartmentMapping = OrderedMap<std::int64_t, std::int64_t>;

// One configured printer of the shop. Its type chooses the driver, its transport and address the
// path to the device. The flag map is always rebuilt from the printer flag list (flagSpec): stored
// values win, missing flags take their defaults, unknown keys are dropped (except "ekk").
class Printer : public ObjectWithGenericFlags {
  public:
    std::string name;  // rows and kitchen monitors refer to printers by it
    std::optional<std::string> description;
    std::string type;     // printer model: "Generic ESC/POS", "Epson FP", "Email", ...
    std::string address;  // host, host:port, Windows printer name or recipient; may be empty
    std::string transport;
    std::optional<std::string> indirectLocation;
    std::optional<std::string> costCenterId;
    std::optional<std::string> iconCode;
    std::optional<SellDepartmentMapping> sellDepartmentMapping;
    std::optional<bool> isOrderPrinter;
    std::optional<std::string> username;
    // Device login password: never logged.
    std::optional<std::string> password;
    std::optional<std::vector<std::string>> languages;
    std::optional<std::vector<std::string>> pairedPrinters;
    std::optional<std::vector<AdditionalRow>> additionalRows;

    // The constructor's arguments, by name: Printer({.name = "Cucina", .type = ...}).
    struct Init {
        std::string name{};
        std::optional<std::string> description{};
        std::string type{};
        std::string address{};
        std::string transport{};
        std::optional<std::string> indirectLocation{};
        std::optional<std::string> costCenterId{};
        std::optional<std::string> iconCode{};
        std::optional<SellDepartmentMapping> sellDepartmentMapping{};
        std::optional<bool> isOrderPrinter{};
        std::optional<StringMap> flags{};
        std::optional<std::string> username{};
        std::optional<std::string> password{};
        std::optional<std::vector<std::string>> languages{};
        std::optional<std::vector<std::string>> pairedPrinters{};
        std::optional<std::vector<AdditionalRow>> additionalRows{};
    };

    // A printer with empty texts and the default flags.
    Printer();
    explicit Printer(Init init);

    // "name", "type", "address" and "transport" are required texts.
    static Printer fromJson(const boost::json::value& v);
    // All sixteen keys, absent values as null.
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    Printer copy() const { return *this; }

    // null gives none; otherwise an object whose keys are integers in decimal and whose values
    // are numbers (cut to integers).
    static std::optional<SellDepartmentMapping> sellDepartmentMappingFromJson(const boost::json::value& v);

    // The key of the printer's transport in the link's cache: type, "/", address, "/", transport.
    std::string transportHash() const;

    // The printer flag list.
    static const std::vector<GenericFlagSpec>& flagSpec();

    friend bool operator==(const Printer&, const Printer&) = default;

  private:
    // A printer without flags, the reader's starting point.
    struct WithoutFlags {};
    explicit Printer(WithoutFlags) {}
    void normalizeFlags();
};

// The checks of the free texts shown on a printer's customer display: none when the text is
// absent or short enough, otherwise the message "Massimo 20 caratteri (attualmente N)". The
// length counts the characters a person sees. Dado displays take 16 characters.
std::optional<std::string> validateDisplayCustomText(const std::optional<std::string>& text);
std::optional<std::string> validateDadoDisplayCustomText(const std::optional<std::string>& text);

}  // namespace km
