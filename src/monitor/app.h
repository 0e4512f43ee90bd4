#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QMainWindow>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

class QStackedWidget;

namespace km {

class ServerLoginScreen;

// The root of the monitor: the one main window, with the application's title, theme and locale,
// and the router that turns route names into screens. Navigation only goes forward: each screen
// replaces the one before it ("serverLogin" -> "login" -> "home"). The state holders live in the
// shared scope (AppScope), which the owner of the application closes before the application
// object goes.
class App : public QMainWindow {
    Q_OBJECT
  public:
    static constexpr const char* kTitle = "Corvane";
    static constexpr const char* kInitialRoute = "serverLogin";

    explicit App(QWidget* parent = nullptr);
    ~App() override;

    // The exit code of a run that another running copy of the program keeps off its work folder.
    static constexpr int kFolderInUseExitCode = 3;

    // Takes the work folder for the run (when asked to) and opens the initial route; a folder that
    // another copy of the program holds shows an alert instead, and the process ends once it is
    // closed. The same holds for a work folder that the configuration chooses later.
    void start();
    // The page of a route: the login screen for "login", the home screen for "home", and the
    // set-up page for any other name. The caller owns it.
    QWidget* generateRoute(const QString& name);
    // Replaces the page shown with the route's.
    void pushReplacement(const QString& name);

    const QString& currentRoute() const { return _currentRoute; }
    QWidget* currentPage() const;

    // Where the routes reach the rest of the application; tests put their own in place.
    // Reads the saved work area.
    std::function<std::string()> readArea;
    // Runs on each set-up screen right after it is made (tests point its link at their server).
    std::function<void(ServerLoginScreen&)> setupScreenReady;
    // Makes the home screen (by default HomeScreen).
    std::function<QWidget*()> homeScreen;
    // Takes the work folder for the run: why not, for people, when another program holds it. None
    // by default (the program sets it; tests that run many applications at once do not).
    std::function<std::optional<std::string>()> holdWorkFolder;
    // Ends the process with the code.
    std::function<void(int)> exitProcess;

  signals:
    // A route's page is shown.
    void routeChanged(const QString& name);

  private:
    // Shows why the run cannot go on and ends it once the alert is closed; only the first time.
    QCoro::Task<> _folderInUse(std::string why);

    QStackedWidget* _router;
    QString _currentRoute;
    bool _ending = false;
};

// The page of the set-up route: a centred progress indicator while the saved work area is read,
// then the set-up screen with it, or the error view when it cannot be read. A successful set-up
// asks for the route "login".
class SetupPage : public QWidget {
    Q_OBJECT
  public:
    SetupPage(std::function<std::string()> readArea, std::function<void(ServerLoginScreen&)> ready,
              QWidget* parent = nullptr);

    // The set-up screen, once the work area is read.
    ServerLoginScreen* screen() const { return _screen; }

  signals:
    void setupSucceeded();

  private:
    void _read();

    std::function<std::string()> _readArea;
    std::function<void(ServerLoginScreen&)> _ready;
    ServerLoginScreen* _screen = nullptr;  // a child of the page
    QWidget* _shown = nullptr;
};

// Shows, focuses and, after the pause, turns the window to full screen; returns at once.
void runWindowSequence(QWidget& window, int fullScreenDelayMs = 300);

// The end of a run, once its loop has quit: the server link, when there is one, is closed with
// 1001 ("going away") and its end waited for on a loop of its own, which the link's own close
// limit ends; `boundMs` only stops a wait that something else would keep going.
void leaveServer(int boundMs = 3000);

}  // namespace km
