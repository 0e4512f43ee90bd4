/*
 * Chooses the base directory, makes and reserves the folder "cv" in it, and writes private files.
 * The choice rests on the configuration, the environment and a comparison of paths as text,
 * without a look at the disk. dataFolder makes the folder and, once hold has switched the locking
 * on, takes its lock before it gives out the path. The write functions return none on success and
 * a text for people on failure. The locks, the refusal handler, the logged mark and the paths
 * already replaced are static state that lasts as long as the process.
 */
#include "work_directory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <set>
#include <stdexcept>

#include "logger.h"

#ifdef _WIN32
#include <io.h>
#endif

#ifndef _WIN32
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace km {

namespace {

// Shared by baseDirectory, which sets it, and resetForTests, which clears it.
bool& moveLogged() {
    static bool logged = false;
    return logged;
}

// A path split by the rules of Windows paths: the leading separators ("", "/" or "//") and the
// segments, case-folded, with "." dropped and ".." resolved.
struct WindowsPath {
    // Empty for a relative path and for one that starts with a drive. contains wants equal leads,
    // so "/a" is not above "//a/b".
    QString lead;
    QStringList segments;
};

// Case folding and splitting have already run, so "C:\x" arrives as "c:" and "x". A segment such
// as "c:x" has three characters and is no drive.
bool isDrive(const QString& segment) {
    return segment.size() == 2 && segment[1] == u':' && segment[0].isLetter();
}

// Works on the text alone, so links on the disk are not resolved. "C:\Users\a\..\B" gives an empty
// lead and the segments "c:", "users", "b".
WindowsPath windowsPath(std::string_view text) {
    QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toCaseFolded();
    // Done before the counting and the splitting, which know only "/".
    s.replace(u'\\', u'/');
    WindowsPath p;
    qsizetype separators = 0;
    while (separators < s.size() && s[separators] == u'/') ++separators;
    // Three or more leading separators count as two.
    p.lead = separators == 0 ? QString() : separators == 1 ? QStringLiteral("/") : QStringLiteral("//");
    for (const QString& segment : s.mid(separators).split(u'/', Qt::SkipEmptyParts)) {
        if (segment == u".") continue;
        if (segment == u"..") {
            // A ".." has nothing to remove when no segment is left, when the last one is itself a
            // kept "..", or when only the drive remains: "c:\.." stays "c:".
            const bool atTop = p.segments.isEmpty() || p.segments.last() == u".." ||
                               (p.segments.size() == 1 && isDrive(p.segments.first()));
            if (!atTop) {
                p.segments.removeLast();
            } else if (p.lead.isEmpty() && (p.segments.isEmpty() || p.segments.last() == u"..")) {
                p.segments.append(segment);  // a relative path may climb above its start
            }
            continue;
        }
        p.segments.append(segment);
    }
    return p;
}

// Whether the root is the path itself or a folder above it, segment by segment.
bool contains(const WindowsPath& root, const WindowsPath& path) {
    // The size test also keeps the loop below within the path's segments.
    if (root.lead != path.lead || root.segments.size() > path.segments.size()) return false;
    // Whole segments must match: "c:/sync" holds "c:/sync/docs" but not "c:/sync2".
    for (qsizetype i = 0; i < root.segments.size(); ++i)
        if (root.segments[i] != path.segments[i]) return false;
    return true;
}

std::string trimmed(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).trimmed().toStdString();
}

}  // namespace

// Unset, empty and blank texts all become none here, so the callers have one case to test instead
// of three.
std::optional<std::string> WorkDirectory::nonEmptyPath(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::string t = trimmed(*text);
    if (t.empty()) return std::nullopt;
    return t;
}

bool WorkDirectory::isInsideSyncedFolder(std::string_view path, const std::vector<std::string>& roots) {
    const WindowsPath p = windowsPath(path);
    // The roots are tried one by one and the first match decides; an empty list gives false.
    for (const std::string& root : roots) {
        const auto r = nonEmptyPath(root);
        if (r && contains(windowsPath(*r), p)) return true;
    }
    return false;
}

std::vector<std::string> WorkDirectory::readSyncedFolderRoots(const Environment& environment) {
    std::vector<std::string> roots;
    for (const char* name : {"OneDrive", "OneDriveConsumer", "OneDriveCommercial"})
        if (auto root = nonEmptyPath(environment(name))) roots.push_back(std::move(*root));
    return roots;
}

std::string WorkDirectory::resolveBasePath(const std::string& documentsPath,
                                           const std::optional<std::string>& localAppData,
                                           std::string_view choice,
                                           const std::vector<std::string>& syncedRoots) {
    bool wanted;
    // The choice is compared letter by letter, so "Documents" with a capital falls to the
    // automatic rule as any unknown text does.
    if (choice == "localappdata") {
        wanted = true;
    } else if (choice == "documents") {
        wanted = false;
    } else {
        wanted = isInsideSyncedFolder(documentsPath, syncedRoots);
    }
    if (wanted) {
        // Without a usable local directory the documents path is the fallback, even when the
        // configuration asked for the move.
        if (auto local = nonEmptyPath(localAppData)) return *local;
    }
    return documentsPath;
}

std::string WorkDirectory::baseDirectory(const std::string& documentsPath, const Environment& environment,
                                         std::string_view choice) {
    const std::string result = resolveBasePath(documentsPath, environment("LOCALAPPDATA"), choice,
                                               readSyncedFolderRoots(environment));
    // Equal texts mean that nothing moved, which includes the fallback for a missing LOCALAPPDATA,
    // so no line is logged then.
    if (result != documentsPath && !moveLogged()) {
        // Marked even while the logger is silent and drops the line.
        moveLogged() = true;
        Logging::logger().i("Working directory moved out of " + documentsPath + " to " + result +
                            ": the documents directory is synchronized or the configuration asks for it");
    }
    return result;
}

std::string WorkDirectory::baseDirectory(std::string_view choice) {
    return baseDirectory(documentsDirectory(), processEnvironment(), choice);
}

std::string WorkDirectory::documentsDirectory() {
    return QDir::toNativeSeparators(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
        .toStdString();
}

WorkDirectory::Environment WorkDirectory::processEnvironment() {
    return [](std::string_view name) -> std::optional<std::string> {
        const std::string key(name);
        // A variable that is set but empty gives an empty text, not none; nonEmptyPath drops it
        // later.
        if (!qEnvironmentVariableIsSet(key.c_str())) return std::nullopt;
        return qEnvironmentVariable(key.c_str()).toStdString();
    };
}

void WorkDirectory::resetForTests() {
    moveLogged() = false;
}

namespace WorkFolderLock {

namespace {

struct Held {
    // While false, dataFolder makes folders without locking them. hold sets it and only
    // releaseForTests clears it.
    bool active = false;
    // By folder: the open lock file (a descriptor, or the lock object).
#ifdef _WIN32
    std::map<std::string, std::unique_ptr<QLockFile>> folders;
#else
    // Each descriptor must stay open while the folder is held: closing it gives up the lock.
    std::map<std::string, int> folders;
#endif
    // May be empty, so dataFolder tests it before the call.
    std::function<void(const std::string&)> refused;
};

Held& held() {
    static Held state;
    return state;
}

std::string inUse(const std::string& folder) {
    return "La cartella di lavoro " + folder +
           " è già usata da un'altra copia del programma aperta su questo "
           "computer.";
}

// Takes the folder; why not when another program holds it.
std::optional<std::string> take(const std::string& folder) {
    Held& state = held();
    // Needed for repeated calls of dataFolder: a second lock through a newly opened file would be
    // refused even within this process. The key is the folder's text in native form, as dataFolder
    // builds it.
    if (state.folders.contains(folder)) return std::nullopt;
    const std::string lockPath =
        QDir::toNativeSeparators(
            QDir(QString::fromStdString(folder)).filePath(QString::fromLatin1(kFileName)))
            .toStdString();
#ifdef _WIN32
    // Destroying the object unlocks the file, so an early return leaves nothing held and the map
    // must own it afterwards.
    auto lock = std::make_unique<QLockFile>(QString::fromStdString(lockPath));
    // Stale only when the process that made it is gone.
    lock->setStaleLockTime(0);
    // Zero means one attempt without waiting.
    if (!lock->tryLock(0)) {
        // Only this error says that another holder exists. The others, such as a missing
        // permission, are logged and let the run go on without the lock.
        if (lock->error() == QLockFile::LockFailedError) return inUse(folder);
        Logging::logger().w("Cartella di lavoro " + folder + " non riservata a questa esecuzione: file " +
                            lockPath + " non creato");
        return std::nullopt;
    }
    state.folders.emplace(folder, std::move(lock));
#else
    // Opened without following a link, never truncated: a second copy that finds it held leaves it
    // as it is.
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    // A lock file that cannot be opened says nothing about another program, so the folder is not
    // refused.
    if (fd < 0) {
        Logging::logger().w("Cartella di lavoro " + folder + " non riservata a questa esecuzione: file " +
                            lockPath + " non aperto: " + std::strerror(errno));
        return std::nullopt;
    }
    // LOCK_NB makes a held lock fail at once instead of blocking the program until the other copy
    // ends.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved first, because close may change errno.
        const int error = errno;
        ::close(fd);
        // This value means that the lock is held elsewhere; another failure means that locking
        // itself did not work.
        if (error == EWOULDBLOCK) return inUse(folder);
        Logging::logger().w("Cartella di lavoro " + folder +
                            " non riservata a questa esecuzione: " + std::strerror(error));
        return std::nullopt;
    }
    // Recorded only after success, so a folder whose lock failed is tried again at the next
    // dataFolder call.
    state.folders.emplace(folder, fd);
#endif
    // None covers both a folder taken and one that could not be locked; holds tells the two apart.
    return std::nullopt;
}

}  // namespace

std::optional<std::string> hold(const std::string& workDirectory) {
    // Set before the call below, since dataFolder takes locks only while it is true. It stays set
    // after a refusal, so later folders are still checked.
    held().active = true;
    try {
        ShopFunctions::dataFolder(workDirectory);
    } catch (const std::runtime_error& e) {
        // Turns dataFolder's exception into the returned reason. A handler that is already set has
        // been called by then.
        return std::string(e.what());
    }
    return std::nullopt;
}

void setRefusedHandler(std::function<void(const std::string& why)> handler) {
    held().refused = std::move(handler);
}

// Compares the text exactly, so the folder must be spelled as dataFolder returned it.
bool holds(const std::string& folder) {
    return held().folders.contains(folder);
}

void releaseForTests() {
    Held& state = held();
#ifndef _WIN32
    // Must run before the map is cleared, which would lose the descriptors. On Windows clearing is
    // enough, as the lock objects unlock when destroyed.
    for (const auto& [folder, fd] : state.folders) ::close(fd);
#endif
    state.folders.clear();
    state.active = false;
    state.refused = nullptr;
}

}  // namespace WorkFolderLock

namespace ShopFunctions {

std::string dataFolder(const std::string& workDirectory) {
    const QString folder = QDir(QString::fromStdString(workDirectory)).filePath(QStringLiteral("cv"));
    // The result is not looked at; a folder that is missing afterwards makes the later opens fail.
    QDir().mkpath(folder);
    // Operators' names, ids and rights are no business of the other users of this PC.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const std::string native = QDir::toNativeSeparators(folder).toStdString();
    if (WorkFolderLock::held().active) {
        // The folder must exist by now, because the lock file is created inside it.
        if (const auto why = WorkFolderLock::take(native)) {
            Logging::logger().e(*why);
            // The handler runs before the exception leaves, so it hears of the refusal even when a
            // caller catches the exception.
            if (WorkFolderLock::held().refused) WorkFolderLock::held().refused(*why);
            throw std::runtime_error(*why);
        }
    }
    return native;
}

// Goes through dataFolder, so it also throws when another program holds the folder.
std::string getCorvane3Path(const std::string& workDirectory) {
    const QString folder = QString::fromStdString(dataFolder(workDirectory));
    return QDir::toNativeSeparators(QDir(folder).filePath(QStringLiteral("cv_operators.cfg"))).toStdString();
}

std::optional<std::string> foreignFolder(const std::string& folder) {
#ifdef _WIN32
    (void)folder;
    return std::nullopt;
#else
    struct stat st {};
    // Whatever makes stat fail counts as no objection; the caller's own file operations then
    // report the trouble. stat follows links, so the owner judged is that of the folder a link
    // leads to.
    if (::stat(folder.c_str(), &st) != 0) return std::nullopt;
    if (!S_ISDIR(st.st_mode)) return "il percorso " + folder + " non è una cartella";
    if (st.st_uid != ::geteuid()) return "la cartella " + folder + " appartiene a un altro utente";
    return std::nullopt;
#endif
}

namespace {

// A name that the replace of `name` gives its temporary file: the name, ".", six letters or digits.
bool isTemporaryOf(const QString& candidate, const QString& name) {
    // Seven is the dot plus six characters: "cv_operators.cfg" has 16, so
    // "cv_operators.cfg.a1B2c3" must have 23. The size test comes first and keeps the index in
    // range.
    if (candidate.size() != name.size() + 7 || !candidate.startsWith(name) || candidate[name.size()] != u'.')
        return false;
    for (qsizetype i = name.size() + 1; i < candidate.size(); ++i) {
        const char16_t c = candidate[i].unicode();
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'))) return false;
    }
    return true;
}

// The first replace of each path in this run cleans up after the runs before it.
bool firstReplaceOf(const std::string& path) {
    static std::set<std::string> replaced;
    // insert reports true only for a new path. The path is marked whether or not the replace then
    // succeeds, so the folder is searched once per path and run.
    return replaced.insert(path).second;
}

}  // namespace

void removeStaleTemporaries(const std::string& path) {
    const QFileInfo target(QString::fromStdString(path));
    const QDir folder = target.absoluteDir();
    const QString name = target.fileName();
    if (!folder.exists() || foreignFolder(folder.absolutePath().toStdString())) return;
    // The pattern is only a coarse choice and also matches names such as "<name>.bak";
    // isTemporaryOf decides below.
    const QStringList names =
        folder.entryList({name + QStringLiteral(".*")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& candidate : names) {
        if (!isTemporaryOf(candidate, name)) continue;
        const QString stale = folder.filePath(candidate);
#ifndef _WIN32
        // Only a plain file of this user, never what a link points to.
        struct stat st {};
        if (::lstat(stale.toStdString().c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != ::geteuid())
            continue;
#endif
        // A file that cannot be removed is passed over without a message and does not stop the
        // loop.
        if (QFile::remove(stale))
            Logging::logger().i("Rimosso il file temporaneo " +
                                QDir::toNativeSeparators(stale).toStdString() +
                                " lasciato da una scrittura interrotta");
    }
}

#ifdef _WIN32

std::optional<std::string> replacePrivateFile(const std::string& path, const QByteArray& content) {
    const QString target = QString::fromStdString(path);
    QDir().mkpath(QFileInfo(target).absolutePath());
    // Comes before the new temporary file exists, so the clean-up cannot hit it.
    if (firstReplaceOf(path)) removeStaleTemporaries(path);
    QSaveFile file(target);
    // The temporary file gets its mode before the first byte; the rename keeps it. Committing
    // flushes the file to the disk before the rename.
    if (!file.open(QIODevice::WriteOnly) ||
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file.write(content) != content.size() || !file.commit()) {
        // The reason is copied before the writing is cancelled.
        const std::string why = file.errorString().toStdString();
        file.cancelWriting();
        return why.empty() ? std::string("scrittura non riuscita") : why;
    }
    return std::nullopt;
}

std::optional<std::string> appendToPrivateFile(const std::string& path, const QByteArray& content) {
    const QString target = QString::fromStdString(path);
    if (QFileInfo(target).isSymLink()) return std::string("al suo posto c'è un collegamento");
    QFile file(target);
    // Opening for append would create a missing file, so its absence is caught before.
    if (!file.exists()) return std::string("il file non c'è");
    // The first failing step ends the chain. flush hands Qt's buffer to the system, and only then
    // can _commit send all of it to the disk.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append) || file.write(content) != content.size() ||
        !file.flush() || ::_commit(file.handle()) != 0) {
        const std::string why = file.errorString().toStdString();
        return why.empty() ? std::string("scrittura non riuscita") : why;
    }
    return std::nullopt;
}

#else

namespace {

// Reads errno, so call it straight after the failing call or put the saved value back first, as
// replacePrivateFile does.
std::string systemError(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

// A single write may take only a part: if 4 of 10 bytes go, the next round sends 6 from data + 4.
// An interrupted write is repeated, and a size of 0 succeeds without a call.
bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        // Zero counts as failure too, otherwise the loop could turn for ever without progress.
        if (n <= 0) return false;
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

}  // namespace

std::optional<std::string> replacePrivateFile(const std::string& path, const QByteArray& content) {
    const QString target = QString::fromStdString(path);
    const QString folderName = QFileInfo(target).absolutePath();
    QDir().mkpath(folderName);
    const std::string folder = folderName.toStdString();
    // Comes before firstReplaceOf, so a refused folder does not use up the path's one clean-up.
    if (auto why = foreignFolder(folder)) return why;
    if (firstReplaceOf(path)) removeStaleTemporaries(path);

    // A new name, made here and opened without following links, with mode 0600 from the start.
    std::string temporary = path + ".XXXXXX";
    // Fills in the six X's within the text itself, so afterwards temporary holds the real name for
    // the rename or the unlink.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return systemError("file temporaneo non creato");
    const bool written = writeAll(fd, content.constData(), std::size_t(content.size()));
    // Each step's errno is kept, since close and unlink below may overwrite it before the message
    // is built.
    const int writeErrno = errno;
    // Flushed before the rename; otherwise a power cut could leave the final name on a file whose
    // content never reached the disk.
    const bool synced = written && ::fsync(fd) == 0;
    const int syncErrno = errno;
    ::close(fd);
    if (!synced) {
        ::unlink(temporary.c_str());
        // Puts back the error of the step that failed, because systemError reads errno.
        errno = written ? syncErrno : writeErrno;
        return systemError(written ? "scrittura non scaricata sul disco" : "scrittura non riuscita");
    }
    // The rename replaces whatever stands at the path, a link included, and never writes through it.
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        // Built before unlink, which may change errno.
        const std::string why = systemError("file non sostituito");
        ::unlink(temporary.c_str());
        return why;
    }
    // The rename lives in the folder: flushed, it survives a power cut. The file is in place
    // either way, so a folder that cannot be flushed is only logged.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0 || ::fsync(dir) != 0)
        Logging::logger().w("Cartella " + folder + " non scaricata sul disco dopo la scrittura di " + path +
                            ": " + std::strerror(errno));
    if (dir >= 0) ::close(dir);
    return std::nullopt;
}

std::optional<std::string> appendToPrivateFile(const std::string& path, const QByteArray& content) {
    const std::string folder = QFileInfo(QString::fromStdString(path)).absolutePath().toStdString();
    if (auto why = foreignFolder(folder)) return why;
    // Without O_CREAT a missing file is an error, and O_NOFOLLOW turns a link in the last place of
    // the path into ELOOP.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno == ELOOP ? std::string("al suo posto c'è un collegamento")
                              : systemError("file non aperto per aggiungervi");
    // The checks use the open descriptor, so the file examined is the very one written to, even if
    // the path changes meanwhile.
    struct stat st {};
    // The first failing step below sets the reason and skips the rest. Each reason is built before
    // close can disturb errno, and the descriptor is closed on every branch.
    std::optional<std::string> why;
    if (::fstat(fd, &st) != 0)
        why = systemError("file non esaminato");
    else if (!S_ISREG(st.st_mode))
        why = "non è un file";
    else if (st.st_uid != ::geteuid())
        why = "il file appartiene a un altro utente";
    else if (!writeAll(fd, content.constData(), std::size_t(content.size())))
        why = systemError("scrittura non riuscita");
    else if (::fdatasync(fd) != 0)
        why = systemError("scrittura non scaricata sul disco");
    ::close(fd);
    return why;
}

#endif

}  // namespace ShopFunctions

}  // namespace km
