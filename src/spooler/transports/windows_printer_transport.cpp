/*
 * Passes a job's payload to the operating system's print interface under the stored printer name
 * and judges the result from the text that comes back. A job without payload throws to the caller
 * rather than returning false.
 */
#include "windows_printer_transport.h"

#include <stdexcept>

#include "foundation/logger.h"
#include "spooler/platform/system_printers.h"

namespace km {

namespace {

// Formats names for the log: "A" and "B" give "[A, B]", and an empty list gives "[]".
std::string joined(const std::vector<std::string>& names) {
    std::string text = "[";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i) text += ", ";
        text += names[i];
    }
    return text + "]";
}

}  // namespace

std::shared_ptr<WindowsPrinterTransport> WindowsPrinterTransport::createWindowsPrinterTransport(
    std::string printerName) {
    return std::shared_ptr<WindowsPrinterTransport>(new WindowsPrinterTransport(std::move(printerName)));
}

WindowsPrinterTransport::WindowsPrinterTransport(std::string printerName)
    : _printerName(std::move(printerName)) {
    Logging::logger().d("WindowsPrinterTransport initialize with printerName: " + logExcerpt(_printerName));
}

QCoro::Task<bool> WindowsPrinterTransport::deliver(PrintJob job) {
    Logging::logger().d("Try to deliver payload to printer " + logExcerpt(joined(job.doc.printerNames)));
    if (!job.doc.payload)
        throw std::invalid_argument("Il lavoro " + job.id + " non ha contenuto da stampare");
    // The QByteArray constructor copies the bytes, so the print call has its own data and does not
    // point into the job.
    QCoro::Task<std::optional<std::string>> printing = SystemPrinters::instance().printRaw(
        _printerName, QByteArray(job.doc.payload->data(), qsizetype(job.doc.payload->size())));
    // No answer becomes an empty text, which does not start with "OK" and so counts as not
    // delivered.
    const std::string answer = (co_await printing).value_or("");
    Logging::logger().d("Delivery result is " + answer);
    co_return answer.starts_with("OK");
}

}  // namespace km
