// The demo's remote screen: a virtual X screen that is itself the VNC server (Xvnc), started as
// scripts/run.sh starts it, on a loopback port of the test's own. While a viewer is connected, a
// frame taken right after the screen changed is the screen, pixel for pixel, for a viewer that has
// just connected and for the one that stays; a viewer with another password is refused. (A VNC
// server that samples a virtual screen for changes gives the new viewer its stale copy.)
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <xcb/xcb.h>

#include "rfb_client.h"

namespace vnc_screen_test {

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 800;

// Xvnc on a free display and a free loopback port, with a password file made by vncpasswd.
class VncScreen {
  public:
    ~VncScreen() {
        if (_connection) xcb_disconnect(_connection);
        if (_server.state() != QProcess::NotRunning) {
            _server.terminate();
            if (!_server.waitForFinished(5000)) _server.kill();
            _server.waitForFinished(5000);
        }
    }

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
            _server.start(
                QStringLiteral("Xvnc"),
                {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-geometry"),
                 QStringLiteral("%1x%2").arg(kScreenWidth).arg(kScreenHeight), QStringLiteral("-depth"),
                 QStringLiteral("24"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                 QStringLiteral("-interface"), QStringLiteral("127.0.0.1"), QStringLiteral("-rfbport"),
                 QString::number(port), QStringLiteral("-SecurityTypes"), QStringLiteral("VncAuth"),
                 QStringLiteral("-PasswordFile"), file.fileName(), QStringLiteral("-AlwaysShared")});
            if (!_server.waitForStarted(5000)) return QStringLiteral("Xvnc did not start");
            QByteArray number;
            (void)QTest::qWaitFor(
                [&] {
                    number += _server.readAllStandardOutput();
                    return number.contains('\n') || _server.state() == QProcess::NotRunning;
                },
                10000);
            if (!number.contains('\n')) {
                _server.waitForFinished(5000);
                continue;
            }
            const QByteArray display = ":" + number.trimmed();
            _connection = xcb_connect(display.constData(), nullptr);
            if (xcb_connection_has_error(_connection)) return QStringLiteral("no X connection");
            _root = xcb_setup_roots_iterator(xcb_get_setup(_connection)).data->root;
            return std::nullopt;
        }
        return QStringLiteral("Xvnc found no free port");
    }

    // Covers the screen with a picture of noise made from the seed.
    void paint(unsigned seed) {
        std::mt19937 random(seed);
        const xcb_gcontext_t gc = xcb_generate_id(_connection);
        xcb_create_gc(_connection, gc, _root, 0, nullptr);
        constexpr int kStrip = 32;  // rows a request, well within the request size of any X server
        std::vector<std::uint32_t> pixels(std::size_t(kScreenWidth) * kStrip);
        for (int top = 0; top < kScreenHeight; top += kStrip) {
            for (auto& p : pixels) p = random() & 0xffffff;
            xcb_put_image(_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, _root, gc, kScreenWidth, kStrip, 0,
                          static_cast<std::int16_t>(top), 0, 24,
                          static_cast<std::uint32_t>(pixels.size() * 4),
                          reinterpret_cast<const std::uint8_t*>(pixels.data()));
        }
        xcb_free_gc(_connection, gc);
        xcb_flush(_connection);
    }

    // A few thin strokes, the height of a line of text's parts: what a screen that is only
    // sampled for changes misses.
    void strokes(unsigned seed) {
        std::mt19937 random(seed);
        const xcb_gcontext_t gc = xcb_generate_id(_connection);
        xcb_create_gc(_connection, gc, _root, 0, nullptr);
        for (int n = 0; n < 12; ++n) {
            const std::uint32_t colour = random() & 0xffffff;
            xcb_change_gc(_connection, gc, XCB_GC_FOREGROUND, &colour);
            const xcb_rectangle_t stroke{static_cast<std::int16_t>(random() % (kScreenWidth - 60)),
                                         static_cast<std::int16_t>(random() % kScreenHeight), 60, 1};
            xcb_poly_fill_rectangle(_connection, _root, gc, 1, &stroke);
        }
        xcb_free_gc(_connection, gc);
        xcb_flush(_connection);
    }

    // What the X screen shows; the reply comes after every drawing sent before it is done.
    QImage shot() const {
        const xcb_get_image_cookie_t cookie = xcb_get_image(_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, _root, 0,
                                                            0, kScreenWidth, kScreenHeight, ~0u);
        xcb_get_image_reply_t* reply = xcb_get_image_reply(_connection, cookie, nullptr);
        if (!reply) return {};
        const QImage image = QImage(xcb_get_image_data(reply), kScreenWidth, kScreenHeight, kScreenWidth * 4,
                                    QImage::Format_RGB32)
                                 .copy();
        std::free(reply);
        return image;
    }

    quint16 port = 0;

  private:
    QTemporaryDir _dir;
    QProcess _server;
    xcb_connection_t* _connection = nullptr;
    xcb_window_t _root = 0;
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

}  // namespace vnc_screen_test
