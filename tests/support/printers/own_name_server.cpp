/*
 * Runs the current test again in a child process with its own user, mount and network namespaces,
 * and there answers the system resolver's DNS queries over UDP. The parent starts the child
 * through unshare with an environment variable set, then turns its output and exit code into a
 * skip or a failure of its own test. The child finds that variable, brings loopback up and mounts
 * its resolver files, after which the test may start the server. Queries are read from the
 * socket's signal, so the server's thread has to run its event loop during a look-up.
 */
#include "own_name_server.h"

#include <gtest/gtest.h>

#include <cstring>

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTimer>
#include <QUdpSocket>

#ifdef __linux__
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace km::test {

namespace {

// Set in the process that runs the test inside the namespaces.
constexpr char kInside[] = "KM_OWN_NAME_SERVER";
// What that process writes where it cannot set the namespaces up, before the reason.
constexpr char kUnavailable[] = "KM_OWN_NAME_SERVER_UNAVAILABLE: ";

// Folds A to Z alone, whatever the locale. Stored names and received names both pass through it,
// so the map keys agree.
std::string lowered(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return text;
}

#ifdef __linux__
std::string systemError(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// The loopback interface of the new network namespace starts down.
std::optional<std::string> loopbackUp() {
    const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0) return systemError("socket");
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    std::optional<std::string> failure;
    if (::ioctl(s, SIOCGIFFLAGS, &request) != 0) {
        failure = systemError("SIOCGIFFLAGS lo");
    } else {
        // IFF_UP joins the flags just read, because the set request replaces them as a whole.
        request.ifr_flags = short(request.ifr_flags | IFF_UP);
        if (::ioctl(s, SIOCSIFFLAGS, &request) != 0) failure = systemError("SIOCSIFFLAGS lo");
    }
    ::close(s);
    return failure;
}

// The file with the text, mounted over the system's.
std::optional<std::string> mountOver(const QTemporaryDir& dir, const char* name, const QByteArray& text,
                                     const char* system) {
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return "cannot write " + path.toStdString();
    file.close();
    if (::mount(path.toLocal8Bit().constData(), system, nullptr, MS_BIND, nullptr) != 0)
        return systemError(std::string("mount over ") + system);
    return std::nullopt;
}
#endif

// Inside the namespaces: the loopback up, and the system's resolver sent to 127.0.0.1.
std::optional<std::string> setUpInside(int timeoutSeconds, int attempts) {
#ifdef __linux__
    if (const auto failure = loopbackUp()) return failure;
    // Kept for the process's life: the mounts name its files.
    static QTemporaryDir dir;
    if (!dir.isValid()) return "no temporary folder";
    // With timeoutSeconds 1 and attempts 1 the second line reads "options timeout:1 attempts:1".
    const QByteArray resolv = "nameserver 127.0.0.1\noptions timeout:" + QByteArray::number(timeoutSeconds) +
                              " attempts:" + QByteArray::number(attempts) + "\n";
    if (const auto failure = mountOver(dir, "resolv.conf", resolv, "/etc/resolv.conf")) return failure;
    if (const auto failure = mountOver(dir, "nsswitch.conf", "hosts: files dns\n", "/etc/nsswitch.conf"))
        return failure;
    return std::nullopt;
#else
    (void)timeoutSeconds;
    (void)attempts;
    return "namespaces are Linux's";
#endif
}

// In the test's own process: the same test again inside the namespaces, its outcome reported here.
void runInside() {
    // Null outside a running test, so inItsNamespaces() has to be called from a test's body.
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString filter = QString::fromStdString(std::string(test->test_suite_name()) + "." + test->name());
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Without this the child would take the parent's branch and start a further child.
    environment.insert(kInside, "1");
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start("unshare",
                  {"--user", "--map-root-user", "--mount", "--net", QCoreApplication::applicationFilePath(),
                   "--gtest_filter=" + filter, "--gtest_color=no"});
    if (!process.waitForStarted(10000))
        GTEST_SKIP() << "unshare cannot run here: " << process.errorString().toStdString();
    // The sanitizers' runs take longer.
    const bool finished = process.waitForFinished(300000);
    const QByteArray output = process.readAll();
    if (!finished) {
        process.kill();
        process.waitForFinished(5000);
        FAIL() << "the test inside its namespaces did not end:\n" << output.toStdString();
    }
    // Looked for ahead of the exit code: a child that could not set up returns early from its
    // test, which googletest counts as passed.
    if (const qsizetype at = output.indexOf(kUnavailable); at >= 0) {
        const qsizetype end = output.indexOf('\n', at);
        GTEST_SKIP()
            << "no namespaces of its own here ("
            << output.mid(at + qsizetype(std::strlen(kUnavailable)), end - at).trimmed().toStdString() << ")";
    }
    if (process.exitCode() != 0 && output.contains("unshare:"))
        GTEST_SKIP() << "no namespaces of its own here (" << output.trimmed().toStdString() << ")";
    // An exit code of 0 is not enough, since a filter that matches no test can also give it; the
    // summary has to name one passed test.
    if (process.exitCode() != 0 || !output.contains("[  PASSED  ] 1 test"))
        ADD_FAILURE() << "inside its namespaces:\n" << output.toStdString();
}

}  // namespace

// Returns true only in the child, after a complete set-up. The parent gets false once the child's
// outcome is reported, and its test body has to return then.
bool OwnNameServer::inItsNamespaces(int timeoutSeconds, int attempts) {
    if (!qEnvironmentVariableIsSet(kInside)) {
        runInside();
        return false;
    }
    if (const auto failure = setUpInside(timeoutSeconds, attempts)) {
        std::printf("%s%s\n", kUnavailable, failure->c_str());
        std::fflush(stdout);
        return false;
    }
    return true;
}

OwnNameServer::OwnNameServer() = default;

// Defined here because destroying the unique_ptr needs the complete QUdpSocket, which the header
// only declares.
OwnNameServer::~OwnNameServer() = default;

bool OwnNameServer::start() {
    _socket = std::make_unique<QUdpSocket>();
    if (!_socket->bind(QHostAddress::LocalHost, 53)) return false;
    QObject::connect(_socket.get(), &QUdpSocket::readyRead, _socket.get(), [this] { read(); });
    return true;
}

void OwnNameServer::answer(const std::string& name, Answer answer) {
    _answers[lowered(name)] = std::move(answer);
}

int OwnNameServer::queries(const std::string& name) const {
    const auto found = _queries.find(lowered(name));
    return found == _queries.end() ? 0 : found->second;
}

void OwnNameServer::read() {
    while (_socket->hasPendingDatagrams()) {
        QByteArray query(qsizetype(_socket->pendingDatagramSize()), '\0');
        QHostAddress from;
        quint16 port = 0;
        _socket->readDatagram(query.data(), query.size(), &from, &port);
        // The header, then one question: its name in labels, its type and its class.
        if (query.size() < 17) continue;
        // For the bytes 3 "nas" 5 "local" 0, at goes from 12 to 16 to 22 and name becomes
        // "nas.local"; the question is then 22 + 5 - 12 = 15 bytes long.
        qsizetype at = 12;
        std::string name;
        while (at < query.size() && query[at] != 0) {
            const int length = quint8(query[at]);
            // A label has at most 63 bytes. Leaving the loop here keeps at on a non-zero byte, so
            // the check after the loop drops the datagram.
            if (length > 63 || at + 1 + length > query.size()) break;
            if (!name.empty()) name += '.';
            name += query.mid(at + 1, length).toStdString();
            at += 1 + length;
        }
        if (at + 5 > query.size() || query[at] != 0) continue;
        const int type = (quint8(query[at + 1]) << 8) | quint8(query[at + 2]);
        const QByteArray question = query.mid(12, at + 5 - 12);
        name = lowered(name);
        // Counted ahead of the never check, so tries that get no reply count too.
        if (type == 1) ++_queries[name];
        const auto known = _answers.find(name);
        const Answer answer = known == _answers.end() ? Answer{} : known->second;
        if (answer.never) continue;
        // The same id; a response, recursion desired and available; no such name, or one answer
        // for its address (none for any other type).
        const bool unknown = !answer.address;
        // A known name asked for another type, such as AAAA, gets a reply without error and
        // without records.
        const bool withRecord = !unknown && type == 1;
        QByteArray reply = query.left(2);
        reply += char(0x81);
        reply += char(unknown ? 0x83 : 0x80);
        // Four 16-bit counts: one question, one or no answer, and no authority or additional
        // records. The explicit length keeps the zero bytes, at which a plain C string would end.
        reply += QByteArray("\x00\x01\x00", 3) + char(withRecord ? 1 : 0) + QByteArray(4, '\0');
        reply += question;
        if (withRecord) {
            const quint32 address = QHostAddress(QString::fromStdString(*answer.address)).toIPv4Address();
            // The name is a pointer to offset 12, where the question starts; then come type A,
            // class IN, a lifetime of 0 and the address length of 4.
            reply += QByteArray("\xc0\x0c\x00\x01\x00\x01\x00\x00\x00\x00\x00\x04", 12);
            for (int shift = 24; shift >= 0; shift -= 8) reply += char((address >> shift) & 0xff);
        }
        // Holds copies, because a late reply goes out after this pass of the loop; the timer is
        // tied to the socket and dies with it.
        const auto send = [socket = _socket.get(), reply, from, port] {
            socket->writeDatagram(reply, from, port);
        };
        if (answer.lateMs > 0)
            QTimer::singleShot(answer.lateMs, _socket.get(), send);
        else
            send();
    }
}

}  // namespace km::test
