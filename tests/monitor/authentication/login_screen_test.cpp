#include <gtest/gtest.h>

#include <QBuffer>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "foundation/shared_preferences_helper.h"
#include "model/shop/terminal.h"
#include "monitor/authentication/login_screen.h"
#include "monitor/authentication/operator_avatar.h"
#include "monitor/dialog_fixture.h"
#include "monitor/dialog_route.h"
#include "monitor/widgets/custom_text_button.h"

using km::DialogRoute;
using km::LoginScreen;
using km::Operator;
using km::Terminal;

namespace {

Operator op(std::optional<std::string> first, std::optional<std::string> last,
            std::vector<std::string> rights, std::optional<std::string> pin = std::nullopt) {
    Operator o = Operator::create({.firstName = first, .lastName = last, .pin = pin});
    o.userRights = std::move(rights);
    return o;
}

const std::vector<std::string> kOrder = {"quilbrenta/order@S1"};

class Login : public DialogFixture {
  protected:
    void SetUp() override {
        DialogFixture::SetUp();
        ASSERT_TRUE(dir.isValid());
        km::SharedPreferencesHelper::useStores(dir.filePath("preferences.ini").toStdString(), std::nullopt);
        Terminal::resetForTests();
    }
    void TearDown() override {
        Terminal::resetForTests();
        km::SharedPreferencesHelper::resetForTests();
        DialogFixture::TearDown();
    }
    static void needPin(bool needed) {
        Terminal t = *Terminal::me();
        t.needsLoginWithPin = needed;
        Terminal::setMe(std::move(t));
    }
    static QStringList names(const std::vector<Operator>& ops) {
        QStringList result;
        for (const auto& o : ops) result << LoginScreen::displayName(o);
        return result;
    }
    static QWidget* entry(LoginScreen& screen, const QString& name) {
        for (auto* w : screen.findChildren<QWidget*>(QStringLiteral("operatorEntry")))
            if (w->accessibleName() == name) return w;
        return nullptr;
    }
    static km::CustomTextButton* button(DialogRoute* route, const QString& label) {
        for (auto* b : route->findChildren<km::CustomTextButton*>())
            if (b->text() == label) return b;
        return nullptr;
    }
    QTemporaryDir dir;
};

TEST_F(Login, ListsActiveOperatorsWhoMayOrderHere) {
    struct Case {
        const char* what;
        Operator op;
        bool listed;
    };
    Operator inactive = op("Ida", "", {"all/all@S1"});
    inactive.isActive = false;
    Operator deleted = op("Dario", "", {"all/all@S1"});
    deleted.deletedAt = km::DateTime::nowUtc();
    const Case cases[] = {
        {"all/all", op("A", "", {"all/all@S1"}), true},
        {"all/order", op("B", "", {"all/order@S1"}), true},
        {"quilbrenta/order", op("C", "", {"quilbrenta/order@S1"}), true},
        {"another shop", op("D", "", {"all/all@S2", "all/order@S2", "quilbrenta/order@S2"}), false},
        {"another operation", op("E", "", {"quilbrenta/pay@S1"}), false},
        {"no rights", op("F", "", {}), false},
        {"inactive", inactive, false},
        {"deleted", deleted, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LoginScreen::listedOperators({c.op}, "S1").size(), c.listed ? 1u : 0u) << c.what;
}

TEST_F(Login, SortsByFirstNameAndShowsNamesAndInitials) {
    const std::vector<Operator> ops = {op("bruno", "verdi", kOrder), op("carla", std::nullopt, kOrder),
                                       op("Anna", "BIANCHI", kOrder), op("mario", "rossi", kOrder),
                                       op("Zeno", "", {"all/all@S2"})};
    EXPECT_EQ(names(LoginScreen::listedOperators(ops, "S1")),
              (QStringList{"Anna Bianchi", "Bruno Verdi", "Carla", "Mario Rossi"}));

    LoginScreen screen(ops, "S1");
    screen.resize(800, 600);
    screen.show();
    auto* mario = entry(screen, QStringLiteral("Mario Rossi"));
    ASSERT_NE(mario, nullptr);
    auto* avatar = mario->findChild<km::OperatorAvatar*>();
    ASSERT_NE(avatar, nullptr);
    EXPECT_EQ(avatar->initials(), QStringLiteral("MR"));
    EXPECT_FALSE(avatar->hasPicture());
    EXPECT_EQ(mario->findChild<QLabel*>(QStringLiteral("operatorName"))->textFormat(), Qt::PlainText);
    screen.grab().save(QStringLiteral("/tmp/km_login_screen.png"));
}

TEST_F(Login, NobodyToChoose) {
    LoginScreen screen({op("Zeno", "", {"all/all@S2"})}, "S1");
    screen.resize(800, 600);
    screen.show();
    auto* text = screen.findChild<QLabel*>(QStringLiteral("noOperators"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), QStringLiteral("Non ci sono operatori\nabilitati aprendere ordini."));
    EXPECT_TRUE(screen.findChildren<QWidget*>(QStringLiteral("operatorEntry")).isEmpty());
    screen.grab().save(QStringLiteral("/tmp/km_login_empty.png"));
}

TEST_F(Login, WithoutPinOneTouchChooses) {
    LoginScreen screen({op("anna", "neri", kOrder, "1234")}, "S1");
    screen.show();
    QSignalSpy chosen(&screen, &LoginScreen::operatorChosen);
    QTest::mouseClick(entry(screen, QStringLiteral("Anna Neri")), Qt::LeftButton);
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen.at(0).at(0).value<Operator>().firstName, "anna");
    EXPECT_EQ(DialogRoute::top(), nullptr);
}

TEST_F(Login, PinDialog) {
    needPin(true);
    struct Case {
        const char* what;
        std::optional<std::string> pin;
        const char* typed;
        const char* shown;  // the field's text once typed
        bool cancel;
        const char* error;  // after "Ok"; none when the operator is chosen
        bool chosen;
    };
    const Case cases[] = {
        {"right", "1234", "1234", "1234", false, nullptr, true},
        {"empty", "1234", "", "", false, "Questo campo non può essere vuoto", false},
        {"wrong", "1234", "1235", "1235", false, "PIN sbagliato", false},
        {"shorter", "1234", "123", "123", false, "PIN sbagliato", false},
        {"fifth digit refused", "1234", "12345", "1234", false, nullptr, true},
        {"letters refused", "1234", "1a2b34", "1234", false, nullptr, true},
        {"cancelled", "1234", "1234", "1234", true, nullptr, false},
        {"operator without pin", std::nullopt, "1234", "1234", false, "PIN sbagliato", false},
        {"pin of five digits", "12345", "12345", "1234", false, "PIN sbagliato", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LoginScreen screen({op("anna", "neri", kOrder, c.pin)}, "S1");
        screen.resize(800, 600);
        screen.show();
        QSignalSpy chosen(&screen, &LoginScreen::operatorChosen);
        QTest::mouseClick(entry(screen, QStringLiteral("Anna Neri")), Qt::LeftButton);
        auto* route = DialogRoute::top(QStringLiteral("PinDialog"));
        ASSERT_NE(route, nullptr);
        EXPECT_FALSE(route->isBarrierDismissible());
        EXPECT_EQ(route->findChild<QLabel*>(QStringLiteral("dialogTitle"))->text(),
                  QStringLiteral("Inserisci il PIN"));
        auto* field = route->findChild<QLineEdit*>(QStringLiteral("pinField"));
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->echoMode(), QLineEdit::Password);
        QTest::keyClicks(field, QString::fromLatin1(c.typed));
        EXPECT_EQ(field->text(), QString::fromLatin1(c.shown));
        // The keyboard's action key confirms nothing.
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_EQ(DialogRoute::top(QStringLiteral("PinDialog")), route);
        QTest::mouseClick(button(route, c.cancel ? QStringLiteral("Cancella") : QStringLiteral("Ok")),
                          Qt::LeftButton);
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        if (c.error) {
            ASSERT_EQ(DialogRoute::top(QStringLiteral("PinDialog")), route);
            auto* error = route->findChild<QLabel*>(QStringLiteral("pinError"));
            EXPECT_TRUE(error->isVisible());
            EXPECT_EQ(error->text(), QString::fromUtf8(c.error));
            if (std::string(c.what) == "wrong") route->grab().save(QStringLiteral("/tmp/km_pin_dialog.png"));
            QTest::mouseClick(button(route, QStringLiteral("Cancella")), Qt::LeftButton);
            for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        }
        EXPECT_EQ(DialogRoute::top(), nullptr);
        EXPECT_EQ(chosen.size(), c.chosen ? 1 : 0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Without a keyboard: a touch on the field opens the keypad, whose four digits log in.
TEST_F(Login, PinTypedOnTheKeypad) {
    needPin(true);
    LoginScreen screen({op("anna", "neri", kOrder, "0427")}, "S1");
    screen.resize(800, 600);
    screen.show();
    QSignalSpy chosen(&screen, &LoginScreen::operatorChosen);
    const auto touch = [&](QWidget* w) {
        QTest::mouseClick(screen.windowHandle(), Qt::LeftButton, {}, w->mapTo(&screen, w->rect().center()));
    };
    touch(entry(screen, QStringLiteral("Anna Neri")));
    auto* route = DialogRoute::top(QStringLiteral("PinDialog"));
    ASSERT_NE(route, nullptr);
    auto* field = route->findChild<QLineEdit*>(QStringLiteral("pinField"));
    touch(field);
    auto* keypad = DialogRoute::top(QStringLiteral("Calculator"));
    ASSERT_NE(keypad, nullptr);
    EXPECT_EQ(keypad->parentWidget(), route) << "the keypad goes with the PIN dialog";
    for (const char* label : {"0", "4", "2", "7", "OK"})
        for (auto* key : keypad->findChildren<QPushButton*>(QStringLiteral("calculatorKey")))
            if (key->text() == QLatin1String(label)) touch(key);
    QCoreApplication::processEvents();
    ASSERT_EQ(DialogRoute::top(), route);
    EXPECT_EQ(field->text(), QStringLiteral("0427"));
    touch(button(route, QStringLiteral("Ok")));
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(DialogRoute::top(), nullptr);
    EXPECT_EQ(chosen.size(), 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(Login, PinVisibilitySwitch) {
    auto task = LoginScreen::askPin(&window, "1234");
    auto* route = DialogRoute::top(QStringLiteral("PinDialog"));
    ASSERT_NE(route, nullptr);
    auto* field = route->findChild<QLineEdit*>(QStringLiteral("pinField"));
    auto* toggle = route->findChild<QToolButton*>(QStringLiteral("pinVisibility"));
    EXPECT_EQ(toggle->accessibleName(), QStringLiteral("lock"));
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_EQ(field->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(toggle->accessibleName(), QStringLiteral("lock_open"));
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_EQ(field->echoMode(), QLineEdit::Password);
    QTest::mouseClick(button(route, QStringLiteral("Cancella")), Qt::LeftButton);
    ASSERT_TRUE(settled(task));
}

TEST(OperatorPicture, OnlyHttpAndHttpsWithoutCredentials) {
    const std::pair<const char*, const char*> cases[] = {
        {"http://cdn.example.com/a.png", "http://cdn.example.com/a.png"},
        {"https://cdn.example.com/a.png?v=2", "https://cdn.example.com/a.png?v=2"},
        {"HTTPS://cdn.example.com/a.png", "https://cdn.example.com/a.png"},
        {"https://user:secret@cdn.example.com/a.png", "https://cdn.example.com/a.png"},
        {"file:///etc/passwd", nullptr},
        {"ftp://cdn.example.com/a.png", nullptr},
        {"data:image/png;base64,AAAA", nullptr},
        {"/images/a.png", nullptr},
        {"http:///a.png", nullptr},
        {"", nullptr},
    };
    for (const auto& [given, fetched] : cases) {
        const auto url = km::OperatorAvatar::pictureUrl(given);
        if (fetched) {
            ASSERT_TRUE(url) << given;
            EXPECT_EQ(url->toString(), QString::fromLatin1(fetched)) << given;
        } else {
            EXPECT_FALSE(url) << given;
        }
    }
}

// A small red PNG.
QByteArray redPicture() {
    QImage red(8, 8, QImage::Format_ARGB32);
    red.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    red.save(&buffer, "PNG");
    return png;
}

// A picture server on loopback that records what it is asked and answers each request with the
// bytes given; it closes the connection only when told to.
struct PictureServer {
    explicit PictureServer(QByteArray answer, bool close) {
        listening = server.listen(QHostAddress::LocalHost);
        QObject::connect(&server, &QTcpServer::newConnection, [this, answer, close] {
            QTcpSocket* socket = server.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::disconnected, [this] { ++clientsGone; });
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, answer, close] {
                request += socket->readAll();
                if (!request.contains("\r\n\r\n")) return;
                socket->write(answer);
                if (close) socket->disconnectFromHost();
            });
        });
    }
    std::string url(const char* userInfo = "") const {
        return "http://" + std::string(userInfo) + "127.0.0.1:" + std::to_string(server.serverPort()) +
               "/anna.png";
    }

    QByteArray request;
    int clientsGone = 0;
    bool listening = false;
    QTcpServer server;  // goes first, with its connections
};

QByteArray pictureHead(std::optional<qint64> length) {
    QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\n";
    if (length) head += "Content-Length: " + QByteArray::number(*length) + "\r\n";
    return head + "\r\n";
}

TEST(OperatorPicture, FetchedWithoutTheCredentialsOfItsAddress) {
    const QByteArray png = redPicture();
    PictureServer picture(pictureHead(png.size()) + png, true);
    ASSERT_TRUE(picture.listening);
    const QByteArray& request = picture.request;
    km::OperatorAvatar::clearCacheForTests();
    QNetworkAccessManager network;
    const std::string url = picture.url("anna:segreto@");
    km::OperatorAvatar avatar(QStringLiteral("AN"), url, &network);
    QSignalSpy loaded(&avatar, &km::OperatorAvatar::pictureLoaded);
    ASSERT_TRUE(loaded.wait(5000));
    EXPECT_TRUE(avatar.hasPicture());
    EXPECT_TRUE(request.startsWith("GET /anna.png "));
    EXPECT_FALSE(request.toLower().contains("authorization"));
    EXPECT_FALSE(request.contains("segreto"));
    // The next avatar of the same address takes the cached picture.
    km::OperatorAvatar again(QStringLiteral("AN"), url, &network);
    EXPECT_TRUE(again.hasPicture());
    km::OperatorAvatar::clearCacheForTests();
}

// A picture over the size limit, by its stated length or by what arrives, or one that does not
// arrive in time, is dropped: the avatar leaves the connection and keeps its initials.
TEST(OperatorPicture, TooLargeOrTooSlowIsDroppedAndTheInitialsStay) {
    const QByteArray png = redPicture();
    const km::PictureLimits limits{.maxBytes = png.size(), .timeoutMs = 200};
    struct Case {
        const char* what;
        QByteArray answer;
        bool loads;
    };
    const Case cases[] = {
        {"at the limit", pictureHead(png.size()) + png, true},
        {"stated length over the limit", pictureHead(png.size() + 1) + png, false},
        {"no length, more bytes than the limit", pictureHead(std::nullopt) + png + png, false},
        {"too slow", pictureHead(png.size()) + png.left(png.size() / 2), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        km::OperatorAvatar::clearCacheForTests();
        PictureServer picture(c.answer, false);
        ASSERT_TRUE(picture.listening);
        QNetworkAccessManager network;
        km::OperatorAvatar avatar(QStringLiteral("AN"), picture.url(), &network, nullptr, limits);
        QSignalSpy loaded(&avatar, &km::OperatorAvatar::pictureLoaded);
        if (c.loads) {
            ASSERT_TRUE(loaded.wait(5000));
            EXPECT_TRUE(avatar.hasPicture());
            continue;
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return picture.clientsGone == 1; }, 5000));
        QCoreApplication::processEvents();
        EXPECT_TRUE(loaded.isEmpty());
        EXPECT_FALSE(avatar.hasPicture());
        EXPECT_EQ(avatar.initials(), QStringLiteral("AN"));
    }
    km::OperatorAvatar::clearCacheForTests();
}

}  // namespace
