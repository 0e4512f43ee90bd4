#pragma once

#include <string>
#include <vector>

namespace km::test {

// The paths that this process flushed to the disk (fsync, fdatasync) since the last call, in
// order: the test executable's own flushes stand in for the system's and pass on to it.
std::vector<std::string> takeSyncedPaths();

}  // namespace km::test
