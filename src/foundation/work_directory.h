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

// The folders "cv" that this run holds for itself, so that a second copy of the program on the same
// work folder cannot run and overwrite its files: a lock file ("cv_monitor.lock") held open in each,
// which the system releases when the process ends, however it ends.
namespace WorkFolderLock {

constexpr char kFileName[] = "cv_monitor.lock";

// Takes the folder "cv" of the work directory (made when missing) for this run; from then on
// dataFolder takes each other folder it gives too. Why not, for people, when another running
// program holds it. A lock file that cannot be made (a folder that cannot be written) only logs:
// the files that the run then cannot write say so themselves.
std::optional<std::string> hold(const std::string& workDirectory);
// Called when a folder that dataFolder gives later (the configuration chose another work
// directory) is held by another program; dataFolder then fails, so that nothing is written there.
void setRefusedHandler(std::function<void(const std::string& why)> handler);
// Whether this run holds the folder.
bool holds(const std::string& folder);
// Lets the folders go and stops taking new ones (tests).
void releaseForTests();

}  // namespace WorkFolderLock

namespace ShopFunctions {

// The folder "cv" under the work directory, which holds the log and the operators cache file. It is
// made when missing (with any missing parent) and kept for this user alone (mode 0700), also when
// an earlier run left it open to others. A folder that cannot be made shows up as a failure to
// write in it. Once the run holds its work folder (WorkFolderLock::hold), the folder is taken for
// the run too; one that another program holds throws std::runtime_error.
std::string dataFolder(const std::string& workDirectory);

// The path of the operators cache file, "cv/cv_operators.cfg" under the work directory. Makes the
// folder "cv" as dataFolder does; never the file.
std::string getCorvane3Path(const std::string& workDirectory);

// Replaces the file whole or not at all: the content is written under a new temporary name that
// only this user may read or write, flushed to the disk, then renamed into place (mode 0600), and
// the folder is flushed so that the rename outlives a power cut. A link put in place of the file is
// replaced, never followed. A folder that another user owns is refused. Why not, when it fails;
// the earlier file then stays as it was.
// The first replace of a path in a run removes the temporary files that an earlier run left
// behind for it (a kill between the write and the rename), as removeStaleTemporaries does.
std::optional<std::string> replacePrivateFile(const std::string& path, const QByteArray& content);

// Adds the content at the end of the private file at the path and flushes it to the disk before
// it returns. The file must be there: a plain file of this user, reached without following a link,
// in a folder of this user. Why not, when it fails; what was added may then stand at the end of
// the file in part.
std::optional<std::string> appendToPrivateFile(const std::string& path, const QByteArray& content);

// Removes the temporary files of a replace of the path ("<name>.XXXXXX", six letters or digits)
// that a run killed during the replace left in its folder; only plain files of this user go.
void removeStaleTemporaries(const std::string& path);

// Why the folder cannot hold this user's private files (another user owns it, or it is no
// folder); none when it can or does not exist yet.
std::optional<std::string> foreignFolder(const std::string& folder);

}  // namespace ShopFunctions

}  // namespace km
