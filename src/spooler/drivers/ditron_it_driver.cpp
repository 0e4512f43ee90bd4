/*
 * Asks for the serial number as the only status query and reduces text to a small character set.
 * The reply text is stored whole, with no parsing.
 */
#include "ditron_it_driver.h"

#include <QRegularExpression>
#include <QString>

#include "model/printing/printer_status.h"
#include "model/printing/status_command.h"
#include "spooler/drivers/text_rules.h"

namespace km {

DitronITDriver::DitronITDriver(Printer p) : Driver(std::move(p)) {}

std::vector<StatusCommand> DitronITDriver::getStatusCommands() const {
    return {{"INFO CODICE=1", kSerialReference, 1}};
}

PrinterStatus& DitronITDriver::updateStatus(const StatusCommand& command, PrinterStatus& status,
                                            const StatusReply& reply) {
    if (command.referenceId == kSerialReference) status.s = reply.fromStatusString;
    status.f = {1};
    return status;
}

std::string DitronITDriver::sanitizeText(std::string_view text) const {
    // White space as the rule means it: every Unicode space, not only the ASCII ones.
    static const QRegularExpression notPrintable(QStringLiteral(R"([^A-Za-z0-9\s\-])"),
                                                 QRegularExpression::UseUnicodePropertiesOption);
    // Accents are folded before the pattern runs, otherwise "è" would turn into a dot: "Caffè
    // 1,50" becomes "Caffe 1.50". Each refused character gets its own dot, so runs of them are not
    // merged.
    QString s = QString::fromStdString(TextRules::foldAccents(text));
    s.replace(notPrintable, QStringLiteral("."));
    return s.toStdString();
}

}  // namespace km
