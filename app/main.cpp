// The kitchen monitor: one full-screen window that runs from the server set-up through the
// operator login to the home screen.
#include <QApplication>
#include <QTimer>

#include "foundation/logger.h"
#include "foundation/quit_on_signals.h"
#include "foundation/shared_preferences_helper.h"
#include "foundation/work_directory.h"
#include "model/config/configuration.h"
#include "monitor/app.h"
#include "monitor/app_scope.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("KitchenMonitor"));
    QCoreApplication::setApplicationName(QStringLiteral("KitchenMonitor"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KM_VERSION));
    // SIGTERM and SIGINT stop the run as closing the window does.
    km::QuitOnSignals quitOnSignals;

    int code = 0;
    {
        km::App app;
        // The window sequence runs once the loop is going; the start-up does not wait for it.
        QTimer::singleShot(0, &app, [&app] { km::runWindowSequence(app); });
        try {
            km::SharedPreferencesHelper::migrateLegacyPreferences();
        } catch (const std::exception& e) {
            // The legacy store is tried again at the next start.
            km::Logging::logger().w(std::string("Preferences not migrated: ") + e.what());
        }
        // One run at a time on a work folder: a second copy would write over the first one's files.
        app.holdWorkFolder = [] {
            return km::WorkFolderLock::hold(
                km::WorkDirectory::baseDirectory(km::Configuration::instance().windowsWorkDirectory));
        };
        app.start();
        code = QApplication::exec();
    }
    // However the loop quit (a signal, the window closed), the window has gone and the server is
    // told that the monitor goes away before the link goes with the state holders, which go before
    // the application object.
    km::leaveServer();
    km::AppScope::reset();
    return code;
}
