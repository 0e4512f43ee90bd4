/*
 * Turns single status bytes of an ESC/POS printer into status codes. getStatusCommands lists three
 * requests, each tagged with a reference id, and updateStatus uses that id to choose which bits of
 * the reply to test. A reply settles only the codes of its own request, so a full picture needs
 * all three replies applied to the same PrinterStatus.
 */
#include "epson_esc_pos_driver.h"

#include <string>

#include "foundation/logger.h"
#include "model/printing/printer_status.h"
#include "model/printing/status_command.h"
#include "spooler/drivers/status_text.h"

namespace km {

namespace {

constexpr int kPrinterStatus = 1;
constexpr int kOfflineCause = 2;
constexpr int kPaperSensor = 4;

constexpr unsigned kOffline = 0x08;
constexpr unsigned kStoppedByPaperEnd = 0x20;
constexpr unsigned kPaperNearEnd = 0x0C;
constexpr unsigned kPaperEnd = 0x60;

void setCode(PrinterStatus& status, std::int64_t code, bool on) {
    if (on)
        status.addCode(code);
    else
        status.removeCode(code);
}

}  // namespace

EpsonEscPosDriver::EpsonEscPosDriver(Printer p) : Driver(std::move(p)) {
    addFunctions({"Bold(onoff)", "Center(text)", "CenterMode(onoff)", "CodePage(code)", "FontSize(w,h)",
                  "OpenCashBox()", "PaperCut(mode)", "PrintImage(image,size,alignment)", "PrintQR(text)",
                  "PrintBarcode(text)", "Reverse(onoff)", "Underline(onoff)", "SelectVariantColor()",
                  "DeselectVariantColor()"});
}

std::vector<StatusCommand> EpsonEscPosDriver::getStatusCommands() const {
    return {
        {std::string("\x10\x04\x01", 3), kPrinterStatus, 1},
        {std::string("\x10\x04\x02", 3), kOfflineCause, 1},
        {std::string("\x10\x04\x04", 3), kPaperSensor, 1},
    };
}

PrinterStatus& EpsonEscPosDriver::updateStatus(const StatusCommand& command, PrinterStatus& status,
                                               const StatusReply& reply) {
    if (!reply.fromStatusBytes || reply.fromStatusBytes->isEmpty()) return status;
    // The cast stops a byte of 0x80 or more from being sign-extended where char is signed: 0x92
    // would otherwise be logged as 4294967186 instead of 146.
    const unsigned b = static_cast<unsigned char>(reply.fromStatusBytes->front());
    status.removeCode(0);
    switch (command.referenceId) {
        case kPrinterStatus: {
            // Codes 1 and 2 exclude each other: 0x1A has bit 0x08 set, so 2 is added and 1
            // removed, while 0x12 does the reverse.
            const bool offline = b & kOffline;
            setCode(status, 2, offline);
            setCode(status, 1, !offline);
            break;
        }
        case kOfflineCause:
            setCode(status, 4, b & kStoppedByPaperEnd);
            break;
        case kPaperSensor:
            // One set bit of a mask is enough. For 0x1E the mask 0x0C matches, so 5 is added, and
            // 0x60 does not, so 3 is removed.
            setCode(status, 5, b & kPaperNearEnd);
            setCode(status, 3, b & kPaperEnd);
            break;
        default:
            status.addCode(0);
            break;
    }
    Logging::logger().d([&] {
        return "Process reference " + printer.name + " - " + std::to_string(command.referenceId) + " => " +
               std::to_string(b) + " => " + statusCodesText(status);
    });
    return status;
}

}  // namespace km
