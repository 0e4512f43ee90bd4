#pragma once

// The whole monitor in one process against the demo shop on the loopback server: the set-up, the
// operator login and the home screen, as the application runs them.

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>

#include <boost/json.hpp>

#include "foundation/device_serial.h"
#include "foundation/memory_storage.h"
#include "foundation/shared_preferences_helper.h"
#include "link/custom_jrpc_peer.h"
#include "link/jrpc_client.h"
#include "model/config/configuration.h"
#include "model/shop/terminal.h"
#include "monitor/app.h"
#include "monitor/app_scope.h"
#include "monitor/authentication/login_screen.h"
#include "monitor/home/display_mode_views.h"
#include "monitor/italian/italian_mode.h"
#include "monitor/setup/server_login_screen.h"
#include "support/pos_server/demo_shop.h"
#include "support/pos_server/loopback_pos_server.h"

namespace km::test {

inline quint16 appRoadUdpPort() {
    QUdpSocket probe;
    probe.bind(QHostAddress(QHostAddress::AnyIPv4), 0);
    return probe.localPort();
}

class AppRoad : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        km::SharedPreferencesHelper::useStores(dir.filePath("preferences.ini").toStdString(), std::nullopt);
        km::Terminal::resetForTests();
        km::Configuration::resetForTests();
        km::DeviceSerial::clear();
        ASSERT_TRUE(server.listen());
        shop.keepLog(false);
        // A work area of its own, so that no other program's announcements reach the case.
        km::SharedPreferencesHelper::setArea(std::to_string(kArea));
        app.setupScreenReady = [this](km::ServerLoginScreen& screen) {
            screen.deviceSerial = [] { return std::optional<std::string>("E2E-MONITOR"); };
            screen.exitProcess = [this](int code) { exitCodes.push_back(code); };
            screen.linkSetup = [this](km::JRPCClient& link) {
                link.serverPort = server.port();
                link.discoveryPort = discoveryPort;
                link.peerSetup = [](km::CustomJRPCPeer& peer) { peer.helloTimeoutMs = 5000; };
            };
        };
        // The italian view in the orders container, where the application does not have it yet.
        km::DisplayModeViews& views = km::DisplayModeViews::current();
        views.makeItalian = [](km::DisplayModeViews::Orders orders, QWidget* parent) -> QWidget* {
            return new km::ItalianMode(std::move(orders), parent);
        };
        views.setOrders = [](QWidget* view, km::DisplayModeViews::Orders orders) {
            static_cast<km::ItalianMode*>(view)->setOrders(std::move(orders));
        };
        app.resize(1280, 800);
        app.show();
    }
    void TearDown() override {
        EXPECT_TRUE(exitCodes.empty());
        app.close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        km::AppScope::reset();
        // Closing the link fails the requests still waiting; their coroutines end on the next turns
        // of the event loop.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        km::DisplayModeViews::reset();
        km::MemoryStorage::resetForTests();
        km::Terminal::resetForTests();
        km::Configuration::resetForTests();
        km::DeviceSerial::clear();
        km::SharedPreferencesHelper::resetForTests();
    }
    static bool waitFor(const std::function<bool()>& done) { return QTest::qWaitFor(done, 5000); }

    // Presses "COLLEGA" once the set-up screen is up; with no saved address the link listens for
    // the announcement, which the announcer repeats as a real server does.
    void connect() {
        km::ServerLoginScreen* screen = nullptr;
        ASSERT_TRUE(waitFor([&] { return (screen = app.findChild<km::ServerLoginScreen*>()) != nullptr; }));
        EXPECT_EQ(screen->area(), QString::number(kArea));
        ASSERT_TRUE(waitFor([&] { return screen->shownSerial().has_value(); }));
        QTest::mouseClick(screen->findChild<QPushButton*>(QStringLiteral("connectButton")), Qt::LeftButton);
    }
    void announceUntilLinked() {
        const std::string group = "239." + std::to_string(kArea + 40) + ".1.1";
        ASSERT_TRUE(waitFor([&] {
            announcer.announce(group, discoveryPort, boost::json::object{{"ready", true}});
            return app.currentRoute() != QStringLiteral("serverLogin") || server.connectionCount() > 0;
        }));
    }
    // Chooses the operator on the login screen.
    void login(const QString& name) {
        ASSERT_TRUE(waitFor([&] { return app.currentRoute() == QStringLiteral("login"); }));
        auto* screen = qobject_cast<km::LoginScreen*>(app.currentPage());
        ASSERT_NE(screen, nullptr);
        QWidget* entry = nullptr;
        for (auto* w : screen->findChildren<QWidget*>(QStringLiteral("operatorEntry")))
            if (w->accessibleName() == name) entry = w;
        ASSERT_NE(entry, nullptr);
        QTest::mouseClick(entry, Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return app.currentRoute() == QStringLiteral("home"); }));
    }

    static constexpr int kArea = 163;
    QTemporaryDir dir;
    km::test::LoopbackPosServer server;
    km::test::DemoShop shop{server};
    km::test::MulticastAnnouncer announcer;
    quint16 discoveryPort = appRoadUdpPort();
    km::App app;
    std::vector<int> exitCodes;
};

}  // namespace km::test
