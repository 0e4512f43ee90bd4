// Opens a buffered log under the folder given as argument and logs two lines that no flush writes.
// Without a second argument it then ends the process with std::exit(2). With "--until-signal" it
// runs its event loop until SIGTERM or SIGINT stops it, says "pronto" on standard output once the
// loop runs, logs a last line after the loop and returns 0. The tests check the lines in the file.
#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/logger.h"
#include "foundation/quit_on_signals.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) return 1;
    const bool untilSignal = argc > 2 && std::strcmp(argv[2], "--until-signal") == 0;
    km::MorvexLogger& log = km::Logging::logger();
    log.setSettingsSource([] {
        km::LoggerSettings s;
        s.bufferedLogging = true;
        return s;
    });
    log.printer().flushIntervalMs = 60'000;
    log.openFile(argv[1], "helper - 000000", false);
    log.i("prima riga");
    log.e("seconda riga");
    if (!untilSignal) std::exit(2);

    km::QuitOnSignals quitOnSignals;
    if (!quitOnSignals.installed()) return 1;
    QTimer::singleShot(0, [] {
        std::puts("pronto");
        std::fflush(stdout);
    });
    const int code = QCoreApplication::exec();
    log.i("dopo il ciclo");
    return code;
}
