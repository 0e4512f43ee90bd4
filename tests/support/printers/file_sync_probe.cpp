/*
 * Defines fsync and fdatasync in the executable itself, so that calls from the process land here
 * first. Each notes the descriptor's path in a list under a mutex and then calls the system's
 * function; takeSyncedPaths() hands the list over and empties it.
 */
#include "file_sync_probe.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <utility>

namespace {

std::mutex& probeMutex() {
    static std::mutex mutex;
    return mutex;
}

std::vector<std::string>& synced() {
    static std::vector<std::string> paths;
    return paths;
}

void note(int fd) {
    char link[64];
    char target[PATH_MAX];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    if (n <= 0) return;
    const std::lock_guard<std::mutex> lock(probeMutex());
    // readlink() writes no terminating zero, so the length comes from its result.
    synced().emplace_back(target, std::size_t(n));
}

template <class Function>
Function next(const char* name) {
    // RTLD_NEXT skips this definition; a plain lookup could find it again and recurse without end.
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int fsync(int fd) {
    static const auto real = next<int (*)(int)>("fsync");
    note(fd);
    return real(fd);
}

extern "C" int fdatasync(int fd) {
    static const auto real = next<int (*)(int)>("fdatasync");
    note(fd);
    return real(fd);
}

namespace km::test {

std::vector<std::string> takeSyncedPaths() {
    const std::lock_guard<std::mutex> lock(probeMutex());
    return std::exchange(synced(), {});
}

}  // namespace km::test
