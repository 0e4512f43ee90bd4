#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "foundation/shared_preferences_helper.h"
#include "foundation/work_directory.h"
#include "model/shop/terminal.h"
#include "monitor/app.h"
#include "monitor/app_scope.h"
#include "monitor/authentication/login_screen.h"
#include "monitor/dialog_route.h"
#include "monitor/setup/server_login_screen.h"
#include "monitor/widgets/custom_text_button.h"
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

namespace {

// Another program's hold on a work folder: its lock file, locked as that program's run locks it.
class ForeignHold {
  public:
    explicit ForeignHold(const QString& workDirectory) {
        QDir().mkpath(workDirectory + "/cv");
        _fd = ::open((workDirectory + "/cv/" + km::WorkFolderLock::kFileName).toStdString().c_str(),
                     O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        _held = _fd >= 0 && ::flock(_fd, LOCK_EX | LOCK_NB) == 0;
    }
    ~ForeignHold() {
        if (_fd >= 0) ::close(_fd);
    }
    bool held() const { return _held; }

  private:
    int _fd = -1;
    bool _held = false;
};

}  // namespace

TEST_F(AppRoutes, AWorkFolderThatAnotherRunHoldsShowsAnAlertAndEndsTheRun) {
    struct Case {
        const char* name;
        // The folder the run takes at start is the one the other program holds; otherwise the
        // configuration chooses it later.
        bool atStart;
    };
    for (const Case& c : {Case{"at start", true}, Case{"chosen by the configuration", false}}) {
        SCOPED_TRACE(c.name);
        QTemporaryDir mine, theirs;
        ForeignHold other(theirs.path());
        ASSERT_TRUE(other.held());
        std::vector<int> exits;
        {
            km::App app;
            app.resize(800, 600);
            app.show();
            app.exitProcess = [&](int code) { exits.push_back(code); };
            app.holdWorkFolder = [&] {
                return km::WorkFolderLock::hold((c.atStart ? theirs : mine).path().toStdString());
            };
            app.start();
            if (c.atStart) {
                // Nothing of the run starts.
                EXPECT_EQ(app.currentRoute(), QString());
            } else {
                EXPECT_EQ(app.currentRoute(), QStringLiteral("serverLogin"));
                // Where the run next reaches its folder (the log, the journal): nothing is written there.
                EXPECT_THROW(km::ShopFunctions::dataFolder(theirs.path().toStdString()), std::runtime_error);
                EXPECT_THROW(km::ShopFunctions::dataFolder(theirs.path().toStdString()), std::runtime_error);
            }
            // The run's screens are gone; only the alert stays.
            EXPECT_EQ(app.currentRoute(), QString());
            EXPECT_EQ(app.currentPage(), nullptr);
            auto* alert = km::DialogRoute::top();
            ASSERT_NE(alert, nullptr);
            EXPECT_EQ(
                alert->findChild<QLabel*>(QStringLiteral("dialogText"))->text().toStdString(),
                "La cartella di lavoro " + QDir::toNativeSeparators(theirs.filePath("cv")).toStdString() +
                    " è già usata da un'altra copia del programma aperta su questo computer. Questa copia "
                    "del programma si chiude: usare quella già aperta.");
            EXPECT_TRUE(exits.empty());
            auto* ok = alert->findChild<km::CustomTextButton*>();
            ASSERT_NE(ok, nullptr);
            ok->onPressed();
            ASSERT_TRUE(QTest::qWaitFor([&] { return !exits.empty(); }, 2000));
            EXPECT_EQ(exits, std::vector<int>{km::App::kFolderInUseExitCode});
            EXPECT_EQ(km::DialogRoute::top(), nullptr);
        }
        km::WorkFolderLock::releaseForTests();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(QDir(theirs.filePath("cv")).entryList(QDir::Files), QStringList({"cv_monitor.lock"}));
    }
}
