#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QByteArray>

#include <boost/json/fwd.hpp>

#include "model/printing/printer.h"
#include "spooler/drivers/text_codec.h"

namespace km {

struct PrinterStatus;
struct StatusCommand;

// The signature of one script function a driver offers to documents: "Name(arg1,arg2)".
struct DriverFunction {
    std::string signature;
    std::string name;
    // Split at "," with nothing trimmed: "F(a, b)" gives "a" and " b"; "F()" gives none.
    std::vector<std::string> arguments;

    explicit DriverFunction(std::string_view signature);
};

// A device's reply to one status command, as the transport has it: bytes from byte-oriented
// devices, text from devices that answer in text or XML.
struct StatusReply {
    std::optional<QByteArray> fromStatusBytes;
    std::optional<std::string> fromStatusString;
};

// A driver that can read a device's status.
class HasPrinterStatus {
  public:
    virtual ~HasPrinterStatus() = default;
    // The commands to send, in order.
    virtual std::vector<StatusCommand> getStatusCommands() const = 0;
    // Folds the reply to one command into the status and returns the same status.
    virtual PrinterStatus& updateStatus(const StatusCommand& command, PrinterStatus& status,
                                        const StatusReply& reply) = 0;
};

// What a driver knows of one family of printers: the text rules and the script functions of its
// documents and, through HasPrinterStatus, how its status is read. Documents come finished from
// the server; of the script functions only Print and Lf are carried out here.
class Driver {
  public:
    using Arguments = std::vector<boost::json::value>;

    explicit Driver(Printer printer);
    virtual ~Driver();
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

    // Appends the first argument, as text, cleaned by sanitizeText and encoded with the codec.
    virtual void Print(QByteArray& builder, const Arguments& arguments);
    // Appends one encoded line feed.
    virtual void Lf(QByteArray& builder, const Arguments& arguments);
    // The base rule leaves the text as it is.
    virtual std::string sanitizeText(std::string_view text) const;

    // The status side of the driver; none when the family cannot be asked.
    HasPrinterStatus* statusSupport();
    // The status side; throws std::invalid_argument, with a message for people, when there is none.
    HasPrinterStatus& requireStatusSupport();

    const Printer printer;
    // UTF-8 when the printer's flag "encoding_utf8" is set, else Windows-1252.
    const TextCodec codec;
    std::vector<DriverFunction> functions;

  protected:
    // Appends the family's own signatures after the base ones.
    void addFunctions(const std::vector<std::string_view>& signatures);
};

// The script functions every driver offers, in order.
const std::vector<std::string_view>& baseDriverSignatures();

// The driver of a printer by its type, compared exactly; none for a type without one.
std::unique_ptr<Driver> driverOf(const Printer& printer);

}  // namespace km
