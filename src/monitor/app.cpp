#include "app.h"

#include <memory>

#include <QApplication>
#include <QEventLoop>
#include <QLibraryInfo>
#include <QLocale>
#include <QPalette>
#include <QScreen>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QTimer>
#include <QTranslator>

#include "foundation/logger.h"
#include "foundation/shared_preferences_helper.h"
#include "foundation/work_directory.h"
#include "link/custom_jrpc_peer.h"
#include "link/jrpc_client.h"
#include "monitor/app_scope.h"
#include "monitor/authentication/login_screen.h"
#include "monitor/functions_ui.h"
#include "monitor/home/home_screen.h"
#include "monitor/setup/server_login_screen.h"
#include "monitor/theme.h"
#include "monitor/widgets/generic_error.h"
#include "monitor/widgets/progress_indicator.h"

namespace km {

namespace {

// The application-wide settings: the Italian locale with the toolkit's own Italian texts, and
// the theme's colours; made once per process.
void applyApplicationSettings() {
    static bool applied = false;
    if (applied || !qApp) return;
    applied = true;
    QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
    auto* translator = new QTranslator(qApp);
    if (translator->load(QLocale(QLocale::Italian), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Highlight, Theme::primary());
    palette.setColor(QPalette::HighlightedText, Theme::onPrimary());
    palette.setColor(QPalette::Link, Theme::primary());
    QApplication::setPalette(palette);
}

}  // namespace

App::App(QWidget* parent)
    : QMainWindow(parent),
      readArea(&SharedPreferencesHelper::getArea),
      exitProcess([](int code) { QCoreApplication::exit(code); }) {
    applyApplicationSettings();
    setWindowTitle(QString::fromUtf8(kTitle));
    _router = new QStackedWidget(this);
    setCentralWidget(_router);
}

App::~App() = default;

void App::start() {
    if (holdWorkFolder) {
        if (const auto why = holdWorkFolder()) {
            // Nothing of the run starts: the other copy's files stay as they are.
            _folderInUse(*why);
            return;
        }
        QPointer<App> self(this);
        WorkFolderLock::setRefusedHandler([self](const std::string& why) {
            if (self) self->_folderInUse(why);
        });
    }
    pushReplacement(QString::fromUtf8(kInitialRoute));
}

QCoro::Task<> App::_folderInUse(std::string why) {
    if (_ending) co_return;
    _ending = true;
    Logging::logger().e(why);
    // Nothing of the run goes on while the alert is up: the screens go, and with them what they
    // were doing, and the server link closes, so that no job comes to be printed. Both once the
    // call that found the folder held has returned: it may be one of theirs.
    if (QWidget* page = currentPage()) {
        _router->removeWidget(page);
        page->hide();
        page->deleteLater();
        _currentRoute.clear();
        QTimer::singleShot(0, this, [] { AppScope::current().get<WorkProcess>().closeJRPCClient(); });
    }
    QPointer<App> self(this);
    try {
        QCoro::Task<void> alert = Functions::showAlert(
            this, QString::fromStdString(why) +
                      QStringLiteral(" Questa copia del programma si chiude: usare quella già aperta."));
        co_await alert;
    } catch (const std::exception& e) {
        Logging::logger().e(std::string("Alert not shown: ") + e.what());
    }
    if (self) self->exitProcess(kFolderInUseExitCode);
}

QWidget* App::currentPage() const {
    return _router->currentWidget();
}

QWidget* App::generateRoute(const QString& name) {
    if (name == QStringLiteral("login")) {
        AppScope& scope = AppScope::current();
        auto* login = new LoginScreen(scope.get<Operators>().operators(),
                                      scope.get<Authentication>().customerCode().value_or(""));
        QPointer<App> self(this);
        connect(login, &LoginScreen::operatorChosen, this, [self](const Operator& chosen) {
            AppScope::current().get<Authentication>().setOperator(chosen);
            if (self) self->pushReplacement(QStringLiteral("home"));
        });
        return login;
    }
    if (name == QStringLiteral("home")) return homeScreen ? homeScreen() : new HomeScreen;
    auto* page = new SetupPage(readArea, setupScreenReady);
    connect(page, &SetupPage::setupSucceeded, this, [this] { pushReplacement(QStringLiteral("login")); });
    return page;
}

void App::pushReplacement(const QString& name) {
    QWidget* previous = _router->currentWidget();
    QWidget* page = generateRoute(name);
    _router->addWidget(page);
    _router->setCurrentWidget(page);
    _currentRoute = name;
    if (previous) {
        // The screen that asked for the route may still be on the stack of its own call.
        _router->removeWidget(previous);
        previous->hide();
        previous->deleteLater();
    }
    Logging::logger().i("Route " + name.toStdString());
    emit routeChanged(name);
}

SetupPage::SetupPage(std::function<std::string()> readArea, std::function<void(ServerLoginScreen&)> ready,
                     QWidget* parent)
    : QWidget(parent), _readArea(std::move(readArea)), _ready(std::move(ready)) {
    auto* layout = new QStackedLayout(this);
    _shown = centredProgressIndicator();
    layout->addWidget(_shown);
    // The value is read once the page is on its way to the screen.
    QTimer::singleShot(0, this, [this] { _read(); });
}

void SetupPage::_read() {
    QWidget* next = nullptr;
    try {
        const std::string area = _readArea ? _readArea() : std::string("1");
        auto* screen = new ServerLoginScreen(QString::fromStdString(area));
        _screen = screen;
        if (_ready) _ready(*screen);
        connect(screen, &ServerLoginScreen::setupSucceeded, this, &SetupPage::setupSucceeded);
        next = screen;
    } catch (const std::exception& e) {
        Logging::logger().e(std::string("Work area not read: ") + e.what());
        next = new GenericError(QStringLiteral("Qualcosa è andato storto"));
    }
    auto* stack = static_cast<QStackedLayout*>(layout());
    stack->addWidget(next);
    stack->setCurrentWidget(next);
    stack->removeWidget(_shown);
    _shown->deleteLater();
    _shown = next;
}

void leaveServer(int boundMs) {
    const JRPCClient* link = AppScope::current().get<WorkProcess>().jrpcClient();
    CustomJRPCPeer* peer = link ? link->peer() : nullptr;
    if (!peer) return;
    QEventLoop loop;
    QTimer::singleShot(boundMs, &loop, &QEventLoop::quit);
    // What it touches outlives a wait that the bound ended: the loop is asked through a guard.
    auto left = std::make_shared<bool>(false);
    const auto leave = [](CustomJRPCPeer* peer, std::shared_ptr<bool> left,
                          QPointer<QEventLoop> waiting) -> QCoro::Task<> {
        QCoro::Task<> leaving = peer->goAway();
        co_await leaving;
        *left = true;
        if (waiting) waiting->quit();
    };
    leave(peer, left, QPointer<QEventLoop>(&loop));
    if (!*left) loop.exec();
}

void runWindowSequence(QWidget& window, int fullScreenDelayMs) {
    window.show();
    window.raise();
    window.activateWindow();
    window.setFocus(Qt::ActiveWindowFocusReason);
    QPointer<QWidget> shown(&window);
    QTimer::singleShot(fullScreenDelayMs, &window, [shown] {
        if (!shown) return;
        // Without a window manager (a bare X server) the full-screen state alone does not move
        // the window: it also takes the screen's whole area.
        if (QScreen* screen = shown->screen()) shown->setGeometry(screen->geometry());
        shown->showFullScreen();
    });
}

}  // namespace km
