/*
 * Drives a real ServerLoginScreen with mouse and key events while a loopback POS server plays the
 * other end of the link. A test scripts the server's answers, builds the screen through make(),
 * starts the set-up by a click or a long press, then runs the event loop until setupSucceeded
 * fires or an alert appears. The outcome is read from the requests the server recorded, the label
 * and dialog texts, the recorded exit codes and the stored preferences. Preferences, terminal,
 * configuration, device serial and AppScope are process-wide, so the fixture resets them around a
 * test, and tests that loop over cases also clear what a case left behind.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <boost/json.hpp>

#include "foundation/device_serial.h"
#include "foundation/memory_storage.h"
#include "foundation/shared_preferences_helper.h"
#include "link/custom_jrpc_peer.h"
#include "link/jrpc_client.h"
#include "model/config/configuration.h"
#include "model/shop/terminal.h"
#include "monitor/app_scope.h"
#include "monitor/dialog_fixture.h"
#include "monitor/dialog_route.h"
#include "monitor/setup/server_login_screen.h"
#include "monitor/widgets/custom_text_button.h"
#include "support/log_capture.h"
#include "support/pos_server/loopback_pos_server.h"

using km::DialogRoute;
using km::ServerLoginScreen;
using km::SharedPreferencesHelper;
using km::Terminal;
using km::test::LoopbackPosServer;
using km::test::PosAnswer;

namespace {

// The argument is spliced in as raw JSON text, so it must be a complete array; boost::json::parse
// throws on anything malformed. "[]" gives {"shop":{},"shopCode":"S1","terminals":[]}, and the
// shop code S1 is what the first test expects back as the customer code.
boost::json::value configuration(const std::string& terminals) {
    return boost::json::parse(R"({"shop":{},"shopCode":"S1","terminals":)" + terminals + "}");
}

// Holds the server, the private preferences folder and the screen under test. The hooks installed
// on the screen capture this fixture, so the screen must not outlive it.
class ServerSetup : public DialogFixture {
  protected:
    // The preferences move to a fresh temporary folder before a screen exists, so no test reads or
    // changes the settings of the machine. The operators get a default answer because a successful
    // set-up fetches them; getConfig gets none here, as its answer is what the tests vary.
    void SetUp() override {
        DialogFixture::SetUp();
        ASSERT_TRUE(dir.isValid());
        SharedPreferencesHelper::useStores(dir.filePath("preferences.ini").toStdString(), std::nullopt);
        Terminal::resetForTests();
        km::Configuration::resetForTests();
        km::DeviceSerial::clear();
        ASSERT_TRUE(server.listen());
        server.answer("getOperators",
                      PosAnswer::withResult(boost::json::parse(
                          R"([{"uuid":"o1","createdAt":"2024-01-15T09:30:00.000Z","firstName":"anna"}])")));
    }
    // The screen goes first, while the scope and the singletons it works with still exist. The
    // base fixture is torn down last, mirroring SetUp.
    void TearDown() override {
        screen.reset();
        km::AppScope::reset();
        km::MemoryStorage::resetForTests();
        Terminal::resetForTests();
        km::Configuration::resetForTests();
        km::DeviceSerial::clear();
        SharedPreferencesHelper::resetForTests();
        DialogFixture::TearDown();
    }
    // The screen, with its link on the loopback server and the device serial given.
    ServerLoginScreen& make(std::optional<std::string> device = "DEV001", std::optional<QString> area = "1") {
        // Stored in the fixture rather than captured by value, so a test can change the device's
        // serial after the screen is built.
        deviceSerial = std::move(device);
        screen = std::make_unique<ServerLoginScreen>(area, QStringLiteral("Kitchen Monitor"),
                                                     km::TerminalType::KitchenMonitor, nullptr);
        screen->deviceSerial = [this] { return deviceSerial; };
        // Points a link at the loopback port before it is used and counts it. The count shows how
        // far a set-up went: 0 when the area or address is refused up front, 2 when a stopped
        // set-up is followed by a new one.
        screen->linkSetup = [this](km::JRPCClient& link) {
            ++linksMade;
            link.serverPort = server.port();
            link.discoveryPort = 0;
            link.peerSetup = [](km::CustomJRPCPeer& peer) { peer.helloTimeoutMs = 5000; };
        };
        // Records the code instead of ending the process, which would take the test runner with
        // it.
        screen->exitProcess = [this](int code) { exitCodes.push_back(code); };
        // Shortens the hold that counts as a long press to 30 ms, so the dialog tests need no long
        // waits.
        screen->longPressMs = 30;
        QObject::connect(screen.get(), &ServerLoginScreen::statusChanged,
                         [this](const QString& s) { statuses << s; });
        screen->resize(800, 600);
        // The screen has to be shown for the isVisible() checks to mean anything, since a child of
        // a hidden window reports itself as not visible. The event pass that follows lets pending
        // layout and show events run before a test clicks.
        screen->show();
        QCoreApplication::processEvents();
        return *screen;
    }
    // Stores the address before the click, because the set-up takes it from the preferences; this
    // skips the address dialog, which has its own test. Needs make() first, as the button is
    // looked up in the current screen.
    void connectTo(const char* address = "127.0.0.1") {
        SharedPreferencesHelper::setServerIP(address);
        QTest::mouseClick(screen->findChild<QPushButton*>(QStringLiteral("connectButton")), Qt::LeftButton);
    }
    // Keeps the event loop running while it polls, so timers and sockets go on working. Gives
    // false after 5 seconds, so callers assert on the result instead of hanging.
    bool waitFor(const std::function<bool()>& done) { return QTest::qWaitFor(done, 5000); }
    QString serialText() const { return screen->findChild<QLabel*>(QStringLiteral("serialLabel"))->text(); }
    // Serves both as the test for an open alert and as the target to click: null when no dialog is
    // open or when the top one has no OK button. It is looked up afresh at each use, so no pointer
    // to a closed dialog is kept.
    static km::CustomTextButton* alertOk() {
        auto* route = DialogRoute::top();
        if (!route) return nullptr;
        for (auto* b : route->findChildren<km::CustomTextButton*>())
            if (b->text() == QStringLiteral("OK")) return b;
        return nullptr;
    }
    // An empty string stands for both no dialog and a dialog without that label, so a comparison
    // with the expected text fails cleanly instead of dereferencing null.
    static QString alertText() {
        auto* route = DialogRoute::top();
        auto* text = route ? route->findChild<QLabel*>(QStringLiteral("dialogText")) : nullptr;
        return text ? text->text() : QString();
    }
    // Holds the control until the dialog of the title opens, and gives the dialog's field.
    QLineEdit* longPress(QWidget* control, const QString& title) {
        // The button is released after the dialog has opened rather than after a fixed delay, so a
        // slow machine cannot turn the hold into a short click. The release is sent even when the
        // wait times out; the caller then gets null.
        QTest::mousePress(control, Qt::LeftButton);
        const bool opened = waitFor([&] { return DialogRoute::top(title) != nullptr; });
        QTest::mouseRelease(control, Qt::LeftButton);
        return opened ? DialogRoute::top(title)->findChild<QLineEdit*>(QStringLiteral("descriptionField"))
                      : nullptr;
    }
    QPushButton* button(const char* name) const {
        return screen->findChild<QPushButton*>(QString::fromLatin1(name));
    }
    std::vector<std::string> requestedSerials(const char* method) {
        std::vector<std::string> result;
        for (const auto& frame : server.requests(method))
            result.push_back(boost::json::serialize(frame.params()));
        return result;
    }

    QTemporaryDir dir;
    LoopbackPosServer server;
    // Empty stands for a device that has no serial of its own, which makes the screen generate
    // one.
    std::optional<std::string> deviceSerial;
    int linksMade = 0;
    // make() constructs the new screen before the assignment destroys the old one, so tests that
    // loop reset this at the end of a case to keep two screens from overlapping.
    std::unique_ptr<ServerLoginScreen> screen;
    // Grows over the whole test, across several screens; a loop that checks for exactly one code
    // has to clear it at the start of a case.
    std::vector<int> exitCodes;
    QStringList statuses;
};

// Two terminals share the serial DEV001 but differ in type, so the match must use both fields: by
// serial alone there would be two candidates and the terminal would be registered instead.
TEST_F(ServerSetup, KnownTerminalRunsEveryStepInOrder) {
    server.answer("getConfig", PosAnswer::withResult(configuration(
                                   R"([{"sn":"DEV001","type":"KitchenMonitor","description":"Cucina"},)"
                                   R"({"sn":"DEV001","type":"POS"}])")));
    make();
    EXPECT_EQ(serialText(), QStringLiteral("Matricola: DEV001"));
    screen->grab().save(QStringLiteral("/tmp/km_server_login.png"));
    // The spy is attached before the click, as it records just the signals emitted after its
    // creation.
    QSignalSpy done(screen.get(), &ServerLoginScreen::setupSucceeded);
    connectTo();
    ASSERT_TRUE(waitFor([&] { return done.size() == 1; }));
    EXPECT_EQ(statuses, (QStringList{"Attendo di trovare il server", "Server trovato all'indirizzo 127.0.0.1",
                                     "Sincronizzo gli operatori dal cloud"}));
    EXPECT_EQ(server.requests("getConfig").size(), 1u);
    EXPECT_TRUE(server.requests("registerTerminalWithCloning").empty());
    EXPECT_EQ(Terminal::me()->description, "Cucina");
    EXPECT_EQ(km::AppScope::current().get<km::Authentication>().customerCode(), "S1");
    ASSERT_EQ(km::AppScope::current().get<km::Operators>().operators().size(), 1u);
    // The screen and the work process must hold the same link object, so that what follows the
    // login goes on using the connection made here.
    EXPECT_EQ(screen->link(), km::AppScope::current().get<km::WorkProcess>().jrpcClient());
    EXPECT_EQ(SharedPreferencesHelper::getArea(), "1");
    EXPECT_FALSE(km::JRPCClient::logFileOpened());
    EXPECT_TRUE(exitCodes.empty());
}

// The three lists stand for no terminal, one with the right serial but the wrong type, and two
// equal matches. An ambiguous match is treated like a missing one: the terminal is registered.
TEST_F(ServerSetup, RegistersWhenTheConfigurationHoldsNoSingleMatch) {
    const char* cases[] = {
        "[]",
        R"([{"sn":"DEV001","type":"POS"}])",
        R"([{"sn":"DEV001","type":"KitchenMonitor"},{"sn":"DEV001","type":"KitchenMonitor"}])",
    };
    for (const char* terminals : cases) {
        SCOPED_TRACE(terminals);
        server.answer("getConfig", PosAnswer::withResult(configuration(terminals)));
        server.answer("registerTerminalWithCloning",
                      PosAnswer::withResult(boost::json::parse(
                          R"({"sn":"DEV001","type":"KitchenMonitor","description":"Nuovo"})")));
        make();
        QSignalSpy done(screen.get(), &ServerLoginScreen::setupSucceeded);
        // The server keeps its requests across the cases, so the expected number is relative: 0
        // becomes 1 in the first case, 1 becomes 2 in the second.
        const std::size_t before = server.requests("registerTerminalWithCloning").size();
        connectTo();
        ASSERT_TRUE(waitFor([&] { return done.size() == 1; }));
        const auto sent = server.requests("registerTerminalWithCloning");
        ASSERT_EQ(sent.size(), before + 1);
        // Comparing the serialized text also pins the order of the keys and shows that nothing
        // else is sent.
        EXPECT_EQ(boost::json::serialize(sent.back().params()), R"({"sn":"DEV001","type":"KitchenMonitor"})");
        EXPECT_EQ(Terminal::me()->description, "Nuovo");
        screen.reset();
        km::AppScope::reset();
        Terminal::resetForTests();
    }
}

// The set-up can fail at the configuration or at the registration, through an error, a null or,
// for the configuration, content that cannot be read. A failure at either step shows its own
// alert, and the exit waits for the user to confirm it.
TEST_F(ServerSetup, FatalAlertsEndTheProcessWithCodeTwoOnlyAfterOk) {
    struct Case {
        const char* what;
        PosAnswer config;
        std::optional<PosAnswer> registration;
        const char* alert;
    };
    const Case cases[] = {
        {"no configuration", PosAnswer::withError(-32000, "down"), std::nullopt,
         "Errore scaricamento configurazione. Riprovare."},
        {"null configuration", PosAnswer::withResult(nullptr), std::nullopt,
         "Errore scaricamento configurazione. Riprovare."},
        {"unreadable configuration", PosAnswer::withResult(boost::json::parse(R"({"terminals":[]})")),
         std::nullopt, "Errore scaricamento configurazione. Riprovare."},
        {"registration refused", PosAnswer::withResult(configuration("[]")),
         PosAnswer::withError(-32000, "no"),
         "Impossibile registrare il terminale con matricola DEV001. Riprovare."},
        {"registration null", PosAnswer::withResult(configuration("[]")), PosAnswer::withResult(nullptr),
         "Impossibile registrare il terminale con matricola DEV001. Riprovare."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        exitCodes.clear();
        server.answer("getConfig", c.config);
        // The configuration failures set no registration answer, since the set-up should end
        // before asking for one.
        if (c.registration) server.answer("registerTerminalWithCloning", *c.registration);
        make();
        connectTo();
        ASSERT_TRUE(waitFor([&] { return alertOk() != nullptr; }));
        EXPECT_EQ(alertText(), QString::fromUtf8(c.alert));
        EXPECT_FALSE(screen->busy());
        if (std::string(c.what) == "registration refused") window.grab();
        // A few turns of the event loop give an exit queued too early the chance to show up before
        // the check that none happened.
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        EXPECT_TRUE(exitCodes.empty());
        QTest::mouseClick(alertOk(), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return !exitCodes.empty(); }));
        EXPECT_EQ(exitCodes, std::vector<int>{2});
        // Objects passed to deleteLater() are deleted here and now, so a dialog closed in this
        // case cannot be found as the top one in the next.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        screen.reset();
        km::AppScope::reset();
        Terminal::resetForTests();
    }
}

// 216 is the first number above the permitted range of 0 to 215, and server.local is a host name
// where a numeric address is required. Unlike the fatal alerts, these leave the process running
// once confirmed.
TEST_F(ServerSetup, BadAreaOrAddressAlertsAndStaysIdle) {
    struct Case {
        const char* area;
        const char* address;
        const char* alert;
    };
    const Case cases[] = {
        {"216", "127.0.0.1", "Area di lavoro non valida: indicare un numero da 0 a 215."},
        {"1", "server.local", "Indirizzo del server non valido: indicare un indirizzo IP numerico."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.area);
        make("DEV001", QString::fromLatin1(c.area));
        connectTo(c.address);
        ASSERT_TRUE(waitFor([&] { return alertOk() != nullptr; }));
        EXPECT_EQ(alertText(), QString::fromUtf8(c.alert));
        EXPECT_FALSE(screen->busy());
        // No link was made, so the input is checked before any connection starts. The counter is
        // not reset between the cases, so the second check covers both.
        EXPECT_EQ(linksMade, 0);
        QTest::mouseClick(alertOk(), Qt::LeftButton);
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(DialogRoute::top(), nullptr);
        EXPECT_TRUE(exitCodes.empty());
        screen.reset();
    }
}

// A link that closes while the configuration is awaited leaves the request without a reply: the
// set-up does not wait for ever but takes the road of a missing configuration.
TEST_F(ServerSetup, LinkClosingBeforeTheConfigurationCountsAsNoConfiguration) {
    // The connection is cut from inside the handler, when the request has surely arrived, and the
    // silent answer makes sure that no reply goes out.
    server.script("getConfig", [this](const boost::json::value&) {
        server.abortClients();
        return PosAnswer::silent();
    });
    make();
    connectTo();
    ASSERT_TRUE(waitFor([&] { return alertOk() != nullptr; }));
    EXPECT_FALSE(screen->busy());
    EXPECT_EQ(alertText(), QStringLiteral("Errore scaricamento configurazione. Riprovare."));
    QTest::mouseClick(alertOk(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !exitCodes.empty(); }));
    EXPECT_EQ(exitCodes, std::vector<int>{2});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The configuration knows the terminal as FORCED alone, so a set-up still using DEV001 would find
// no match and go on to register. The serial is therefore read again when the set-up starts, not
// taken from the label.
TEST_F(ServerSetup, ForcedSerialBeatsTheDeviceSerial) {
    server.answer("getConfig",
                  PosAnswer::withResult(configuration(R"([{"sn":"FORCED","type":"KitchenMonitor"}])")));
    make();
    EXPECT_EQ(serialText(), QStringLiteral("Matricola: DEV001"));
    // Forced after the screen showed the device serial.
    SharedPreferencesHelper::setFixedSN("FORCED");
    QSignalSpy done(screen.get(), &ServerLoginScreen::setupSucceeded);
    connectTo();
    ASSERT_TRUE(waitFor([&] { return done.size() == 1; }));
    EXPECT_EQ(Terminal::me()->sn, "FORCED");
    const auto logins = server.requests("login");
    ASSERT_FALSE(logins.empty());
    EXPECT_EQ(boost::json::serialize(logins.back().params()).find("FORCED") != std::string::npos, true);
}

// Preferences that cannot be stored do not stop the set-up: each failure is logged, the serial
// made for this device and the typed address serve this run, and the login follows.
TEST_F(ServerSetup, PreferencesThatCannotBeStoredStillReachTheLogin) {
    struct Case {
        const char* what;
        const char* store;
        // Makes the path unusable as a preferences file; false when that preparation itself
        // failed, which stops the test.
        std::function<bool(const QString&)> spoil;
    };
    const Case cases[] = {
        {"a folder in place of the file", "folder.ini", [](const QString& p) { return QDir().mkpath(p); }},
        {"a file in place of its folder", "file/preferences.ini",
         [](const QString& p) {
             // Creates a plain file named "file" where the path "file/preferences.ini" needs a
             // folder.
             QFile f(QFileInfo(p).path());
             return f.open(QIODevice::WriteOnly);
         }},
    };
    server.answer("getConfig", PosAnswer::withResult(configuration("[]")));
    // Echoes the terminal it was sent, with a description added, because the random serial is not
    // known in advance and the answer has to carry the same one.
    server.script("registerTerminalWithCloning", [](const boost::json::value& params) {
        boost::json::object terminal = params.as_object();
        terminal["description"] = "Nuovo";
        return PosAnswer::withResult(terminal);
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString store = dir.filePath(QString::fromLatin1(c.store));
        ASSERT_TRUE(c.spoil(store));
        SharedPreferencesHelper::useStores(store.toStdString(), std::nullopt);
        // Starts before the screen is built, since the serial is generated and fails to be stored
        // during make(). A new capture per case lets the counts below be exactly 1.
        km::test::LogCapture log;
        make(std::nullopt);  // no device serial: a random one, which cannot be stored
        const QString shown = serialText().mid(QStringLiteral("Matricola: ").size());
        ASSERT_EQ(shown.size(), 6);
        QSignalSpy done(screen.get(), &ServerLoginScreen::setupSucceeded);
        // Confirming the address with Return starts the set-up by itself; the connect button is
        // never clicked normally here.
        QLineEdit* address =
            longPress(button("connectButton"), QStringLiteral("AskDescription: Indirizzo Server"));
        ASSERT_NE(address, nullptr);
        QTest::keyClicks(address, QStringLiteral("127.0.0.1"));
        QTest::keyClick(address, Qt::Key_Return);
        ASSERT_TRUE(waitFor([&] { return done.size() == 1; }));
        EXPECT_EQ(alertOk(), nullptr);
        const auto sent = server.requests("registerTerminalWithCloning");
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(std::string(sent.back().params().at("sn").as_string()), shown.toStdString());
        EXPECT_EQ(Terminal::me()->sn, shown.toStdString());
        EXPECT_EQ(SharedPreferencesHelper::getServerIp(), std::nullopt);
        // The generated serial, the typed address and the work area are the three values a set-up
        // tries to store. One log line for a key means its failure is reported once and not
        // repeated on later reads.
        for (const char* key : {"FixedSN", "ZULServerIP", "ZULArea"})
            EXPECT_EQ(log.count(std::string("Preference kept for this run only: Impossibile salvare "
                                            "l'impostazione ") +
                                key),
                      1)
                << key;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        screen.reset();
        km::AppScope::reset();
        Terminal::resetForTests();
        km::DeviceSerial::clear();
    }
}

// A set-up that waits for a server, whether none answers or one takes the connection and never
// greets, stops at a touch: the screen is idle again, without an alert, and a new set-up, here
// with the area changed, makes a new link and reaches the login.
TEST_F(ServerSetup, AWaitForTheServerStopsAtATouch) {
    struct Case {
        const char* what;
        std::optional<const char*> address;
    };
    const Case cases[] = {
        {"no server found", std::nullopt},
        {"a server that never greets", "127.0.0.1"},
    };
    server.answer("getConfig",
                  PosAnswer::withResult(configuration(R"([{"sn":"DEV001","type":"KitchenMonitor"}])")));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server.answer("hello", PosAnswer::silent());
        // Reset per case because the check below expects exactly two: the link that was stopped
        // and the one of the second attempt.
        linksMade = 0;
        make();
        if (c.address) SharedPreferencesHelper::setServerIP(*c.address);
        // Earlier greetings stay in the server's record, so the wait below looks for a number
        // higher than this one.
        const std::size_t hellos = server.requests("hello").size();
        QPushButton* stop = button("stopSetupButton");
        ASSERT_NE(stop, nullptr);
        EXPECT_FALSE(stop->isVisible());
        QTest::mouseClick(button("connectButton"), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return screen->busy() && stop->isVisible(); }));
        // With an address, the touch must land after the connection is made and the greeting sent,
        // so the test waits for it to arrive. Without one no greeting can be expected, and being
        // busy is enough.
        if (c.address) {
            ASSERT_TRUE(waitFor([&] { return server.requests("hello").size() > hellos; }));
        }
        QTest::mouseClick(stop, Qt::LeftButton);
        // Checked straight after the click, with no turn of the event loop between, so the stop
        // has to take effect at once.
        EXPECT_FALSE(screen->busy());
        EXPECT_FALSE(screen->findChild<QWidget*>(QStringLiteral("setupOverlay"))->isVisible());
        EXPECT_EQ(screen->link(), nullptr);
        EXPECT_EQ(km::AppScope::current().get<km::WorkProcess>().jrpcClient(), nullptr);
        // Lets late callbacks of the abandoned link run; one that still reached the screen could
        // open an alert or make it busy again.
        for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
        EXPECT_EQ(DialogRoute::top(), nullptr);
        EXPECT_FALSE(screen->busy());

        // The result is a JSON string whose text is itself JSON, not an object.
        server.answer("hello", PosAnswer::withResult(boost::json::string(R"({"host":"pos"})")));
        auto* area = screen->findChild<QLineEdit*>(QStringLiteral("areaField"));
        // Selecting the old text first makes the typed 4 replace it; otherwise it would be added
        // to the 1 already there.
        area->selectAll();
        QTest::keyClicks(area, QStringLiteral("4"));
        QSignalSpy done(screen.get(), &ServerLoginScreen::setupSucceeded);
        connectTo();
        ASSERT_TRUE(waitFor([&] { return done.size() == 1; }));
        EXPECT_EQ(linksMade, 2);
        EXPECT_EQ(screen->link()->workArea, 4);
        EXPECT_TRUE(exitCodes.empty());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        screen.reset();
        km::AppScope::reset();
        Terminal::resetForTests();
        SharedPreferencesHelper::useStores(dir.filePath("preferences.ini").toStdString(), std::nullopt);
        // The second attempt stored an address and area 4; removing the file keeps them from being
        // loaded in the next case.
        QFile::remove(dir.filePath("preferences.ini"));
    }
}

TEST_F(ServerSetup, SerialOfAFirstStartAndItsLongPress) {
    make(std::nullopt);
    // With no device serial, the screen has generated one of six characters and stored it as the
    // fixed serial, so a later start can show the same one.
    const auto generated = SharedPreferencesHelper::getFixedSN();
    ASSERT_TRUE(generated);
    EXPECT_EQ(generated->size(), 6u);
    EXPECT_EQ(serialText(), QStringLiteral("Matricola: ") + QString::fromStdString(*generated));

    // A long press on the serial forces one.
    auto* serial = screen->findChild<QLabel*>(QStringLiteral("serialLabel"));
    QTest::mousePress(serial, Qt::LeftButton);
    ASSERT_TRUE(waitFor(
        [&] { return DialogRoute::top(QStringLiteral("AskDescription: Matricola forzata")) != nullptr; }));
    QTest::mouseRelease(serial, Qt::LeftButton);
    auto* route = DialogRoute::top(QStringLiteral("AskDescription: Matricola forzata"));
    auto* field = route->findChild<QLineEdit*>(QStringLiteral("descriptionField"));
    // The dialog opens with the serial in force, so the field has to be cleared before typing
    // another.
    EXPECT_EQ(field->text(), QString::fromStdString(*generated));
    field->clear();
    QTest::keyClicks(field, QStringLiteral("CUCINA1"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return serialText() == QStringLiteral("Matricola: CUCINA1"); }));
    EXPECT_EQ(SharedPreferencesHelper::getFixedSN(), "CUCINA1");

    // Emptying it shows the device serial again, here a new random one as the device has none.
    deviceSerial = "DEV002";
    // The device now reports DEV002, and the hook passes that on when the emptied field makes the
    // screen ask for the serial again.
    QTest::mousePress(serial, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return DialogRoute::top() != nullptr; }));
    QTest::mouseRelease(serial, Qt::LeftButton);
    field = DialogRoute::top()->findChild<QLineEdit*>(QStringLiteral("descriptionField"));
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return serialText() == QStringLiteral("Matricola: DEV002"); }));
    // An emptied field removes the forced serial instead of storing an empty one, which would
    // otherwise still take precedence over the device.
    EXPECT_FALSE(SharedPreferencesHelper::getFixedSN());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The area goes from 7 to 12 and is then emptied. The field shows nothing while area() still gives
// 12, and that is the value the set-up uses and stores.
TEST_F(ServerSetup, EmptiedAreaKeepsTheLastOne) {
    server.answer("getConfig",
                  PosAnswer::withResult(configuration(R"([{"sn":"DEV001","type":"KitchenMonitor"}])")));
    make("DEV001", "7");
    auto* area = screen->findChild<QLineEdit*>(QStringLiteral("areaField"));
    area->selectAll();
    QTest::keyClicks(area, QStringLiteral("12"));
    area->selectAll();
    QTest::keyClick(area, Qt::Key_Backspace);
    EXPECT_TRUE(area->text().isEmpty());
    EXPECT_EQ(screen->area(), QStringLiteral("12"));
    QSignalSpy done(screen.get(), &ServerLoginScreen::setupSucceeded);
    connectTo();
    // Waits for the moment when the set-up is running and a status is shown, so that the picture
    // saved next catches the busy screen.
    ASSERT_TRUE(waitFor([&] { return screen->busy() && screen->statusText(); }));
    screen->grab().save(QStringLiteral("/tmp/km_server_login_busy.png"));
    ASSERT_TRUE(waitFor([&] { return done.size() == 1; }));
    EXPECT_EQ(SharedPreferencesHelper::getArea(), "12");
}

}  // namespace
