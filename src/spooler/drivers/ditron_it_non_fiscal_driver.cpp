/*
 * Turns printed text into Ditron command strings instead of bytes. Print adds cleaned text to
 * lineBuffer, and Lf calls flushLine, which centres, rewrites the total word, fits the text to the
 * paper width and appends the commands to `rows`. The builder passed to Print and Lf is left
 * untouched, so the output has to be read from `rows`, which no method here empties. Status and
 * text cleaning are delegated to a DitronITDriver for the same printer.
 */
#include "ditron_it_non_fiscal_driver.h"

#include <utility>

#include <boost/json/value.hpp>

#include <QRegularExpression>
#include <QString>

#include "foundation/json.h"
#include "model/config/truncated_string.h"
#include "model/printing/printer_status.h"
#include "model/printing/status_command.h"
#include "spooler/drivers/ditron_it_driver.h"

namespace km {

namespace {

// The fiscal printers refuse a non-fiscal line that holds the word of a bill's total.
const QRegularExpression& forbiddenTotalWord() {
    static const QRegularExpression word(QStringLiteral("TOTALE"), QRegularExpression::CaseInsensitiveOption);
    return word;
}

// Only the right end is trimmed; blanks on the left stay because they carry the centring.
QString trimmedRight(QString s) {
    qsizetype end = s.size();
    while (end > 0 && s.at(end - 1).isSpace()) --end;
    s.truncate(end);
    return s;
}

QString fromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

std::string cut(const QString& s, int width) {
    return TruncatedString::truncate(s.toStdString(), width);
}

}  // namespace

DitronITNonFiscalDriver::DitronITNonFiscalDriver(Printer p) : Driver(std::move(p)) {
    addFunctions({"Print(what)", "Lf()", "Center(text)", "CenterMode(onoff)", "PrintBarcode(text)",
                  "PrintQR(text)", "OpenCashBox()", "Bold(onoff)", "FontSize(w,h)",
                  "PrintImage(image,size,alignment)", "PaperCut(mode)", "Underline(onoff)", "Reverse(onoff)",
                  "CodePage(code)", "SelectVariantColor()", "DeselectVariantColor()"});
}

// Defined here because the header only forward-declares DitronITDriver, and unique_ptr needs the
// complete type to delete it.
DitronITNonFiscalDriver::~DitronITNonFiscalDriver() = default;

DitronITDriver& DitronITNonFiscalDriver::statusDriver() const {
    if (!_statusDriver) _statusDriver = std::make_unique<DitronITDriver>(printer);
    return *_statusDriver;
}

std::vector<StatusCommand> DitronITNonFiscalDriver::getStatusCommands() const {
    return statusDriver().getStatusCommands();
}

PrinterStatus& DitronITNonFiscalDriver::updateStatus(const StatusCommand& command, PrinterStatus& status,
                                                     const StatusReply& reply) {
    return statusDriver().updateStatus(command, status, reply);
}

std::string DitronITNonFiscalDriver::sanitizeText(std::string_view text) const {
    // This rule turns an apostrophe into a dot, so text added by Print cannot close the quoted
    // RIGA value early.
    return statusDriver().sanitizeText(text);
}

void DitronITNonFiscalDriver::Print(QByteArray&, const Arguments& arguments) {
    const std::string what = arguments.empty() ? std::string() : json::textForm(arguments.front());
    lineBuffer += sanitizeText(what);
}

void DitronITNonFiscalDriver::Lf(QByteArray&, const Arguments&) {
    flushLine();
}

int DitronITNonFiscalDriver::lineWidth() const {
    return printer.checkBoolFlag("print_width_58") ? 32 : 41;
}

std::vector<std::string> DitronITNonFiscalDriver::flushLine() {
    std::string line = std::exchange(lineBuffer, std::string());
    const int width = lineWidth();
    if (_centerMode && !line.empty()) line = centerText(line, width);
    QString text = fromUtf8(line);
    // The replacement is six characters long like the word itself, so the centring done above
    // still holds. Matching ignores case and word limits: "Subtotale" becomes "SubTOT.  ".
    text.replace(forbiddenTotalWord(), QStringLiteral("TOT.  "));
    std::vector<std::string> made;
    // An empty line comes back from fitRow as one empty row and is sent as a single blank, "NOFIS
    // RIGA=' '", so it still takes up a row.
    for (const std::string& row : fitRow(trimmedRight(text).toStdString(), width))
        made.push_back("NOFIS RIGA='" + (row.empty() ? std::string(" ") : row) + "'");
    // The same commands are both stored and returned; a caller that sends the result and later
    // `rows` would send them twice.
    rows.insert(rows.end(), made.begin(), made.end());
    return made;
}

std::vector<std::string> DitronITNonFiscalDriver::fitRow(std::string_view text, int width) {
    // Widths are counted on the QString, not on UTF-8 bytes, so a two-byte letter takes one
    // column.
    const QString s = fromUtf8(text);
    if (s.size() <= width) return {std::string(text)};
    const qsizetype blank = s.lastIndexOf(QLatin1Char(' '));
    const QString head = blank > 0 ? trimmedRight(s.left(blank)) : QString();
    const QString tail = blank >= 0 ? s.mid(blank + 1) : s;
    // No blank at all, or nothing but blanks before the last word, leaves nothing to split: the
    // text becomes one shortened row.
    if (head.isEmpty()) return {cut(s, width)};
    // The 1 keeps at least one blank between the parts. With width 32, "Pane", 30 blanks and
    // "1.50" make 38 characters, but 4 + 1 + 4 fits, so "Pane" is padded to 28 and "1.50" ends at
    // column 32.
    if (head.size() + 1 + tail.size() <= width)
        return {(head.leftJustified(width - tail.size(), QLatin1Char(' ')) + tail).toStdString()};
    // With width 32, a head of 30 and a last word of 6 need 37 columns, so the head gets its own
    // row and the word follows on the next, after 26 blanks.
    return {cut(head, width),
            fromUtf8(cut(tail, width)).rightJustified(width, QLatin1Char(' ')).toStdString()};
}

std::string DitronITNonFiscalDriver::centerText(std::string_view text, int width) {
    const QString s = fromUtf8(text);
    if (s.size() >= width) return std::string(text);
    // The division rounds down, so an odd gap leaves the spare column on the right: 10 characters
    // in a width of 41 get 15 blanks in front.
    return std::string(std::size_t((width - s.size()) / 2), ' ') + std::string(text);
}

}  // namespace km
