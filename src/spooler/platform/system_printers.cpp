#include "system_printers.h"

#include <algorithm>
#include <cctype>
#include <thread>

#include <QCoreApplication>

#include <cups/cups.h>

#include "process_wide.h"
#include "wait_queue.h"

namespace km {

namespace {

using Printers = ProcessWide<SystemPrinters, CupsPrinters>;

// Gives up a blocked exchange with the scheduler once the time-out has passed.
int giveUp(http_t*, void*) {
    return 0;
}

struct Connection {
    http_t* http = nullptr;
    ~Connection() {
        if (http) httpClose(http);
    }
};

std::string failure(std::string_view what) {
    std::string text = "Errore: ";
    text += what;
    const char* detail = cupsLastErrorString();
    if (detail && *detail) {
        text += ": ";
        text += detail;
    }
    return text;
}

// Every byte but the unreserved ones as %XX.
std::string percentEncoded(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += c;
        } else {
            out += '%';
            out += hex[u >> 4];
            out += hex[u & 0x0F];
        }
    }
    return out;
}

}  // namespace

SystemPrinters& SystemPrinters::instance() {
    return Printers::get();
}

void SystemPrinters::setInstanceForTests(std::unique_ptr<SystemPrinters> printers) {
    Printers::replace(std::move(printers));
}

bool CupsPrinters::isQueueName(std::string_view name) {
    if (name.empty() || name.size() > 127) return false;
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7F || std::string_view("/\\?'\"#@").find(c) != std::string_view::npos)
            return false;
    }
    return true;
}

namespace {

// One raw job through the CUPS interface, which blocks in every call (each for at most the time-out).
std::optional<std::string> printRawBlocking(const std::string& server, std::chrono::milliseconds timeout,
                                            const std::string& jobTitle, const std::string& printerName,
                                            const QByteArray& data) {
    std::string host = server.empty() ? std::string(cupsServer()) : server;
    int port = ippPort();
    if (!host.empty() && host.front() != '/') {
        const auto colon = host.rfind(':');
        if (colon != std::string::npos && host.find(']', colon) == std::string::npos) {
            port = std::atoi(host.c_str() + colon + 1);
            host.erase(colon);
        }
    }
    const int ms = int(timeout.count());
    Connection connection;
    connection.http =
        httpConnect2(host.c_str(), port, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_IF_REQUESTED, 1, ms, nullptr);
    if (!connection.http) return failure("servizio di stampa non raggiungibile");
    httpSetTimeout(connection.http, double(ms) / 1000.0, giveUp, nullptr);

    // One Print-Job request addressed to the queue itself: the name goes into the printer's
    // address, percent-encoded, and nowhere else.
    const std::string resource = "/printers/" + percentEncoded(printerName);
    const std::string uri = "ipp://localhost" + resource;
    ipp_t* request = ippNewRequest(IPP_OP_PRINT_JOB);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, jobTitle.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr, CUPS_FORMAT_RAW);
    // The length is the whole body's: the request's attributes and the document.
    http_status_t sent = cupsSendRequest(connection.http, request, resource.c_str(),
                                         ippLength(request) + std::size_t(data.size()));
    if (sent == HTTP_STATUS_CONTINUE && !data.isEmpty())
        sent = cupsWriteRequestData(connection.http, data.constData(), std::size_t(data.size()));
    // Small writes wait in the connection's buffer: they must leave before the answer is read.
    if (sent == HTTP_STATUS_CONTINUE && httpFlushWrite(connection.http) < 0) sent = HTTP_STATUS_ERROR;
    ipp_t* response =
        sent == HTTP_STATUS_CONTINUE ? cupsGetResponse(connection.http, resource.c_str()) : nullptr;
    ippDelete(request);
    ipp_attribute_t* id = response ? ippFindAttribute(response, "job-id", IPP_TAG_INTEGER) : nullptr;
    const int job = id ? ippGetInteger(id, 0) : 0;
    const bool accepted = response && ippGetStatusCode(response) <= IPP_STATUS_OK_CONFLICTING && job > 0;
    ippDelete(response);
    if (!accepted) return failure("lavoro non accettato dalla stampante " + printerName);
    return "OK " + std::to_string(job);
}

// The answer of a worker thread, handed to the event loop.
struct Handoff {
    std::optional<std::string> answer;
    bool done = false;
    WaitQueue arrived;
};

}  // namespace

CupsPrinters::CupsPrinters() = default;

QCoro::Task<std::optional<std::string>> CupsPrinters::printRaw(std::string printerName, QByteArray data) {
    if (!isQueueName(printerName)) co_return std::string("Errore: nome di stampante non valido");

    // Everything the job needs is its own from here on: this object may go while the job waits.
    const AsyncLock workers = _workers;
    std::string host = server;
    const std::chrono::milliseconds limit = timeout;
    std::string title = jobTitle;
    QCoro::Task<std::optional<AsyncLock::Guard>> waiting = workers.lock();
    auto turn = std::make_shared<AsyncLock::Guard>(std::move(*co_await waiting));

    // The CUPS interface blocks: the exchange runs on a worker thread, with its own copies of
    // everything it needs, and only its answer comes back, through the event loop, which never
    // waits for the scheduler. The worker goes on to the next job waiting when the answer is
    // back; should this task go first, the answer finds nobody and is dropped.
    auto handoff = std::make_shared<Handoff>();
    std::thread([turn = std::move(turn), weak = std::weak_ptr<Handoff>(handoff), host = std::move(host),
                 limit, title = std::move(title), printerName = std::move(printerName),
                 data = std::move(data)]() mutable {
        std::optional<std::string> answer = printRawBlocking(host, limit, title, printerName, data);
        // The turn goes back to the event loop, the only place that touches the lock.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [turn = std::move(turn), weak, answer = std::move(answer)]() mutable {
                turn.reset();
                if (const auto waiting = weak.lock()) {
                    waiting->answer = std::move(answer);
                    waiting->done = true;
                    waiting->arrived.wakeAll();
                }
            },
            Qt::QueuedConnection);
    }).detach();
    while (!handoff->done) {
        WaitQueue::Wait wait = handoff->arrived.wait();
        co_await wait;
    }
    co_return handoff->answer;
}

}  // namespace km
