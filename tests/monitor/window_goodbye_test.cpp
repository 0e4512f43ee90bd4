// The real kitchen monitor quits, on the home screen, as a signal or the closing of its window asks:
// it closes the link with 1001 ("going away"), waits a short while for the server's answer, and
// ends, its log saying so. A relay in front of the loopback server records the monitor's frames and
// whether it ended TCP with a FIN or a reset.
#include <csignal>

#include <QElapsedTimer>
#include <QFile>

#include "monitor/real_window.h"
#include "support/pos_server/recording_relay.h"

namespace {

using km::test::RecordingRelay;
using km::test::TcpEnd;

constexpr quint16 kMonitorsPort = 4321;
// How long the monitor waits for the server's answer to its close, and a margin for the end of the
// process after it, on a busy machine under the sanitizers.
constexpr int kCloseLimitMs = 1000;
constexpr int kExitMarginMs = 9000;

// The relay takes the server's address and the port the monitor knows; the loopback server moves to
// a port of its own behind it.
bool relayInFront(RecordingRelay& relay, LoopbackPosServer& server, const QString& address) {
    server.down();
    return server.listen(0, address) && relay.listen(address, kMonitorsPort, address, server.port());
}

QByteArray logInHome(const QTemporaryDir& home) {
    QFile log(home.filePath(QStringLiteral("Documents/cv/cv_client.log")));
    return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
}

xcb_atom_t atomNamed(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// Asks the top-level window of that title to close, as a window manager's close button does
// (WM_DELETE_WINDOW); false when there is no such window.
bool askWindowToClose(xcb_connection_t* c, xcb_window_t root, const QByteArray& title) {
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
    if (!tree) return false;
    xcb_window_t found = XCB_WINDOW_NONE;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree) && found == XCB_WINDOW_NONE; ++i) {
        xcb_get_property_reply_t* name = xcb_get_property_reply(
            c, xcb_get_property(c, 0, children[i], XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 64),
            nullptr);
        if (name && QByteArray(static_cast<const char*>(xcb_get_property_value(name)),
                               xcb_get_property_value_length(name)) == title)
            found = children[i];
        std::free(name);
    }
    std::free(tree);
    if (found == XCB_WINDOW_NONE) return false;
    xcb_client_message_event_t message = {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = found;
    message.type = atomNamed(c, "WM_PROTOCOLS");
    message.data.data32[0] = atomNamed(c, "WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c, 0, found, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    xcb_flush(c);
    return true;
}

enum class Quit { bySignal, byTheWindow };

// What of the fixture the check uses.
struct Road {
    LoopbackPosServer& server;
    const QString& address;
    QProcess& monitor;
    XScreen& screen;
    const QTemporaryDir& home;
    std::function<bool()> toHome;
};

// On the home screen, through the relay, the monitor is asked to quit; the server answers its
// close unless `serverAnswers` is false (the relay then holds back all that the server sends).
void quitAndCheck(Road road, Quit quit, bool serverAnswers) {
    RecordingRelay relay;
    ASSERT_TRUE(relayInFront(relay, road.server, road.address));
    ASSERT_TRUE(road.toHome()) << "the home screen, through the relay";
    ASSERT_EQ(relay.connections().size(), 1u);
    ASSERT_FALSE(relay.connections().back().frames.empty()) << "the link's frames through the relay";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !logInHome(road.home).isEmpty(); }, 5000)) << "the log";

    if (!serverAnswers) relay.holdServer(true);
    QElapsedTimer sinceQuit;
    sinceQuit.start();
    if (quit == Quit::bySignal)
        ASSERT_EQ(::kill(pid_t(road.monitor.processId()), SIGTERM), 0);
    else
        ASSERT_TRUE(askWindowToClose(road.screen.connection(), road.screen.root(), km::App::kTitle));
    // The loop keeps serving the relay and the server while the monitor says goodbye.
    ASSERT_TRUE(QTest::qWaitFor([&] { return road.monitor.state() == QProcess::NotRunning; },
                                kCloseLimitMs + kExitMarginMs))
        << "the monitor still runs " << sinceQuit.elapsed() << " ms after it was asked to quit";
    const qint64 tookMs = sinceQuit.elapsed();
    EXPECT_EQ(road.monitor.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(road.monitor.exitCode(), 0);

    // The monitor's last frame is its close with 1001, then its FIN, never a reset: final once the
    // relay has closed the connection (while it holds back the server's end, once the FIN came).
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const RecordingRelay::Connection& now = relay.connections().back();
            return serverAnswers ? now.ended : now.clientEnd != TcpEnd::open;
        },
        5000));
    ASSERT_EQ(relay.connections().size(), 1u) << "no reconnect on the way out";
    const RecordingRelay::Connection& link = relay.connections().back();
    EXPECT_EQ(link.closeSent(), 1001);
    ASSERT_FALSE(link.frames.empty());
    EXPECT_EQ(link.frames.back().opcode, 0x8) << "nothing after the close";
    EXPECT_EQ(link.clientEnd, TcpEnd::fin);
    if (serverAnswers) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !road.server.closeCodes().empty(); }, 5000));
        EXPECT_EQ(road.server.closeCodes().back(), 1001) << "what the server read";
    }

    const QByteArray log = logInHome(road.home);
    if (quit == Quit::bySignal) {
        EXPECT_TRUE(log.contains("Signal 15 received: quitting")) << log.toStdString();
    }
    EXPECT_TRUE(log.contains(serverAnswers ? "WebSocket closed by the monitor with code 1001 (going away); "
                                             "the server answered"
                                           : "WebSocket closed by the monitor with code 1001 (going away); "
                                             "the server did not answer within 1000 ms: cut"))
        << log.toStdString();
    std::fprintf(stderr, "The monitor ended %lld ms after it was asked to quit.\n", (long long)tookMs);
}

}  // namespace

// Each test asks for the home screen of a terminal that asks no PIN.
TEST_F(WindowRoad, ASignalEndsTheRunWithAGoodbyeToTheServer) {
    pinAsked = false;
    quitAndCheck({server, address, monitor, screen, home, [this] { return toHome(1, 100).has_value(); }},
                 Quit::bySignal, true);
}

TEST_F(WindowRoad, ClosingTheWindowEndsTheRunWithAGoodbyeToTheServer) {
    pinAsked = false;
    quitAndCheck({server, address, monitor, screen, home, [this] { return toHome(1, 100).has_value(); }},
                 Quit::byTheWindow, true);
}

// A server that no longer answers holds the quit back only as long as the monitor waits for its
// answer.
TEST_F(WindowRoad, AServerThatDoesNotAnswerTheGoodbyeHoldsTheQuitOnlyAShortWhile) {
    pinAsked = false;
    quitAndCheck({server, address, monitor, screen, home, [this] { return toHome(1, 100).has_value(); }},
                 Quit::bySignal, false);
}
