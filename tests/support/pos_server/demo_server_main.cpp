// The bundled demonstration server: the loopback point-of-sale server with the demo shop. It
// announces itself on the work area's discovery group over loopback, so that a monitor on this PC
// finds it without a saved address, and pushes a new kitchen order every so often.
//
//   km-demo-server [--area N] [--port P] [--mode italian|chinese] [--push-seconds S]
#include <cstdio>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTimer>

#include "support/pos_server/demo_shop.h"
#include "support/pos_server/loopback_pos_server.h"

namespace {

constexpr quint16 kDiscoveryPort = 4568;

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
    const QCommandLineOption push(QStringLiteral("push-seconds"),
                                  QStringLiteral("Seconds between new kitchen orders (0: none)."),
                                  QStringLiteral("S"), QStringLiteral("30"));
    parser.addOptions({area, port, mode, push});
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
    const int pushSeconds = parser.value(push).toInt(&ok);
    if (!ok || pushSeconds < 0) {
        std::fprintf(stderr, "The push interval must be a number of seconds, 0 or more.\n");
        return 1;
    }

    km::test::LoopbackPosServer server;
    if (!server.listen(static_cast<quint16>(wsPort))) {
        std::fprintf(stderr, "Cannot listen on 127.0.0.1:%u.\n", wsPort);
        return 1;
    }
    km::test::DemoShop shop(server, modeName == QStringLiteral("chinese") ? km::KitchenWorkFlow::chinese
                                                                          : km::KitchenWorkFlow::italian);
    shop.pushEvery(pushSeconds * 1000);
    QObject::connect(&shop, &km::test::DemoShop::orderCorrected, [](const std::string&) {
        std::printf("Corrections applied, kitchen order pushed back.\n");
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
    std::printf("Demo server on ws://127.0.0.1:%u/ws, announced on %s:%u (work area %d), %s mode.\n", wsPort,
                group.c_str(), kDiscoveryPort, workArea, qPrintable(modeName));
    std::fflush(stdout);
    return QCoreApplication::exec();
}
