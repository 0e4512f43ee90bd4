#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QByteArray>

namespace km {

// The base directory of the system's files (the log and the operators cache, both in its folder
// "cv"): the documents directory, or the local application-data directory when the configuration
// asks for it or, by default, when the documents directory lies inside a folder that a cloud
// synchronisation client keeps in step. Paths are compared by the rules of Windows paths: letters
// without regard to case, "/" and "\" alike, "." and ".." resolved, whole segments.
class WorkDirectory {
  public:
    // Looks up one environment variable; none when unset.
    using Environment = std::function<std::optional<std::string>(std::string_view name)>;

    // The work directory for the configuration's choice ("localappdata", "documents", anything else
    // automatic), from the platform's documents directory and this process's environment. The
    // first call in a run that moves the directory away from the documents directory logs it.
    // Creates nothing.
    static std::string baseDirectory(std::string_view choice);
    static std::string baseDirectory(const std::string& documentsPath, const Environment& environment,
                                     std::string_view choice);

    // The rule itself, without side effects.
    static std::string resolveBasePath(const std::string& documentsPath,
                                       const std::optional<std::string>& localAppData,
                                       std::string_view choice, const std::vector<std::string>& syncedRoots);
    // The text without surrounding blanks; none when nothing is left.
    static std::optional<std::string> nonEmptyPath(const std::optional<std::string>& text);
    // Whether one of the roots is the path or a folder above it; blank roots count for nothing.
    static bool isInsideSyncedFolder(std::string_view path, const std::vector<std::string>& roots);
    // "OneDrive", "OneDriveConsumer" and "OneDriveCommercial", in that order, trimmed; blank and
    // unset ones dropped.
    static std::vector<std::string> readSyncedFolderRoots(const Environment& environment);

    static std::string documentsDirectory();
    static Environment processEnvironment();

    // Forgets that the move was logged (tests).
    static void resetForTests();
};

namespace ShopFunctions {

// The folder "cv" under the work directory, which holds the log and the operators cache file. It is
// made when missing (with any missing parent) and kept for this user alone (mode 0700), also when
// an earlier run left it open to others. A folder that cannot be made shows up as a failure to
// write in it.
std::string dataFolder(const std::string& workDirectory);

// The path of the operators cache file, "cv/cv_operators.cfg" under the work directory. Makes the
// folder "cv" as dataFolder does; never the file.
std::string getCorvane3Path(const std::string& workDirectory);

// Replaces the file whole or not at all: the content is written under a new temporary name that
// only this user may read or write, flushed to the disk, then renamed into place (mode 0600), and
// the folder is flushed so that the rename outlives a power cut. A link put in place of the file is
// replaced, never followed. A folder that another user owns is refused. Why not, when it fails;
// the earlier file then stays as it was.
std::optional<std::string> replacePrivateFile(const std::string& path, const QByteArray& content);

// Why the folder cannot hold this user's private files (another user owns it, or it is no
// folder); none when it can or does not exist yet.
std::optional<std::string> foreignFolder(const std::string& folder);

}  // namespace ShopFunctions

}  // namespace km
