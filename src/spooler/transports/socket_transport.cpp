/*
 * Sends raw bytes to a printer over TCP, either a whole job or a series of status commands whose
 * replies go to the driver. Both operations hold the device lock from before they look at the
 * connection until they return, so their bytes do not mix. Each one uses the stored connection or
 * opens a new one, writes, waits for the link to finish, then closes it and clears the stored
 * pointer. A failure shows as false for a job and as a status code for a query.
 */
#include "socket_transport.h"

#include <stdexcept>
#include <utility>

#include "foundation/error_text.h"
#include "foundation/logger.h"
#include "model/printing/status_command.h"
#include "spooler/drivers/driver.h"
#include "spooler/platform/tcp_link.h"

namespace km {

namespace {

MorvexLogger& log() {
    return Logging::logger();
}

// The first bytes as decimal numbers: "[16, 4, 1]", and the size of a longer chunk.
std::string bytesText(const QByteArray& bytes) {
    constexpr qsizetype kShown = 16;
    std::string text = "[";
    for (qsizetype i = 0; i < std::min(bytes.size(), kShown); ++i) {
        if (i) text += ", ";
        // The cast keeps bytes above 127 positive where char is signed: 0xFF prints as 255, not as
        // -1.
        text += std::to_string(static_cast<unsigned char>(bytes[i]));
    }
    return text + "]" + cutNote(std::size_t(bytes.size()), std::size_t(kShown));
}

}  // namespace

std::shared_ptr<SocketTransport> SocketTransport::createSocketTransport(std::string address,
                                                                        std::uint16_t port) {
    return std::shared_ptr<SocketTransport>(new SocketTransport(std::move(address), port));
}

SocketTransport::SocketTransport(std::string address, std::uint16_t port)
    : _address(std::move(address)), _port(port) {
    log().d("SocketTransport initialize with address: " + logExcerpt(_address) +
            " and port: " + std::to_string(_port) + "}");
}

// Asks for the configured limit at each call unless the field is set, so a change applies to the
// next operation.
std::chrono::milliseconds SocketTransport::_answerTimeout() const {
    return answerTimeout.value_or(PrintTimeouts::answer());
}

// Call it with the device lock held, since it replaces _connection. The link is stored only once
// it is connected; if connecting throws, _connection stays as it was.
QCoro::Task<std::shared_ptr<TcpLink>> SocketTransport::_connect() {
    auto link = std::make_shared<TcpLink>();
    QCoro::Task<void> connecting =
        link->connect(_address, _port, connectTimeout.value_or(PrintTimeouts::connect()), reachAddress());
    co_await connecting;
    link->limitSendBuffer(kSendBufferBytes);
    _connection = link;
    co_return link;
}

// A missing payload raises an exception, while connection and sending failures return false so
// that the caller can schedule the job again. False does not prove that nothing was printed: the
// bytes may have left before the wait for the printer ran out.
QCoro::Task<bool> SocketTransport::deliver(PrintJob job) {
    if (!job.doc.payload)
        throw std::invalid_argument("Il lavoro " + job.id + " non ha contenuto da stampare");
    // The size is passed explicitly because printer data may contain zero bytes, at which a plain
    // C string would end.
    QByteArray payload(job.doc.payload->data(), qsizetype(job.doc.payload->size()));
    // One copy is enough while the job waits for its turn and for the printer.
    job.doc.payload.reset();

    // Waits for its turn without a limit and keeps the lock until the method returns.
    QCoro::Task<std::optional<AsyncLock::Guard>> locking = lock().lock();
    const std::optional<AsyncLock::Guard> guard = co_await locking;

    std::shared_ptr<TcpLink> link = _connection;
    if (!link) {
        try {
            QCoro::Task<std::shared_ptr<TcpLink>> connecting = _connect();
            link = co_await connecting;
        } catch (...) {
            // The error stops here; link stays null and the check below turns that into false.
            log().w("Socket connection error " + describeError(std::current_exception()));
        }
    }
    if (!link) {
        log().e("Failure to deliver payload. return false to caller to let message be rescheduled");
        co_return false;
    }

    // What the printer sends meanwhile is of no use to the job.
    link->dropReceived();
    bool written = true;
    try {
        // Moves the bytes out and leaves payload empty, so this method keeps no copy of its own
        // during the waits below.
        link->write(std::exchange(payload, QByteArray()));
    } catch (...) {
        log().d("Error sending data: " + describeError(std::current_exception()));
        // A failed write does not return at once: the code still goes through flush, finish and
        // close, and the flag makes the result false at the end.
        written = false;
    }
    bool done = false;
    try {
        // Flush and finish each get the full limit, so the two waits together can take longer than
        // one answer time-out.
        const auto limit = _answerTimeout();
        QCoro::Task<void> flushing = link->flush(limit);
        co_await flushing;
        log().d("Wait for socket done");
        // The printer closes its side once it has taken everything.
        QCoro::Task<void> finishing = link->finish(limit);
        co_await finishing;
        log().d("Got done from socket");
        // Reached only when both waits ended without an exception.
        done = true;
    } catch (...) {
        log().w("Error sending data on channel " + describeError(std::current_exception()));
    }
    // Whatever happened, the next call starts on a connection of its own.
    link->close();
    if (_connection == link) _connection.reset();
    co_return done&& written;
}

// Starts from code 0 and lets the driver refine it reply by reply. If no command is answered, code
// 0 is what the caller gets; if the connection cannot be made, it is code 2.
QCoro::Task<std::optional<PrinterStatus>> SocketTransport::getDeviceStatus(Driver& driver) {
    PrinterStatus status = statusWithCode(0);
    HasPrinterStatus* reader = &driver.requireStatusSupport();
    const std::vector<StatusCommand> commands = reader->getStatusCommands();

    QCoro::Task<std::optional<AsyncLock::Guard>> locking = lock().lock();
    const std::optional<AsyncLock::Guard> guard = co_await locking;

    std::shared_ptr<TcpLink> link = _connection;
    try {
        if (!link) {
            QCoro::Task<std::shared_ptr<TcpLink>> connecting = _connect();
            link = co_await connecting;
        }
        // Bounds what an endless or foreign reply can pile up; the TooLarge branch below deals
        // with a reply that goes beyond it.
        link->keepAtMost(kStatusReplyBytes);
        link->setChunkObserver([](const QByteArray& chunk) {
            log().d([&chunk] { return "Received " + bytesText(chunk) + " from printer"; });
        });
        // Each command has its own try, so one that fails or stays unanswered does not keep the
        // next from being sent.
        for (const StatusCommand& command : commands) {
            try {
                // Bytes that came late for an earlier command are no reply to this one.
                link->takeReceived();
                link->write(QByteArray(command.command.data(), qsizetype(command.command.size())));
                // statusTimeout applies to the flush and again to the read, for each command, so
                // the whole query can take several times that long.
                QCoro::Task<void> flushing = link->flush(statusTimeout);
                co_await flushing;
                log().d("Waiting for read task complete");
                QCoro::Task<std::optional<QByteArray>> reading = link->read(statusTimeout);
                const std::optional<QByteArray> reply = co_await reading;
                if (!reply) log().d("Timeout waiting for status");
                log().d("Read task completed");
                // Silence leaves the status as the earlier commands made it.
                if (!reply || reply->isEmpty()) continue;
                log().d("Got " + std::to_string(reply->size()) + " bytes from printer. Pass them to driver");
                // The same status object is passed for every command, so the driver adds to what
                // earlier replies set.
                reader->updateStatus(command, status, StatusReply{*reply, std::nullopt});
            } catch (const LinkError& e) {
                // Also discards what earlier commands had found and sends no further ones. Other
                // link errors are only logged, and the loop goes on.
                if (e.kind() == LinkError::Kind::TooLarge) {
                    // No status reply is that long: whatever answers there, its status is unknown.
                    log().w(std::string("Risposta di stato non valida: ") + e.what());
                    status = statusWithCode(0);
                    break;
                }
                log().d(std::string("Exception in flushing socket ") + e.what());
            } catch (...) {
                log().d("Exception in flushing socket " + describeError(std::current_exception()));
            }
        }
        link->setChunkObserver(nullptr);
        // The status is already known here, so a failure to finish is logged without changing it.
        try {
            log().d("Wait for socket done");
            QCoro::Task<void> finishing = link->finish(_answerTimeout());
            co_await finishing;
            log().d("Got done from socket");
        } catch (...) {
            log().w("Error sending data on channel " + describeError(std::current_exception()));
        }
    } catch (...) {
        log().w("Socket exception error on \"connect\" " + describeError(std::current_exception()));
        // Overwrites whatever was gathered. Errors of single commands and of the final wait are
        // caught further in, so it is mainly a failed connection that ends up here.
        status = statusWithCode(2);
    }
    // Whatever happened, the next call starts on a connection of its own.
    if (link) {
        // Removed again here because an exception may have skipped the removal above. After a
        // failed connect link is null and there is nothing to close.
        link->setChunkObserver(nullptr);
        link->close();
    }
    if (_connection == link) _connection.reset();
    co_return status;
}

}  // namespace km
