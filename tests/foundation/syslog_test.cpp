/*
 * Tests syslog output at three levels: the text of a message, the judgement of address strings,
 * and real UDP datagrams on loopback. In the network tests a server in the same process binds
 * first, its port is given to the client or to the logger's printer, and the datagrams are then
 * read back in order of arrival. The logger is shared by the whole process, so the test that uses
 * it resets it before and after.
 */
#include "foundation/syslog.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <regex>

#include "foundation/logger.h"
#include "support/time_zone.h"

namespace {

using km::DateTime;
using km::Severity;
using km::SyslogTags;
using km::SyslogUdpClient;

// The sender's port is kept because equal ports on two datagrams show that the client sent both
// from one socket.
struct Datagram {
    std::string text;
    quint16 senderPort;
};

// Plays the syslog server on loopback.
class SyslogServer {
  public:
    // Port 0 lets the system pick a free one, so port() means something only after the bind. A
    // failed bind throws nothing; tests ask bound() first.
    explicit SyslogServer(QHostAddress::SpecialAddress address = QHostAddress::LocalHost) {
        _bound = _socket.bind(address, 0);
    }
    bool bound() const { return _bound; }
    quint16 port() const { return _socket.localPort(); }
    // Waits up to five seconds for each datagram and returns fewer than asked on a timeout, so
    // callers check the size before they index the result.
    std::vector<Datagram> receive(std::size_t count) {
        std::vector<Datagram> out;
        while (out.size() < count) {
            if (!QTest::qWaitFor([&] { return _socket.hasPendingDatagrams(); }, 5000)) break;
            // Sized from the pending datagram, since readDatagram discards whatever doesn't fit.
            QByteArray data(static_cast<qsizetype>(_socket.pendingDatagramSize()), '\0');
            quint16 port = 0;
            _socket.readDatagram(data.data(), data.size(), nullptr, &port);
            out.push_back({data.toStdString(), port});
        }
        return out;
    }

  private:
    QUdpSocket _socket;
    bool _bound = false;
};

TEST(SyslogMessage, LayoutPriorityAndUtcTimeStamp) {
    // One hour ahead of UTC with no summer time. Local 19:42:07 must become 18:42:07, and 00:30 on
    // 1 January must move back to 23:30 on 31 December.
    km::test::ScopedTimeZone zone("CET-1");
    const SyslogUdpClient client("127.0.0.1", SyslogTags{"INVALID", "monitor - 00A1B2", "4242"});
    struct Case {
        Severity severity;
        DateTime time;
        const char* expected;
    } cases[] = {
        {Severity::Error, DateTime::local(2024, 3, 5, 19, 42, 7),
         "<11>Mar 5 18:42:07 INVALID monitor - 00A1B2[4242]: riga"},
        {Severity::Debug, DateTime::utc(2023, 12, 25, 0, 0, 9),
         "<15>Dec 25 00:00:09 INVALID monitor - 00A1B2[4242]: riga"},
        {Severity::Debug, DateTime::local(2025, 1, 1, 0, 30, 0),
         "<15>Dec 31 23:30:00 INVALID monitor - 00A1B2[4242]: riga"},
    };
    // The number in angle brackets is the facility times eight plus the severity: 8 + 3 = 11 for
    // an error, 8 + 7 = 15 for debug. The day of the month carries no padding.
    for (const auto& c : cases) EXPECT_EQ(client.buildMessage(c.severity, "riga", c.time), c.expected);
}

TEST(SyslogMessage, NumericAddressesOnly) {
    const std::pair<const char*, bool> cases[] = {
        {"192.168.1.20", true},
        {"0.0.0.0", true},
        {"fe80::1", true},
        {"::ffff:10.0.0.1", true},
        {"syslog.locale", false},
        {"localhost", false},
        {"", false},
        // Forms that a lenient reader would send elsewhere: short, octal, hexadecimal, padded.
        {"127.1", false},
        {"1", false},
        {"010.0.0.1", false},
        {"0x7f.0.0.1", false},
        {"192.168.001.020", false},
        {" 10.0.0.1", false},
        {"10.0.0.1 ", false},
        {"192.168.1.300", false},
    };
    // The brackets make leading and trailing blanks visible in a failure message.
    for (const auto& [address, numeric] : cases)
        EXPECT_EQ(SyslogUdpClient::isNumericAddress(address), numeric) << "[" << address << "]";
}

TEST(SyslogMessage, OnlyAddressesOfOneHost) {
    const std::pair<const char*, bool> cases[] = {
        {"192.168.1.20", true},
        {"127.0.0.1", true},
        {"::1", true},
        {"fe80::1", true},
        {"::ffff:10.0.0.1", true},
        {"255.255.255.255", false},
        {"::ffff:255.255.255.255", false},
        // The broadcast address of the loopback network, which every PC has.
        {"127.255.255.255", false},
        {"224.0.0.1", false},
        {"239.255.1.1", false},
        {"ff02::1", false},
        {"0.0.0.0", false},
        {"::", false},
    };
    for (const auto& [address, single] : cases)
        EXPECT_EQ(SyslogUdpClient::isSingleHost(address), single) << address;
}

TEST(SyslogClient, BindsOnceAndSendsLongMessagesWhole) {
    SyslogServer server;
    ASSERT_TRUE(server.bound());
    SyslogUdpClient client("127.0.0.1", SyslogTags{"INVALID", "app - X", "7"});
    client.port = server.port();
    // Longer than the 1024 bytes of classic syslog, so a client that cut or split at that limit
    // would fail the ends_with check below.
    const std::string longLine(3000, 'x');
    client.send(Severity::Debug, "uno");
    client.send(Severity::Error, longLine);
    const auto got = server.receive(2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].senderPort, got[1].senderPort);
    EXPECT_TRUE(got[0].text.starts_with("<15>"));
    EXPECT_TRUE(got[0].text.ends_with(" INVALID app - X[7]: uno"));
    EXPECT_TRUE(got[1].text.starts_with("<11>"));
    EXPECT_TRUE(got[1].text.ends_with("[7]: " + longLine));
}

TEST(SyslogClient, ReachesAnIpv6Server) {
    SyslogServer server(QHostAddress::LocalHostIPv6);
    // A machine without IPv6 is no failure of the client, so the test is skipped there.
    if (!server.bound()) GTEST_SKIP() << "no IPv6 loopback here";
    SyslogUdpClient client("::1", SyslogTags{"S", "app", "1"});
    client.port = server.port();
    client.send(Severity::Debug, "riga");
    const auto got = server.receive(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(got[0].text.ends_with(" S app[1]: riga"));
}

// Every log line goes to syslog as it is written to the file.
TEST(SyslogClient, LoggerSendsEachLineWithItsPriority) {
    km::Logging::resetForTests();
    SyslogServer server;
    ASSERT_TRUE(server.bound());
    QTemporaryDir dir;
    auto& log = km::Logging::logger();
    log.setSettingsSource([] {
        km::LoggerSettings s;
        s.loggingServer = "127.0.0.1";
        return s;
    });
    // Set before the first line is logged, so that the lines reach this server.
    log.printer().syslogPort = server.port();
    log.openFile(dir.path().toStdString(), "monitor - ABC123", true);
    log.d("d");
    log.i("i");
    log.w("w");
    log.e("e");
    // A text that tries to start a line of its own goes in one datagram, escaped as in the file.
    log.i("x\n<11>Mar 5 18:42:07 falso");
    const auto got = server.receive(5);
    // Comes before the assertions, because a failed ASSERT returns at once and would leave the
    // logger configured for later tests.
    km::Logging::resetForTests();

    ASSERT_EQ(got.size(), 5u);
    EXPECT_TRUE(got[4].text.ends_with(" - 💡  - x\\n<11>Mar 5 18:42:07 falso")) << got[4].text;
    const std::string pid = std::to_string(QCoreApplication::applicationPid());
    // Group 1 is the priority and group 3 the log line after its own time stamp. The process id is
    // spliced in, so another program's id would not match.
    const std::regex layout(
        "^<(\\d+)>(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [1-9]\\d? "
        "\\d\\d:\\d\\d:\\d\\d INVALID monitor - ABC123\\[" +
        pid + "\\]: \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d+ - (.*)$");
    // Debug, info and warning all go out as 15; only the error gets 11.
    const char* priorities[] = {"15", "15", "15", "11"};
    const char* tails[] = {"🐛  - d", "💡  - i", "⚠️  - w", "⛔  - e"};
    for (std::size_t k = 0; k < 4; ++k) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(got[k].text, m, layout)) << got[k].text;
        EXPECT_EQ(m[1].str(), priorities[k]);
        EXPECT_EQ(m[3].str(), tails[k]);
        EXPECT_EQ(got[k].senderPort, got[0].senderPort);
    }
}

}  // namespace
