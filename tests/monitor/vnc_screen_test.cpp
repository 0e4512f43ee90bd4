// The demo's remote screen: a virtual X screen that is itself the VNC server (Xvnc), started as
// scripts/run.sh starts it, on a loopback port of the test's own. While a viewer is connected, a
// frame taken right after the screen changed is the screen, pixel for pixel, for a viewer that has
// just connected and for the one that stays; a viewer with another password is refused. (A VNC
// server that samples a virtual screen for changes gives the new viewer its stale copy.)
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <random>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <xcb/xcb.h>

#include "monitor/real_window.h"
#include "rfb_client.h"

namespace vnc_screen_test {

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 800;

// Xvnc on a free display and a free loopback port, with a password file made by vncpasswd.
class VncScreen {
  public:
    // Starts the server; the reason when it cannot.
    std::optional<QString> start(const QByteArray& password) {
        if (!_dir.isValid()) return QStringLiteral("no temporary folder");
        QProcess obfuscate;
        obfuscate.start(QStringLiteral("vncpasswd"), {QStringLiteral("-f")});
        obfuscate.write(password + '\n');
        obfuscate.closeWriteChannel();
        if (!obfuscate.waitForFinished(5000) || obfuscate.exitCode() != 0)
            return QStringLiteral("vncpasswd failed");
        QFile file(_dir.filePath(QStringLiteral("password")));
        if (!file.open(QIODevice::WriteOnly) || file.write(obfuscate.readAllStandardOutput()) <= 0)
            return QStringLiteral("no password file");
        file.close();
        // A port that was free a moment ago; another program may take it meanwhile, and then the
        // server ends at once and the next one is tried.
        for (int attempt = 0; attempt < 5; ++attempt) {
            QTcpServer probe;
            if (!probe.listen(QHostAddress::LocalHost, 0)) return QStringLiteral("no free port");
            port = probe.serverPort();
            probe.close();
            _screen.emplace();
            const std::optional<QString> failed = _screen->startServer(
                QStringLiteral("Xvnc"),
                {QStringLiteral("-geometry"), QStringLiteral("%1x%2").arg(kScreenWidth).arg(kScreenHeight),
                 QStringLiteral("-depth"), QStringLiteral("24"), QStringLiteral("-interface"),
                 QStringLiteral("127.0.0.1"), QStringLiteral("-rfbport"), QString::number(port),
                 QStringLiteral("-SecurityTypes"), QStringLiteral("VncAuth"), QStringLiteral("-PasswordFile"),
                 file.fileName(), QStringLiteral("-AlwaysShared")});
            if (!failed) return std::nullopt;
            if (!failed->endsWith(QStringLiteral("gave no display"))) return failed;
        }
        return QStringLiteral("Xvnc found no free port");
    }

    // Covers the screen with a picture of noise made from the seed.
    void paint(unsigned seed) {
        std::mt19937 random(seed);
        xcb_connection_t* x = _screen->connection();
        const xcb_gcontext_t gc = xcb_generate_id(x);
        xcb_create_gc(x, gc, _screen->root(), 0, nullptr);
        constexpr int kStrip = 32;  // rows a request, well within the request size of any X server
        std::vector<std::uint32_t> pixels(std::size_t(kScreenWidth) * kStrip);
        for (int top = 0; top < kScreenHeight; top += kStrip) {
            for (auto& p : pixels) p = random() & 0xffffff;
            xcb_put_image(x, XCB_IMAGE_FORMAT_Z_PIXMAP, _screen->root(), gc, kScreenWidth, kStrip, 0,
                          static_cast<std::int16_t>(top), 0, 24,
                          static_cast<std::uint32_t>(pixels.size() * 4),
                          reinterpret_cast<const std::uint8_t*>(pixels.data()));
        }
        xcb_free_gc(x, gc);
        xcb_flush(x);
    }

    // A few thin strokes, the height of a line of text's parts: what a screen that is only
    // sampled for changes misses.
    void strokes(unsigned seed) {
        std::mt19937 random(seed);
        xcb_connection_t* x = _screen->connection();
        const xcb_gcontext_t gc = xcb_generate_id(x);
        xcb_create_gc(x, gc, _screen->root(), 0, nullptr);
        for (int n = 0; n < 12; ++n) {
            const std::uint32_t colour = random() & 0xffffff;
            xcb_change_gc(x, gc, XCB_GC_FOREGROUND, &colour);
            const xcb_rectangle_t stroke{static_cast<std::int16_t>(random() % (kScreenWidth - 60)),
                                         static_cast<std::int16_t>(random() % kScreenHeight), 60, 1};
            xcb_poly_fill_rectangle(x, _screen->root(), gc, 1, &stroke);
        }
        xcb_free_gc(x, gc);
        xcb_flush(x);
    }

    // What the X screen shows; the reply comes after every drawing sent before it is done.
    QImage shot() const { return _screen->shot(); }

    quint16 port = 0;

  private:
    QTemporaryDir _dir;
    std::optional<XScreen> _screen;
};

TEST(VncScreen, DesEncryptsTheStandardsExample) {
    EXPECT_EQ(km::test::desEncrypt(0x0123456789abcdefull, 0x133457799bbcdff1ull), 0x85e813540f0ab405ull);
}

TEST(VncScreen, AViewersFrameRightAfterAChangeIsTheScreen) {
    for (const char* tool : {"Xvnc", "vncpasswd"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not installed (scripts/setup.sh installs it)";
    const QByteArray password = "5e1f0c2a";
    VncScreen screen;
    if (auto failed = screen.start(password)) GTEST_SKIP() << failed->toStdString();

    km::test::RfbClient stranger;
    const auto refused = stranger.open(screen.port, "5e1f0c2b");
    ASSERT_TRUE(refused);
    EXPECT_EQ(*refused, "refused: Authentication failure");

    // A viewer that stays connected throughout, its first frame taken before anything is drawn.
    km::test::RfbClient staying;
    ASSERT_EQ(staying.open(screen.port, password), std::nullopt);
    EXPECT_EQ(staying.size(), QSize(kScreenWidth, kScreenHeight));
    ASSERT_TRUE(staying.frame());

    // The whole screen changes twice, then a few thin strokes.
    for (unsigned change = 1; change <= 3; ++change) {
        if (change < 3)
            screen.paint(change);
        else
            screen.strokes(change);
        const QImage shown = screen.shot();
        ASSERT_FALSE(shown.isNull());
        km::test::RfbClient arriving;
        ASSERT_EQ(arriving.open(screen.port, password), std::nullopt) << "change " << change;
        const auto first = arriving.frame();
        ASSERT_TRUE(first) << "change " << change;
        EXPECT_EQ(km::test::differingPixels(*first, shown), 0)
            << "a new viewer's first frame, change " << change;
        const auto updated = staying.frame(true);
        ASSERT_TRUE(updated) << "change " << change;
        EXPECT_EQ(km::test::differingPixels(*updated, shown), 0)
            << "a staying viewer's frame, change " << change;
        if (change == 3) {
            QDir().mkpath(QStringLiteral("/tmp/shots"));
            first->save(QStringLiteral("/tmp/shots/vnc-first-frame.png"));
        }
    }
}

// Runs a program to its end; its exit code (-1 when it did not end in time) and its output.
std::pair<int, QString> runToEnd(const QString& program, const QStringList& arguments,
                                 const QProcessEnvironment& environment) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished();
        return {-1, {}};
    }
    const int code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return {code, QString::fromUtf8(process.readAllStandardOutput())};
}

// The demo's own start of its screen, as scripts/run.sh runs it: an X client with the cookie of the
// run reaches the screen and one without is refused, and the cookie is on no command line, which
// every account of the machine reads in /proc while the program runs.
TEST(VncScreen, TheDemosScreenLetsInTheCookieOfTheRunWhichNoCommandLineCarries) {
    for (const char* tool : {"Xvnc", "vncpasswd", "xauth", "xdotool", "setsid"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not installed (scripts/setup.sh installs it)";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString realXauth = QStandardPaths::findExecutable(QStringLiteral("xauth"));
    // A stand-in xauth first on the path, which writes down its arguments and runs the real one.
    const QString bin = dir.filePath(QStringLiteral("bin"));
    const QString home = dir.filePath(QStringLiteral("home"));
    const QString arguments = dir.filePath(QStringLiteral("xauth-arguments"));
    ASSERT_TRUE(QDir().mkpath(bin) && QDir().mkpath(home));
    QFile standIn(bin + QStringLiteral("/xauth"));
    ASSERT_TRUE(standIn.open(QIODevice::WriteOnly));
    standIn.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$*\" >> '%1'\nexec '%2' \"$@\"\n")
                      .arg(arguments, realXauth)
                      .toUtf8());
    standIn.close();
    standIn.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PATH"), bin + ':' + environment.value(QStringLiteral("PATH")));
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("XAUTHORITY"));
    const auto [started, said] =
        runToEnd(QStringLiteral("bash"),
                 {QStringLiteral("-c"),
                  QStringLiteral("set -euo pipefail; STARTED=(); . \"$1\"; start_vnc_screen \"$2\"; "
                                 "printf '%s %s\\n' \"$DISPLAY\" \"${STARTED[0]}\""),
                  QStringLiteral("vnc-screen"), QStringLiteral(KM_VNC_SCREEN_SCRIPT), home},
                 environment);
    ASSERT_EQ(started, 0) << said.toStdString();
    const QStringList shown = said.trimmed().split(' ');
    ASSERT_EQ(shown.size(), 2) << said.toStdString();
    const pid_t xvnc = static_cast<pid_t>(shown[1].toLong());
    ASSERT_GT(xvnc, 0);
    struct Stop {
        pid_t pid;
        ~Stop() { ::kill(pid, SIGTERM); }
    } stop{xvnc};

    // The cookie of the run, from the file its clients read.
    const QString authority = home + QStringLiteral("/Xauthority");
    const auto [listed, entries] =
        runToEnd(realXauth, {QStringLiteral("-f"), authority, QStringLiteral("list")}, environment);
    ASSERT_EQ(listed, 0);
    const QRegularExpression entry(QStringLiteral("MIT-MAGIC-COOKIE-1\\s+([0-9a-f]{32})"));
    const QRegularExpressionMatch found = entry.match(entries);
    ASSERT_TRUE(found.hasMatch()) << entries.toStdString();
    const QString cookie = found.captured(1);

    QFile called(arguments);
    ASSERT_TRUE(called.open(QIODevice::ReadOnly));
    const QString commandLines = QString::fromUtf8(called.readAll());
    EXPECT_FALSE(commandLines.isEmpty());
    EXPECT_FALSE(commandLines.contains(cookie)) << commandLines.toStdString();

    // A client with the run's cookie sees the screen; one without is refused.
    QProcessEnvironment client = environment;
    client.insert(QStringLiteral("DISPLAY"), shown[0]);
    client.insert(QStringLiteral("XAUTHORITY"), authority);
    const auto [reached, geometry] =
        runToEnd(QStringLiteral("xdotool"), {QStringLiteral("getdisplaygeometry")}, client);
    EXPECT_EQ(reached, 0);
    EXPECT_EQ(geometry.trimmed(), QStringLiteral("%1 %2").arg(kScreenWidth).arg(kScreenHeight));
    client.insert(QStringLiteral("XAUTHORITY"), dir.filePath(QStringLiteral("none")));
    const auto [refused, nothing] =
        runToEnd(QStringLiteral("xdotool"), {QStringLiteral("getdisplaygeometry")}, client);
    EXPECT_NE(refused, 0);
}

}  // namespace vnc_screen_test
