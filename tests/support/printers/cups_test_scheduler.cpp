/*
 * Runs a private cupsd for a test and adds queues to it over IPP. start() finds the installed
 * parts, writes two configuration files into a temporary folder, launches the process and polls
 * until it is ready. The port chosen there is what server() and addRawQueue() use, so start() must
 * have succeeded before them. The error log serves twice: start() reads the scheduler's progress
 * from it, and failure messages quote it.
 */
#include "cups_test_scheduler.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <cups/cups.h>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace km::test {

namespace {

// The order of the candidates is the preference. A null string means none exists, which the
// callers test with isEmpty().
QString firstExisting(const QStringList& candidates) {
    for (const QString& c : candidates)
        if (QFileInfo(c).exists()) return c;
    return {};
}

bool writeFile(const QString& path, const QByteArray& text) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

// Port 0 asks the system for a free port, and the probe gives it up again on return. 0 can also
// stand for failure, since no listener ever gets that number.
int freePort() {
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

}  // namespace

CupsTestScheduler::CupsTestScheduler() = default;

CupsTestScheduler::~CupsTestScheduler() {
    // Asks first and kills after 5 seconds. This happens before the members go, so the process has
    // been told to stop before its temporary folder is removed.
    if (_cupsd && _cupsd->state() != QProcess::NotRunning) {
        _cupsd->terminate();
        if (!_cupsd->waitForFinished(5000)) {
            _cupsd->kill();
            _cupsd->waitForFinished(2000);
        }
    }
}

std::optional<std::string> CupsTestScheduler::start() {
    QString cupsd = QStandardPaths::findExecutable(QStringLiteral("cupsd"));
    // The first search covers PATH, which for ordinary users often lacks the sbin folders.
    if (cupsd.isEmpty())
        cupsd = QStandardPaths::findExecutable(QStringLiteral("cupsd"),
                                               {"/usr/sbin", "/usr/local/sbin", "/sbin"});
    if (cupsd.isEmpty()) return "cupsd is not installed (Debian package cups-daemon)";
    const QString serverBin = firstExisting({"/usr/lib/cups", "/usr/libexec/cups", "/usr/local/lib/cups"});
    if (serverBin.isEmpty() || !QFileInfo(serverBin + "/backend/socket").isExecutable())
        return "the CUPS socket back end is not installed (Debian package cups)";
    const QString dataDir = firstExisting({"/usr/share/cups", "/usr/local/share/cups"});
    if (dataDir.isEmpty()) return "the CUPS data folder is missing";

    _dir = std::make_unique<QTemporaryDir>();
    if (!_dir->isValid()) return "no temporary folder";
    const QString d = _dir->path();
    // The back ends run as the scheduler's user, who must reach the spool folder.
    QFile::setPermissions(d, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                 QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                 QFileDevice::ExeOther);
    for (const char* sub : {"root", "spool", "cache", "state", "log", "tmp"}) QDir(d).mkdir(sub);

    // The port is free when chosen but not held: another process may take it before cupsd binds it.
    // cupsd then logs so and goes on without a listener, while a connection to the port reaches the
    // other holder. So the scheduler is ready once it logged its listener and takes a connection, and
    // a start whose port was taken is tried again on another port.
    const auto logged = [this](const std::string& text) {
        return errorLog().find(text) != std::string::npos;
    };
    // Each attempt takes a new port, writes both files again and starts a new process; the folder
    // is shared by all attempts.
    for (int attempt = 0; attempt < 8; ++attempt) {
        _port = freePort();
        if (_port == 0) return "no free loopback port";
        // Access is decided by the loopback address alone: the policy's Limit All asks for no
        // login, so addRawQueue() can make an administrative request without a password.
        QByteArray conf = "Listen 127.0.0.1:" + QByteArray::number(_port) +
                          "\nLogLevel debug\nBrowsing No\nWebInterface No\nDefaultEncryption Never\n"
                          "<Location />\n  Order allow,deny\n  Allow from 127.0.0.1\n</Location>\n"
                          "<Policy default>\n  <Limit All>\n    Order allow,deny\n    Allow from 127.0.0.1\n"
                          "  </Limit>\n</Policy>\n";
        // All that cupsd writes is pointed into the temporary folder, while ServerBin and DataDir
        // name the installed programs and data.
        QByteArray files = "ServerRoot " + (d + "/root").toUtf8() + "\nRequestRoot " +
                           (d + "/spool").toUtf8() + "\nCacheDir " + (d + "/cache").toUtf8() + "\nStateDir " +
                           (d + "/state").toUtf8() + "\nTempDir " + (d + "/tmp").toUtf8() + "\nErrorLog " +
                           (d + "/log/error_log").toUtf8() + "\nAccessLog " +
                           (d + "/log/access_log").toUtf8() + "\nPageLog " + (d + "/log/page_log").toUtf8() +
                           "\nPrintcap " + (d + "/printcap").toUtf8() + "\nServerBin " + serverBin.toUtf8() +
                           "\nDataDir " + dataDir.toUtf8() + "\nFileDevice No\n";
        if (::geteuid() != 0) {
            // Run as ourselves: a scheduler that is not root cannot change its user.
            if (const passwd* user = ::getpwuid(::geteuid()))
                files += "User " + QByteArray(user->pw_name) + "\n";
            // A group without an entry gives null; the line is then left out and cupsd uses its
            // default.
            if (const group* g = ::getgrgid(::getegid())) files += "Group " + QByteArray(g->gr_name) + "\n";
        }
        if (!writeFile(d + "/root/cupsd.conf", conf) || !writeFile(d + "/root/cups-files.conf", files))
            return "cannot write the scheduler's configuration";

        _cupsd = std::make_unique<QProcess>();
        // Standard error is merged in, so that the readAll() in the last message below gives both
        // streams.
        _cupsd->setProcessChannelMode(QProcess::MergedChannels);
        // -f keeps cupsd in the foreground. Otherwise it would detach, and the QProcess would no
        // longer stand for the scheduler that has to be watched and stopped.
        _cupsd->start(cupsd, {"-f", "-c", d + "/root/cupsd.conf", "-s", d + "/root/cups-files.conf"});
        if (!_cupsd->waitForStarted(5000))
            return "cupsd does not start: " + _cupsd->errorString().toStdString();
        QDeadlineTimer ready(15000);
        const std::string listening = "Listening to 127.0.0.1:" + std::to_string(_port);
        bool taken = false;
        // The loop ends without success when the time is up, when the process has stopped or when
        // the log tells of a taken port. The three cases are told apart below: a taken port and a
        // stopped process lead to another attempt, a timeout to an error.
        while (!ready.hasExpired() && _cupsd->state() == QProcess::Running &&
               !(taken = logged("Unable to open listen socket"))) {
            if (logged(listening)) {
                QTcpSocket probe;
                probe.connectToHost(QHostAddress::LocalHost, quint16(_port));
                if (probe.waitForConnected(200)) return std::nullopt;
            }
            QThread::msleep(50);
        }
        if (taken) {
            _cupsd->kill();
            _cupsd->waitForFinished(2000);
            // The next attempt logs to the same path. The old "Unable to open listen socket" left
            // there would make it look as if the new port were taken too.
            QFile::remove(d + "/log/error_log");
            continue;
        }
        // Still running but not ready after the full time: this is reported at once, as a wait of
        // 15 seconds for each of eight attempts would take two minutes.
        if (_cupsd->state() == QProcess::Running) {
            _cupsd->kill();
            _cupsd->waitForFinished(2000);
            return "cupsd does not listen within 15 seconds: " + errorLog();
        }
        // It stopped, perhaps because another process took the port first: try another.
        _cupsd->waitForFinished(1000);
    }
    return "cupsd stops at once: " + (_cupsd ? _cupsd->readAll().toStdString() : std::string()) + errorLog();
}

std::string CupsTestScheduler::server() const {
    return "127.0.0.1:" + std::to_string(_port);
}

// Sends one CUPS-Add-Modify-Printer request. No driver file goes with it, which makes the queue
// raw, and a name that already exists is modified instead of added.
std::optional<std::string> CupsTestScheduler::addRawQueue(const std::string& name,
                                                          const std::string& deviceUri) {
    // IPv4 only, as the configuration listens on 127.0.0.1. The connection attempt gives up after
    // 5000 ms.
    http_t* http =
        httpConnect2("127.0.0.1", _port, nullptr, AF_INET, HTTP_ENCRYPTION_NEVER, 1, 5000, nullptr);
    if (!http) return "cannot reach the test scheduler";
    char uri[1024];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/printers/%s",
                     name.c_str());
    ipp_t* request = ippNewRequest(IPP_OP_CUPS_ADD_MODIFY_PRINTER);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddString(request, IPP_TAG_PRINTER, IPP_TAG_URI, "device-uri", nullptr, deviceUri.c_str());
    // CUPS creates a queue stopped and rejecting jobs, so this attribute and the next one are what
    // enable it.
    ippAddBoolean(request, IPP_TAG_PRINTER, "printer-is-accepting-jobs", 1);
    ippAddInteger(request, IPP_TAG_PRINTER, IPP_TAG_ENUM, "printer-state", IPP_PSTATE_IDLE);
    // cupsDoRequest() frees the request itself, so just the response is deleted here; ippDelete()
    // accepts the null of a failed request.
    ippDelete(cupsDoRequest(http, request, "/admin/"));
    // The IPP success codes up to this one are 0, 1 and 2, so a request with ignored or
    // conflicting attributes still counts as added.
    const bool added = cupsLastError() <= IPP_STATUS_OK_CONFLICTING;
    const std::string why = cupsLastErrorString() ? cupsLastErrorString() : "";
    httpClose(http);
    if (!added) return "the queue was not added: " + why;
    return std::nullopt;
}

std::string CupsTestScheduler::errorLog() const {
    if (!_dir) return {};
    QFile log(_dir->path() + "/log/error_log");
    // No log yet is no error: start() polls before cupsd has created the file and simply finds
    // nothing in it.
    if (!log.open(QIODevice::ReadOnly)) return {};
    // Keeps the end of the log: of 10000 bytes, the last 4000.
    return log.readAll().right(4000).toStdString();
}

}  // namespace km::test
