// The real kitchen monitor on a virtual X screen without a compositor, against the loopback server
// with the demo shop, driven only by X input events (XTest, through xdotool) as a finger on a touch
// screen drives it; where things stand is read from the screen itself. The fixture and the screen
// helpers that the real-window tests share.
#pragma once

#include <array>
#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <span>
#include <variant>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <xcb/xcb.h>

#include <boost/json.hpp>

#include "foundation/functions.h"
#include "model/orders/order.h"
#include "model/orders/order_row_correction.h"
#include "model/shop/terminal.h"
#include "monitor/theme.h"
#include "monitor/widgets/status_shades.h"
#include "monitor/widgets/touch_guard.h"
#include "support/pos_server/demo_shop.h"
#include "support/pos_server/loopback_pos_server.h"

using km::test::DemoShop;
using km::test::LoopbackPosServer;

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 800;
constexpr const char* kPin = "0427";

// Runs a program to its end while the loop keeps serving the monitor; false when it failed.
bool run(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForStarted(5000)) return false;
    if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 10000)) return false;
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

using PixelTest = std::function<bool(QRgb)>;

PixelTest near(const QColor& colour) {
    return [colour](QRgb p) {
        return std::abs(qRed(p) - colour.red()) <= 3 && std::abs(qGreen(p) - colour.green()) <= 3 &&
               std::abs(qBlue(p) - colour.blue()) <= 3;
    };
}

// The rectangles of the pixels that pass the test: runs of at least `minWidth` of them on
// consecutive rows that overlap, each such stack one rectangle.
std::vector<QRect> patches(const QImage& image, const PixelTest& near, int minWidth, QRect within = {}) {
    if (within.isNull()) within = image.rect();
    std::vector<QRect> done, open;
    for (int y = within.top(); y <= within.bottom(); ++y) {
        std::vector<QRect> next;
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = within.left(); x <= within.right();) {
            if (!near(line[x])) {
                ++x;
                continue;
            }
            const int start = x;
            while (x <= within.right() && near(line[x])) ++x;
            if (x - start < minWidth) continue;
            QRect run(start, y, x - start, 1);
            for (auto it = open.begin(); it != open.end();)
                if (it->left() <= run.right() && run.left() <= it->right()) {
                    run = run.united(*it);
                    it = open.erase(it);
                } else {
                    ++it;
                }
            next.push_back(run);
        }
        for (const QRect& r : open) done.push_back(r);
        open = std::move(next);
    }
    for (const QRect& r : open) done.push_back(r);
    return done;
}

std::vector<QRect> patches(const QImage& image, const QColor& colour, int minWidth, QRect within = {}) {
    return patches(image, near(colour), minWidth, within);
}

// The rectangle around all of them.
QRect around(const std::vector<QRect>& rects) {
    QRect all;
    for (const QRect& r : rects) all = all.united(r);
    return all;
}

std::vector<QRect> sized(std::vector<QRect> rects, QSize least, QSize most) {
    std::erase_if(rects, [&](const QRect& r) {
        return r.width() < least.width() || r.height() < least.height() || r.width() > most.width() ||
               r.height() > most.height();
    });
    std::sort(rects.begin(), rects.end(), [](const QRect& a, const QRect& b) {
        return a.top() != b.top() ? a.top() < b.top() : a.left() < b.left();
    });
    return rects;
}

// The waiting-time bars of the pending orders, 24 high, across the italian columns and along the
// chinese tiles' headers, from left to right, at least `least` wide (a chinese dish card below its
// header, of the same colour, is narrower than its band); `colours` gives the colours looked for.
const QColor kWaitingColours[] = {
    km::Theme::toQColor(km::Colors::red400), km::Theme::toQColor(km::Colors::amber400),
    km::Theme::toQColor(km::Colors::blue400), km::Theme::toQColor(km::Colors::deepOrange400)};
std::vector<QRect> barsOf(const QImage& s, int least = 100,
                          std::span<const QColor> colours = kWaitingColours) {
    std::vector<QRect> found;
    for (const QColor& c : colours)
        for (const QRect& r : sized(patches(s, c, least), {least, 20}, {300, 28})) found.push_back(r);
    std::sort(found.begin(), found.end(), [](const QRect& a, const QRect& b) { return a.left() < b.left(); });
    return found;
}

// The visible part of the strip's scroll bar handle along the bottom of the screen; null while the
// strip fits the screen. It grows shorter as the strip grows longer.
QRect handleOf(const QImage& s) {
    return around(sized(patches(s, km::Theme::outline(), 40, QRect(0, kHeight - 20, kWidth, 20)), {40, 6},
                        {kWidth, 12}));
}

// The dark pixels of a part of a picture, cut to the box around them: those nearer the part's
// darkest grey than its background, the grey most of its pixels have. Empty without ink.
struct InkMask {
    int width = 0, height = 0;
    std::vector<char> ink;
    int count = 0;
    bool at(int x, int y) const {
        return x >= 0 && y >= 0 && x < width && y < height && ink[std::size_t(y * width + x)];
    }
};

InkMask inkWithin(const QImage& image, QRect area) {
    area &= image.rect();
    std::array<int, 256> greys{};
    int darkest = 255;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const int g = qGray(image.pixel(x, y));
            ++greys[std::size_t(g)];
            darkest = std::min(darkest, g);
        }
    const int background = int(std::max_element(greys.begin(), greys.end()) - greys.begin());
    InkMask mask;
    if (background - darkest < 60) return mask;
    const int cut = (background + darkest) / 2;
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(image.pixel(x, y)) < cut) box |= QRect(x, y, 1, 1);
    mask.width = box.width();
    mask.height = box.height();
    mask.ink.assign(std::size_t(mask.width * mask.height), 0);
    for (int y = 0; y < mask.height; ++y)
        for (int x = 0; x < mask.width; ++x)
            if (qGray(image.pixel(box.left() + x, box.top() + y)) < cut) {
                mask.ink[std::size_t(y * mask.width + x)] = 1;
                ++mask.count;
            }
    return mask;
}

// How far two masks are from each other: the share of ink pixels that the other lacks, at the best
// shift of a pixel either way.
double inkDistance(const InkMask& a, const InkMask& b) {
    if (a.count == 0 || b.count == 0) return 1.0;
    int best = std::numeric_limits<int>::max();
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            int other = 0;
            for (int y = std::min(0, dy); y < std::max(a.height, b.height + dy); ++y)
                for (int x = std::min(0, dx); x < std::max(a.width, b.width + dx); ++x)
                    other += a.at(x, y) != b.at(x - dx, y - dy);
            best = std::min(best, other);
        }
    return double(best) / std::max(a.count, b.count);
}

// The text among `candidates` that the screen shows in `area`, which holds that text alone, drawn
// in `font`; empty when none looks like it.
QString textIn(const QImage& s, const QRect& area, const QFont& font, const QStringList& candidates) {
    const InkMask shown = inkWithin(s, area);
    const QColor background = s.pixelColor(area.topLeft());
    QString best;
    double nearest = 0.3;  // a text read shares at least 70 % of its ink with the one drawn
    for (const QString& text : candidates) {
        QImage drawn(QSize(area.width() + 40, area.height() + 40), QImage::Format_RGB32);
        drawn.fill(background);
        {
            QPainter p(&drawn);
            p.setFont(font);
            p.setPen(km::Theme::onSurface());
            p.drawText(drawn.rect(), Qt::AlignCenter, text);
        }
        const double distance = inkDistance(shown, inkWithin(drawn, drawn.rect()));
        if (distance < nearest) {
            nearest = distance;
            best = text;
        }
    }
    return best;
}

// The round mode button at the bottom right of the window that the picture shows.
QPoint swapButtonOf(const QImage& s) {
    const auto found = sized(
        patches(s, km::Theme::primary(), 20, QRect(s.width() / 2, s.height() - 120, s.width() / 2, 120)),
        {40, 40}, {64, 64});
    return found.empty() ? QPoint() : found.back().center();
}

// A virtual X screen, its pictures and X input on it.
class XScreen {
  public:
    ~XScreen() {
        if (_connection) xcb_disconnect(_connection);
        if (_server.state() != QProcess::NotRunning) {
            _server.kill();
            _server.waitForFinished(5000);
        }
    }

    // The screen's size; set before start.
    QSize size{kWidth, kHeight};

    // Starts the X server on a free display; the reason when it cannot.
    std::optional<QString> start() {
        return startServer(QStringLiteral("Xvfb"),
                           {QStringLiteral("-screen"), QStringLiteral("0"),
                            QStringLiteral("%1x%2x24").arg(size.width()).arg(size.height())});
    }
    // The same with another X server program, given its own arguments (its screen of `size` among
    // them); a server that ends before it gives its display has ended when this returns.
    std::optional<QString> startServer(const QString& program, QStringList arguments) {
        arguments << QStringLiteral("-displayfd") << QStringLiteral("1") << QStringLiteral("-nolisten")
                  << QStringLiteral("tcp");
        _server.start(program, arguments);
        if (!_server.waitForStarted(5000)) return program + QStringLiteral(" did not start");
        QByteArray number;
        // The display number, or the server's end; either is checked below.
        (void)QTest::qWaitFor(
            [&] {
                number += _server.readAllStandardOutput();
                return number.contains('\n') || _server.state() == QProcess::NotRunning;
            },
            10000);
        if (!number.contains('\n')) {
            _server.waitForFinished(5000);
            return program + QStringLiteral(" gave no display");
        }
        _display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
        _connection = xcb_connect(_display.toLatin1().constData(), nullptr);
        if (xcb_connection_has_error(_connection)) return QStringLiteral("no connection to ") + _display;
        _environment.insert(QStringLiteral("DISPLAY"), _display);
        return std::nullopt;
    }
    xcb_connection_t* connection() const { return _connection; }
    xcb_window_t root() const { return xcb_setup_roots_iterator(xcb_get_setup(_connection)).data->root; }
    const QString& display() const { return _display; }

    // What the screen shows, or the part of it given.
    QImage shot() const { return shot(QRect(QPoint(), size)); }
    QImage shot(const QRect& part) const {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(_connection)).data;
        const xcb_get_image_cookie_t cookie = xcb_get_image(
            _connection, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, std::int16_t(part.x()),
            std::int16_t(part.y()), std::uint16_t(part.width()), std::uint16_t(part.height()), ~0u);
        xcb_get_image_reply_t* reply = xcb_get_image_reply(_connection, cookie, nullptr);
        if (!reply) return {};
        // 24 bits of colour in 32-bit pixels, as the picture format of the same name reads them.
        const QImage image = QImage(xcb_get_image_data(reply), part.width(), part.height(), part.width() * 4,
                                    QImage::Format_RGB32)
                                 .copy();
        std::free(reply);
        return image;
    }
    // Waits until the screen shows what `found` looks for and holds still (unless `still` is false:
    // a sign that turns never holds still), and gives that picture; the last picture is kept for
    // people to look at when it never does.
    std::optional<QImage> waitFor(const std::function<bool(const QImage&)>& found, int ms = 15000,
                                  bool still = true) const {
        QImage image;
        // A picture that did not show it is not looked at again while the screen stays the same: the
        // look is what costs (most under the sanitizers), and the loopback server, on this thread,
        // answers the monitor only between two looks.
        QImage notYet;
        const bool shown = QTest::qWaitFor(
            [&] {
                QImage first = shot();
                if (first == notYet) return false;
                if (!found(first)) {
                    notYet = std::move(first);
                    return false;
                }
                if (!still) {
                    image = std::move(first);
                    return true;
                }
                QTest::qWait(150);
                image = shot();
                return image == first && found(image);
            },
            ms);
        if (shown) return image;
        QDir().mkpath(QStringLiteral("/tmp/shots"));
        shot().save(QStringLiteral("/tmp/shots/window-road-last.png"));
        return std::nullopt;
    }

    // Waits until what `look` finds on the screen (the whole picture by default; the places of
    // things where a sign turns elsewhere) stays the same for longer than the monitor refuses a
    // touch on a view that moved, and gives the last picture.
    template <class Look>
    std::optional<QImage> heldStill(Look look, int ms = 15000) const {
        QImage image;
        const bool held = QTest::qWaitFor(
            [&] {
                const auto before = look(shot());
                QTest::qWait(km::TouchGuard::settings().movedMs + 300);
                image = shot();
                return look(image) == before;
            },
            ms);
        if (held) return image;
        QDir().mkpath(QStringLiteral("/tmp/shots"));
        image.save(QStringLiteral("/tmp/shots/window-road-last.png"));
        return std::nullopt;
    }
    std::optional<QImage> heldStill() const {
        return heldStill([](const QImage& s) { return s; });
    }

    void tap(QPoint at) { xdotool({"mousemove", at, "click", "1"}); }
    // Two taps `ms` apart, as a finger that bounces or taps twice.
    void doubleTap(QPoint at, int ms) {
        const QByteArray delay = QByteArray::number(ms);
        xdotool({"mousemove", at, "click", "--repeat", "2", "--delay", delay.constData(), "1"});
    }
    // A drag in parts: the finger goes down, moves, and comes up.
    void down(QPoint at) { xdotool({"mousemove", at, "mousedown", "1"}); }
    void moveTo(QPoint at) { xdotool({"mousemove", at}); }
    void up(QPoint at) { xdotool({"mousemove", at, "mouseup", "1"}); }
    // Gives the window of that title the size, at the screen's top left corner, as a screen of that
    // size would.
    void resizeWindow(const char* title, QSize to) {
        const QByteArray width = QByteArray::number(to.width()), height = QByteArray::number(to.height());
        xdotool({"search", "--name", title, "windowmove", "%@", "0", "0", "windowsize", "%@",
                 width.constData(), height.constData()});
    }
    // A finger that goes down, moves in a few steps and comes up.
    void drag(QPoint from, QPoint by) {
        xdotool({"mousemove", from, "mousedown", "1", "mousemove", from + by / 8, "sleep", "0.05",
                 "mousemove", from + by / 2, "sleep", "0.05", "mousemove", from + by, "sleep", "0.05",
                 "mouseup", "1"});
    }

  private:
    // xdotool's commands; points become their two coordinates.
    void xdotool(std::initializer_list<std::variant<const char*, QPoint>> words) {
        QStringList arguments;
        for (const auto& w : words) {
            if (const auto* p = std::get_if<QPoint>(&w))
                arguments << QString::number(p->x()) << QString::number(p->y());
            else
                arguments << QString::fromLatin1(std::get<const char*>(w));
        }
        EXPECT_TRUE(run(QStringLiteral("xdotool"), arguments, _environment))
            << arguments.join(' ').toStdString();
    }

    QProcess _server;
    QString _display;
    xcb_connection_t* _connection = nullptr;
    QProcessEnvironment _environment = QProcessEnvironment::systemEnvironment();
};

// How the pixels of `after` outside `keep` stand to those of `before`: how many were compared, how
// many are not the pixel before under the dialogs' barrier (a clock that ticks meanwhile), and how
// many are far from black.
struct Dimmed {
    int compared = 0, other = 0, light = 0;
};
Dimmed dimmed(const QImage& before, const QImage& after, const QRect& keep) {
    const double left = 1.0 - km::Theme::barrier().alphaF();
    Dimmed d;
    for (int y = 5; y < kHeight; y += 23)
        for (int x = 5; x < kWidth; x += 23) {
            if (keep.contains(x, y)) continue;
            const QColor was = before.pixelColor(x, y), is = after.pixelColor(x, y);
            ++d.compared;
            if (std::abs(is.red() - was.red() * left) > 3 || std::abs(is.green() - was.green() * left) > 3 ||
                std::abs(is.blue() - was.blue() * left) > 3)
                ++d.other;
            if (is.lightness() > 60) ++d.light;
        }
    return d;
}

// The size of the X screen of a test of the fixture, by the test's name, where it is not 1280x800;
// a test file names it in a static initialiser.
inline std::map<std::string, QSize>& screenSizes() {
    static std::map<std::string, QSize> sizes;
    return sizes;
}

// The environment in which the demo runs its programs, its home in the folder: made by the demo's
// own script (scripts/demo_home.sh, as scripts/run.sh makes it), with a runtime folder of its own
// and no desktop session's; none when the script fails.
inline std::optional<QProcessEnvironment> demoHome(const QString& folder) {
    QProcessEnvironment outside = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "SESSION_MANAGER", "XDG_RUNTIME_DIR"})
        outside.remove(name);
    QProcess shell;
    shell.setProcessEnvironment(outside);
    shell.start(QStringLiteral("bash"),
                {QStringLiteral("-c"), QStringLiteral(R"(. "$0" && use_demo_home "$1" && env -0)"),
                 QStringLiteral(KM_DEMO_HOME_SCRIPT), folder});
    if (!shell.waitForFinished(10000) || shell.exitStatus() != QProcess::NormalExit || shell.exitCode() != 0)
        return std::nullopt;
    QProcessEnvironment made;
    for (const QByteArray& entry : shell.readAllStandardOutput().split('\0')) {
        const qsizetype equals = entry.indexOf('=');
        if (equals > 0)
            made.insert(QString::fromLocal8Bit(entry.left(equals)),
                        QString::fromLocal8Bit(entry.mid(equals + 1)));
    }
    return made;
}

class WindowRoad : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* tool : {"Xvfb", "xdotool"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                GTEST_SKIP() << tool << " is not installed (scripts/setup.sh installs it)";
        if (const auto sized =
                screenSizes().find(::testing::UnitTest::GetInstance()->current_test_info()->name());
            sized != screenSizes().end())
            screen.size = sized->second;
        if (auto failed = screen.start()) GTEST_SKIP() << failed->toStdString();
        ASSERT_TRUE(home.isValid());

        // The server on an address of the loopback network of its own, on the port the monitor
        // knows, so that no other server on this PC answers for it.
        std::mt19937 random(std::random_device{}());
        for (int attempt = 0; attempt < 20 && address.isEmpty(); ++attempt) {
            const QString candidate = QStringLiteral("127.%1.%2.%3")
                                          .arg(random() % 200 + 20)
                                          .arg(random() % 250 + 1)
                                          .arg(random() % 250 + 1);
            if (server.listen(4321, candidate)) address = candidate;
        }
        ASSERT_FALSE(address.isEmpty());
        // Every operator of the shop logs in with the PIN, on a terminal that asks for it.
        for (auto& op : server.operators.as_array()) op.as_object()["pin"] = kPin;
        server.script("registerTerminalWithCloning", [this](const boost::json::value& params) {
            km::Terminal t = DemoShop::monitorTerminal(std::string(params.at("sn").as_string()), workFlow);
            t.needsLoginWithPin = pinAsked;
            return km::test::PosAnswer::withResult(t.toJson());
        });

        // The monitor's own folders, the demo's home made by the demo's own script in the test's
        // folder, with the server's address saved, as a first "COLLEGA" after an earlier set-up
        // finds it.
        const std::optional<QProcessEnvironment> demo = demoHome(home.path());
        ASSERT_TRUE(demo) << "the demo's home";
        QSettings preferences(home.filePath("data/KitchenMonitor/KitchenMonitor/preferences.ini"),
                              QSettings::IniFormat);
        preferences.setValue("ZULServerIP", address);
        preferences.setValue("FixedSN", QStringLiteral("E2E-WINDOW"));
        preferences.sync();
        QProcessEnvironment environment = *demo;
        environment.insert("DISPLAY", screen.display());
        environment.insert("QT_QPA_PLATFORM", "xcb");
        monitor.setProcessEnvironment(environment);
        monitor.setProcessChannelMode(QProcess::MergedChannels);
        // Another build of the monitor where KM_WINDOW_ROAD_MONITOR names one (an earlier build, to
        // see a test fail there).
        monitor.start(qEnvironmentVariable("KM_WINDOW_ROAD_MONITOR", QStringLiteral(KM_MONITOR_EXECUTABLE)),
                      {});
        ASSERT_TRUE(monitor.waitForStarted(10000));
    }
    void TearDown() override {
        if (monitor.state() != QProcess::NotRunning) {
            monitor.kill();
            monitor.waitForFinished(5000);
        }
        if (HasFailure()) std::fprintf(stderr, "Monitor output:\n%s\n", monitor.readAll().constData());
    }
    // Waits for a dialog: its panel, the screen's only patches of the dialogs' surface colour, with
    // the screen around it (past the panel's round corners) the screen before under the barrier:
    // dimmed, not black. `ticking` pixels may differ (a clock behind that moves meanwhile). Gives
    // the picture and the panel.
    std::optional<std::pair<QImage, QRect>> dialogOver(const QImage& before, int minWidth, int corners,
                                                       int ticking, const char* name) {
        QRect panel;
        auto shown = screen.waitFor([&](const QImage& s) {
            return !(panel = around(patches(s, km::Theme::dialogSurface(), minWidth))).isNull();
        });
        if (!shown) return std::nullopt;
        keep(*shown, name);
        const Dimmed behind = dimmed(before, *shown, panel.adjusted(-corners, -corners, corners, corners));
        EXPECT_GT(behind.compared, 1000) << name;
        EXPECT_LE(behind.other, ticking) << name << ": the screen behind is only dimmed";
        EXPECT_GT(behind.light, behind.compared / 2)
            << name << ": the screen behind shows through, not black";
        return std::pair{*shown, panel};
    }
    // The set-up and the login of the first operator, on a terminal that asks no PIN, up to the home
    // screen showing at least `bars` orders or tiles.
    std::optional<QImage> toHome(std::size_t bars, int least) {
        std::vector<QRect> connect;
        auto setup = screen.waitFor([&](const QImage& s) {
            return s.pixel(kWidth - 1, kHeight - 1) != qRgb(0, 0, 0) &&
                   !(connect = patches(s, km::Theme::primary(), 200)).empty();
        });
        if (!setup) return std::nullopt;
        screen.tap(connect.front().center());
        std::vector<QRect> avatars;
        auto login = screen.waitFor([&](const QImage& s) {
            avatars = sized(patches(s, km::Theme::primary(), 6), {40, 40}, {52, 52});
            return avatars.size() == 3;
        });
        if (!login) return std::nullopt;
        screen.tap(avatars.front().center() + QPoint(100, 0));
        return screen.waitFor([&](const QImage& s) { return barsOf(s, least).size() >= bars; });
    }
    // Waits after a push for the strip to have grown (its scroll bar's handle changes) and for the
    // screen to show what `shows` looks for.
    std::optional<QImage> afterPush(const QRect& handle, const std::function<bool(const QImage&)>& shows) {
        return screen.waitFor([&](const QImage& s) { return handleOf(s) != handle && shows(s); }, 8000);
    }
    // The server answers "getKitchenOrders" with these kitchen orders, those of the printer asked.
    void serveKitchenOrders(std::vector<km::KitchenOrder> orders) {
        server.script("getKitchenOrders", [orders = std::move(orders)](const boost::json::value& params) {
            boost::json::array list;
            const std::string printer(params.at("printer").as_string());
            for (const km::KitchenOrder& k : orders) {
                const auto used = k.order->usedPrinters();
                if (std::find(used.begin(), used.end(), printer) != used.end()) list.push_back(k.toJson());
            }
            return km::test::PosAnswer::withResult(std::move(list));
        });
    }
    // Keeps a picture of a step for people to look at.
    static void keep(const QImage& image, const char* name) {
        QDir().mkpath(QStringLiteral("/tmp/shots"));
        image.save(QStringLiteral("/tmp/shots/window-road-%1.png").arg(name));
    }

    // The terminal the monitor registers as; a test may change them before the set-up registers.
    km::KitchenWorkFlow workFlow = km::KitchenWorkFlow::italian;
    bool pinAsked = true;
    XScreen screen;
    QTemporaryDir home;
    LoopbackPosServer server;
    DemoShop shop{server};
    QString address;
    QProcess monitor;
};

}  // namespace
