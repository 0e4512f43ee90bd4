// A run of the program for one fiscal job, for the tests that kill it at each step of the job and
// run it again on the same folder. Arguments: the journal's file, the printer as JSON, the job as
// JSON, and optionally where to die: "write:N" (right before the N-th write to the journal, its
// temporary files included), "cut:N" (in the middle of the N-th write, half of it written) or
// "sync:N" (right after the N-th flush of them to the disk). Ends with
// 0 when the job printed (or was confirmed), 1 when it did not, 2 when it was refused, with the
// reason on standard output.
//
// A printer's host name, as a shop's resolver would answer it: the name in KM_TEST_LOOPBACK_NAME
// (in any letter case, with or without the dot that may end it) resolves to the loopback address
// after KM_TEST_LOOKUP_MS milliseconds, for the journal's look-up and the connection's alike. The
// journal waits at most 100 ms for a look-up.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <dlfcn.h>
#include <limits.h>
#include <netdb.h>
#include <signal.h>
#include <strings.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

#include "foundation/error_text.h"
#include "foundation/json.h"
#include "model/printing/print_job.h"
#include "model/printing/printer.h"
#include "spooler/fiscal_journal.h"
#include "spooler/platform/device_endpoint.h"
#include "spooler/spooler.h"
#include "spooler/transports/ditron_steaming_wec.h"
#include "spooler/transports/epson_upos_http_transport.h"
#include "spooler/transports/fiscal_transport.h"

namespace {

// Where the run dies: before the n-th write, or after the n-th flush, of the journal's files.
std::string gJournal;
char gWhen = 0;
int gAt = 0, gWrites = 0, gSyncs = 0;

// The name that resolves to the loopback address, and how long its look-up takes.
std::string gLoopbackName;
int gLookupMs = 0;

bool isLoopbackName(const char* node) {
    if (!node || gLoopbackName.empty()) return false;
    std::string name = node;
    if (name.size() > 1 && name.back() == '.') name.pop_back();
    return ::strcasecmp(name.c_str(), gLoopbackName.c_str()) == 0;
}

bool isJournal(int fd) {
    if (gJournal.empty() || fd <= 2) return false;
    char link[64];
    char target[PATH_MAX];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    return n > 0 && std::string_view(target, std::size_t(n)).starts_with(gJournal);
}

template <class Function>
Function next(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

void afterSync(int fd) {
    if (gWhen == 's' && isJournal(fd) && ++gSyncs == gAt) ::raise(SIGKILL);
}

QCoro::Task<int> deliver(km::Printer printer, km::PrintJob job) {
    const std::shared_ptr<km::Transport> transport = km::Spooler::initTransport(printer);
    if (auto line = std::dynamic_pointer_cast<km::DitronSteamingWEC>(transport)) {
        line->timing.connect = std::chrono::milliseconds(2000);
        line->timing.beforeCommand = std::chrono::milliseconds(1);
        line->timing.reply = std::chrono::milliseconds(5000);
        line->retryPause = std::chrono::milliseconds(5);
    }
    if (auto epson = std::dynamic_pointer_cast<km::EpsonUPOSHTTPTransport>(transport)) {
        epson->connectTimeout = std::chrono::milliseconds(2000);
        epson->answerTimeout = std::chrono::milliseconds(5000);
    }
    if (auto fiscal = std::dynamic_pointer_cast<km::FiscalTransport>(transport))
        fiscal->resolveLimit = std::chrono::milliseconds(100);
    try {
        QCoro::Task<bool> delivering = transport->deliver(job);
        co_return co_await delivering ? 0 : 1;
    } catch (...) {
        std::printf("%s\n", km::describeError(std::current_exception()).c_str());
        co_return 2;
    }
}

}  // namespace

extern "C" ssize_t write(int fd, const void* data, size_t size) {
    static const auto real = next<ssize_t (*)(int, const void*, size_t)>("write");
    if ((gWhen == 'w' || gWhen == 'c') && isJournal(fd) && ++gWrites == gAt) {
        if (gWhen == 'c') real(fd, data, size / 2);
        ::raise(SIGKILL);
    }
    return real(fd, data, size);
}

extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** found) {
    static const auto real =
        next<int (*)(const char*, const char*, const addrinfo*, addrinfo**)>("getaddrinfo");
    if (isLoopbackName(node)) {
        // Qt looks names up on threads of its own: the wait holds up no event loop.
        std::this_thread::sleep_for(std::chrono::milliseconds(gLookupMs));
        node = "127.0.0.1";
    }
    return real(node, service, hints, found);
}

extern "C" int fsync(int fd) {
    static const auto real = next<int (*)(int)>("fsync");
    const int result = real(fd);
    afterSync(fd);
    return result;
}

extern "C" int fdatasync(int fd) {
    static const auto real = next<int (*)(int)>("fdatasync");
    const int result = real(fd);
    afterSync(fd);
    return result;
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 4) return 3;
    gLoopbackName = qEnvironmentVariable("KM_TEST_LOOPBACK_NAME").toStdString();
    gLookupMs = qEnvironmentVariableIntValue("KM_TEST_LOOKUP_MS");
    const std::string path = argv[1];
    const km::Printer printer = km::json::readRecordText<km::Printer>(argv[2]);
    const km::PrintJob job = km::json::readRecordText<km::PrintJob>(argv[3]);
    if (argc > 4) {
        gWhen = argv[4][0];
        const char* colon = std::strchr(argv[4], ':');
        gAt = colon ? std::atoi(colon + 1) : 0;
        gJournal =
            QDir(QFileInfo(QString::fromStdString(path)).absolutePath()).canonicalPath().toStdString() + "/" +
            QFileInfo(QString::fromStdString(path)).fileName().toStdString();
    }
    km::FiscalJournal::setSharedForTests(std::make_shared<km::FiscalJournal>([path] { return path; }));
    int code = 3;
    QTimer::singleShot(0, [&] {
        [](km::Printer p, km::PrintJob j, int& out) -> QCoro::Task<> {
            QCoro::Task<int> running = deliver(std::move(p), std::move(j));
            out = co_await running;
            std::fflush(stdout);
            // A look-up given up by the journal still runs: the run ends once Qt has answered it.
            for (int i = 0; i < 1000 && km::DeviceEndpoint::lookupsInFlight() > 0; ++i) {
                QCoro::Task<> pause = QCoro::sleepFor(std::chrono::milliseconds(10));
                co_await pause;
            }
            QCoreApplication::exit(0);
        }(printer, job, code);
    });
    QCoreApplication::exec();
    return code;
}
