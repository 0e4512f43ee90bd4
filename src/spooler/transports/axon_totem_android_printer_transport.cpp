/*
 * Passes print jobs and status commands to the totem's plug-in, naming the port taken from the
 * printer's address in each call. Every plug-in call runs under the transport's lock, held for one
 * job or one status command at a time. Failures are caught and logged here: deliver turns them
 * into false and getDeviceStatus into an offline status with an error text.
 */
#include "axon_totem_android_printer_transport.h"

#include <stdexcept>

#include "foundation/error_text.h"
#include "foundation/logger.h"
#include "model/printing/status_command.h"
#include "spooler/drivers/driver.h"
#include "spooler/platform/cv_axonandroidtotemprinter.h"

namespace km {

namespace {

MorvexLogger& log() {
    return Logging::logger();
}

// Two digits for each byte with blanks between, so the bytes 0x10 0x04 read "10 04" in the log.
std::string hexText(const QByteArray& bytes) {
    return bytes.toHex(' ').toStdString();
}

}  // namespace

std::shared_ptr<AxonTotemAndroidPrinterTransport>
AxonTotemAndroidPrinterTransport::createAxonTotemAndroidPrinterTransport(const std::string& address) {
    // Without a ":" find gives npos and substr keeps the whole address. The constructor is
    // private, which rules out std::make_shared.
    return std::shared_ptr<AxonTotemAndroidPrinterTransport>(
        new AxonTotemAndroidPrinterTransport(address.substr(0, address.find(':'))));
}

AxonTotemAndroidPrinterTransport::AxonTotemAndroidPrinterTransport(std::string port)
    : _port(std::move(port)) {}

QCoro::Task<bool> AxonTotemAndroidPrinterTransport::deliver(PrintJob job) {
    try {
        QCoro::Task<std::optional<AsyncLock::Guard>> locking = lock().lock();
        const std::optional<AsyncLock::Guard> guard = co_await locking;
        if (!job.doc.payload)
            throw std::invalid_argument("il lavoro " + job.id + " non ha contenuto da stampare");
        // The size is passed along with the data, so zero bytes inside the payload do not cut the
        // job short.
        QCoro::Task<std::optional<bool>> printing = CvAxonandroidtotemprinter::printData(
            QByteArray(job.doc.payload->data(), qsizetype(job.doc.payload->size())),
            QString::fromStdString(_port));
        const std::optional<bool> printed = co_await printing;
        // No result from the plug-in counts as not printed.
        co_return printed.value_or(false);
    } catch (...) {
        log().e("AxonTotemAndroidPrinterTransport deliver error: " + describeError(std::current_exception()),
                std::current_exception());
    }
    co_return false;
}

QCoro::Task<std::optional<PrinterStatus>> AxonTotemAndroidPrinterTransport::getDeviceStatus(Driver& driver) {
    // Declared outside the try, so that the answers already folded in survive when a later command
    // throws.
    PrinterStatus status = statusWithCode(0);
    try {
        HasPrinterStatus* reader = driver.statusSupport();
        // Thrown to the catch below, so a driver without status support yields an offline status
        // and not an exception for the caller.
        if (!reader)
            throw std::invalid_argument("la stampante di tipo " + driver.printer.type +
                                        " non permette di leggerne lo stato");
        const std::vector<StatusCommand> commands = reader->getStatusCommands();
        for (const StatusCommand& command : commands) {
            const QByteArray bytes(command.command.data(), qsizetype(command.command.size()));
            std::optional<QByteArray> answer;
            {
                // The inner block frees the lock after each command, before the answer is logged
                // and interpreted, so a job waiting for the lock need not wait for the whole list.
                QCoro::Task<std::optional<AsyncLock::Guard>> locking = lock().lock();
                const std::optional<AsyncLock::Guard> guard = co_await locking;
                QCoro::Task<std::optional<QByteArray>> asking =
                    CvAxonandroidtotemprinter::getPrinterStatus(bytes, QString::fromStdString(_port));
                answer = co_await asking;
            }
            log().d([&] {
                return "Status command sent: " + hexText(bytes) +
                       " - Result: " + (answer ? hexText(*answer) : "null");
            });
            if (!answer) {
                log().e("No response received for command: " + std::to_string(command.referenceId) + " on " +
                        driver.printer.name);
                // The next command is still asked: one silent command does not end the query or
                // mark the printer offline.
                continue;
            }
            reader->updateStatus(command, status, StatusReply{*answer, std::nullopt});
        }
    } catch (...) {
        const std::string error = describeError(std::current_exception());
        log().e("Error getting printer status: " + error);
        status.addCode(2);
        status.e = "Error: " + error;
    }
    co_return status;
}

}  // namespace km
