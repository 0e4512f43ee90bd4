// Takes the work folder given as argument for its run, as the program does at start. Held: says
// "pronto" on standard output and waits until it is killed. Held by another program: prints the
// refusal and ends with code 3.
#include <QCoreApplication>

#include <cstdio>

#include "foundation/work_directory.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) return 1;
    if (const auto why = km::WorkFolderLock::hold(argv[1])) {
        std::printf("%s\n", why->c_str());
        return 3;
    }
    std::puts("pronto");
    std::fflush(stdout);
    return QCoreApplication::exec();
}
