// Opens a buffered log under the folder given as argument, logs two lines and ends the process
// with std::exit(2) before any flush: the test checks that both lines reach the file.
#include <QCoreApplication>

#include <cstdlib>

#include "foundation/logger.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) return 1;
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
    std::exit(2);
}
