// The bundled demonstration server: the loopback point-of-sale server with the demo shop. It
// announces itself on the work area's discovery group over loopback, so that a monitor on this PC
// finds it without a saved address, calls "ping" on its monitors every few seconds as a real
// server does, pushes a new kitchen order every so often and calls an order's next course a while
// after its first is done. SIGTERM or SIGINT stops it as a server going down: every monitor's link
// is closed with 1001 ("going away"), each answer waited for a short while, then it ends.
//
//   km-demo-server [--area N] [--port P] [--mode italian|chinese] [--start-stop on|off]
//                  [--push-seconds S] [--ping-seconds S] [--next-course-seconds S]
#include <cstdint>
#include <cstdio>
#include <optional>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTimer>

#include "foundation/quit_on_signals.h"
#include "support/pos_server/demo_shop.h"
#include "support/pos_server/loopback_pos_server.h"

namespace {

constexpr quint16 kDiscoveryPort = 4568;
// How long the monitors' answers to the close are waited for, when the server stops: more than a
// monitor takes to answer and close its side.
constexpr int kGoingDownLimitMs = 3000;

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("km-demo-server"));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Demonstration point-of-sale server for the kitchen monitor"));
    parser.addHelpOption();
    const QCommandLineOption area(QStringLiteral("area"), QStringLiteral("Work area (0 to 215)."),
                                  QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("WebSocket port."),
                                  QStringLiteral("P"), QStringLiteral("4321"));
    const QCommandLineOption mode(
        QStringLiteral("mode"),
        QStringLiteral("Display mode of a monitor that registers: italian or chinese."),
        QStringLiteral("mode"), QStringLiteral("italian"));
    const QCommandLineOption startStop(
        QStringLiteral("start-stop"),
        QStringLiteral(
            "A monitor that registers: on, the cook starts a dish, which shows a stopwatch whose "
            "production time a touch changes; off, a dish of several pieces asks how many are done. "
            "Delivery in both."),
        QStringLiteral("on|off"), QStringLiteral("on"));
    const QCommandLineOption push(QStringLiteral("push-seconds"),
                                  QStringLiteral("Seconds between new kitchen orders (0: none)."),
                                  QStringLiteral("S"), QStringLiteral("30"));
    const QCommandLineOption ping(QStringLiteral("ping-seconds"),
                                  QStringLiteral("Seconds between the pings of the monitors (0: none)."),
                                  QStringLiteral("S"), QStringLiteral("2"));
    const QCommandLineOption nextCourse(
        QStringLiteral("next-course-seconds"),
        QStringLiteral("Seconds from the end of an order's course to the call of its next (0: never)."),
        QStringLiteral("S"), QStringLiteral("20"));
    parser.addOptions({area, port, mode, startStop, push, ping, nextCourse});
    parser.process(application);

    bool ok = false;
    const int workArea = parser.value(area).toInt(&ok);
    if (!ok || workArea < 0 || workArea > 215) {
        std::fprintf(stderr, "The work area must be a number from 0 to 215.\n");
        return 1;
    }
    const uint wsPort = parser.value(port).toUInt(&ok);
    if (!ok || wsPort == 0 || wsPort > 65535) {
        std::fprintf(stderr, "The port must be a number from 1 to 65535.\n");
        return 1;
    }
    const QString modeName = parser.value(mode);
    if (modeName != QStringLiteral("italian") && modeName != QStringLiteral("chinese")) {
        std::fprintf(stderr, "The mode must be italian or chinese.\n");
        return 1;
    }
    const QString startStopName = parser.value(startStop);
    if (startStopName != QStringLiteral("on") && startStopName != QStringLiteral("off")) {
        std::fprintf(stderr, "Start/stop must be on or off.\n");
        return 1;
    }
    // Whole seconds, 0 or more, up to a day.
    const auto seconds = [&parser](const QCommandLineOption& option, const char* what) -> std::optional<int> {
        bool valid = false;
        const int value = parser.value(option).toInt(&valid);
        if (valid && value >= 0 && value <= 86400) return value;
        std::fprintf(stderr, "The %s must be a number of seconds from 0 to 86400.\n", what);
        return std::nullopt;
    };
    const std::optional<int> pushSeconds = seconds(push, "push interval");
    const std::optional<int> pingSeconds = seconds(ping, "ping interval");
    const std::optional<int> courseSeconds = seconds(nextCourse, "wait for the next course");
    if (!pushSeconds || !pingSeconds || !courseSeconds) return 1;

    km::test::LoopbackPosServer server;
    if (!server.listen(static_cast<quint16>(wsPort))) {
        std::fprintf(stderr, "Cannot listen on 127.0.0.1:%u.\n", wsPort);
        return 1;
    }
    const km::KitchenWorkFlow workFlow =
        modeName == QStringLiteral("chinese") ? km::KitchenWorkFlow::chinese : km::KitchenWorkFlow::italian;
    km::test::DemoShop shop(
        server, km::test::DemoShop::demoTerminal(workFlow, startStopName == QStringLiteral("on")));
    shop.pushEvery(*pushSeconds * 1000);
    shop.callNextCourseAfter(*courseSeconds * 1000);
    server.pingEvery(*pingSeconds * 1000);
    // A server that runs for hours keeps a short record of what it received.
    server.frameCap = 1000;
    QObject::connect(&shop, &km::test::DemoShop::orderCorrected, [](const std::string&) {
        std::printf("Corrections applied, kitchen order pushed back.\n");
        std::fflush(stdout);
    });
    QObject::connect(&shop, &km::test::DemoShop::courseCalled, [](const std::string&, std::int64_t course) {
        std::printf("Course %lld of an order called.\n", static_cast<long long>(course));
        std::fflush(stdout);
    });
    QObject::connect(&server, &km::test::LoopbackPosServer::clientConnected, [] {
        std::printf("Monitor connected.\n");
        std::fflush(stdout);
    });

    const std::string group = "239." + std::to_string(workArea + 40) + ".1.1";
    km::test::MulticastAnnouncer announcer;
    QTimer announce;
    QObject::connect(&announce, &QTimer::timeout, [&] {
        announcer.announce(group, kDiscoveryPort, boost::json::object{{"ready", true}});
    });
    announce.start(1000);
    std::printf(
        "Demo server on ws://127.0.0.1:%u/ws, announced on %s:%u (work area %d), %s mode, start/stop %s.\n",
        wsPort, group.c_str(), kDiscoveryPort, workArea, qPrintable(modeName), qPrintable(startStopName));
    std::fflush(stdout);
    km::QuitOnSignals quitOnSignals;
    const int code = QCoreApplication::exec();

    // Stopped: nothing new goes out, and every monitor is told that the server goes away.
    announce.stop();
    shop.pushEvery(0);
    shop.callNextCourseAfter(0);
    std::printf("Stopping: closing the monitors' links with 1001 (going away).\n");
    std::fflush(stdout);
    server.goDown(kGoingDownLimitMs);
    std::printf("Demo server stopped.\n");
    std::fflush(stdout);
    return code;
}
