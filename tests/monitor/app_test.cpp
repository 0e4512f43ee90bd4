#include <gtest/gtest.h>

#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include "foundation/shared_preferences_helper.h"
#include "model/shop/terminal.h"
#include "monitor/app.h"
#include "monitor/app_scope.h"
#include "monitor/authentication/login_screen.h"
#include "monitor/setup/server_login_screen.h"
#include "monitor/widgets/generic_error.h"
#include "monitor/widgets/progress_indicator.h"

using km::SharedPreferencesHelper;

namespace {

class AppRoutes : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        SharedPreferencesHelper::useStores(dir.filePath("preferences.ini").toStdString(), std::nullopt);
        km::Terminal::resetForTests();
    }
    void TearDown() override {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        km::AppScope::reset();
        km::Terminal::resetForTests();
        SharedPreferencesHelper::resetForTests();
    }
    // The set-up screen of the page, once the page has read the work area.
    static km::ServerLoginScreen* setupScreen(QWidget* page) {
        auto* setup = qobject_cast<km::SetupPage*>(page);
        if (!setup) return nullptr;
        if (!QTest::qWaitFor([&] { return setup->screen() != nullptr; }, 2000)) return nullptr;
        return setup->screen();
    }

    QTemporaryDir dir;
};

TEST_F(AppRoutes, SetUpScreenStartsWithTheSavedWorkArea) {
    struct Case {
        std::optional<const char*> saved;
        const char* area;
    };
    for (const Case& c : {Case{std::nullopt, "1"}, Case{"7", "7"}}) {
        SCOPED_TRACE(c.area);
        if (c.saved) SharedPreferencesHelper::setArea(*c.saved);
        km::App app;
        app.start();
        EXPECT_EQ(app.currentRoute(), QStringLiteral("serverLogin"));
        // The progress indicator stands until the value is read.
        EXPECT_NE(app.currentPage()->findChild<km::ProgressIndicator*>(), nullptr);
        EXPECT_EQ(app.currentPage()->findChild<km::ServerLoginScreen*>(), nullptr);
        km::ServerLoginScreen* screen = setupScreen(app.currentPage());
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(screen->area(), QString::fromLatin1(c.area));
        EXPECT_EQ(app.windowTitle(), QStringLiteral("Corvane"));
    }
}

TEST_F(AppRoutes, RouteNamesGiveTheirScreens) {
    enum class Screen { setup, login, home };
    struct Case {
        const char* name;
        Screen screen;
    };
    const Case cases[] = {{"serverLogin", Screen::setup}, {"", Screen::setup},      {"Login", Screen::setup},
                          {"settings", Screen::setup},    {"login", Screen::login}, {"home", Screen::home}};
    km::App app;
    QWidget* home = nullptr;
    app.homeScreen = [&home] { return home = new QWidget; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app.pushReplacement(QString::fromLatin1(c.name));
        QWidget* page = app.currentPage();
        EXPECT_EQ(app.currentRoute(), QString::fromLatin1(c.name));
        EXPECT_EQ(qobject_cast<km::SetupPage*>(page) != nullptr, c.screen == Screen::setup);
        EXPECT_EQ(qobject_cast<km::LoginScreen*>(page) != nullptr, c.screen == Screen::login);
        EXPECT_EQ(page == home && home, c.screen == Screen::home);
    }
    // Each page replaces the one before it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(app.findChildren<km::SetupPage*>().size(), 0u);
}

TEST_F(AppRoutes, UnreadableWorkAreaShowsTheErrorView) {
    km::App app;
    app.readArea = []() -> std::string { throw km::PreferencesError("ZULArea: not readable"); };
    app.start();
    km::GenericError* error = nullptr;
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return (error = app.findChild<km::GenericError*>()) != nullptr; }, 2000));
    EXPECT_EQ(error->message(), QStringLiteral("Qualcosa è andato storto"));
    EXPECT_EQ(app.findChild<km::ServerLoginScreen*>(), nullptr);
}

TEST(WindowSequence, ShowsFocusesAndThenGoesFullScreen) {
    QWidget window;
    km::runWindowSequence(window, 0);
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.isFullScreen());
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isFullScreen(); }, 2000));
}

}  // namespace
