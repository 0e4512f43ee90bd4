#include "work_directory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include "logger.h"

#ifndef _WIN32
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace km {

namespace {

bool& moveLogged() {
    static bool logged = false;
    return logged;
}

// A path split by the rules of Windows paths: the leading separators ("", "/" or "//") and the
// segments, case-folded, with "." dropped and ".." resolved.
struct WindowsPath {
    QString lead;
    QStringList segments;
};

bool isDrive(const QString& segment) {
    return segment.size() == 2 && segment[1] == u':' && segment[0].isLetter();
}

WindowsPath windowsPath(std::string_view text) {
    QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toCaseFolded();
    s.replace(u'\\', u'/');
    WindowsPath p;
    qsizetype separators = 0;
    while (separators < s.size() && s[separators] == u'/') ++separators;
    p.lead = separators == 0 ? QString() : separators == 1 ? QStringLiteral("/") : QStringLiteral("//");
    for (const QString& segment : s.mid(separators).split(u'/', Qt::SkipEmptyParts)) {
        if (segment == u".") continue;
        if (segment == u"..") {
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
    if (root.lead != path.lead || root.segments.size() > path.segments.size()) return false;
    for (qsizetype i = 0; i < root.segments.size(); ++i)
        if (root.segments[i] != path.segments[i]) return false;
    return true;
}

std::string trimmed(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).trimmed().toStdString();
}

}  // namespace

std::optional<std::string> WorkDirectory::nonEmptyPath(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::string t = trimmed(*text);
    if (t.empty()) return std::nullopt;
    return t;
}

bool WorkDirectory::isInsideSyncedFolder(std::string_view path, const std::vector<std::string>& roots) {
    const WindowsPath p = windowsPath(path);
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
    if (choice == "localappdata") {
        wanted = true;
    } else if (choice == "documents") {
        wanted = false;
    } else {
        wanted = isInsideSyncedFolder(documentsPath, syncedRoots);
    }
    if (wanted) {
        if (auto local = nonEmptyPath(localAppData)) return *local;
    }
    return documentsPath;
}

std::string WorkDirectory::baseDirectory(const std::string& documentsPath, const Environment& environment,
                                         std::string_view choice) {
    const std::string result = resolveBasePath(documentsPath, environment("LOCALAPPDATA"), choice,
                                               readSyncedFolderRoots(environment));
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
        if (!qEnvironmentVariableIsSet(key.c_str())) return std::nullopt;
        return qEnvironmentVariable(key.c_str()).toStdString();
    };
}

void WorkDirectory::resetForTests() {
    moveLogged() = false;
}

namespace ShopFunctions {

std::string dataFolder(const std::string& workDirectory) {
    const QString folder = QDir(QString::fromStdString(workDirectory)).filePath(QStringLiteral("cv"));
    QDir().mkpath(folder);
    // Operators' names, ids and rights are no business of the other users of this PC.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return QDir::toNativeSeparators(folder).toStdString();
}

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
    if (::stat(folder.c_str(), &st) != 0) return std::nullopt;
    if (!S_ISDIR(st.st_mode)) return "il percorso " + folder + " non è una cartella";
    if (st.st_uid != ::geteuid()) return "la cartella " + folder + " appartiene a un altro utente";
    return std::nullopt;
#endif
}

#ifdef _WIN32

std::optional<std::string> replacePrivateFile(const std::string& path, const QByteArray& content) {
    const QString target = QString::fromStdString(path);
    QDir().mkpath(QFileInfo(target).absolutePath());
    QSaveFile file(target);
    // The temporary file gets its mode before the first byte; the rename keeps it. Committing
    // flushes the file to the disk before the rename.
    if (!file.open(QIODevice::WriteOnly) ||
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file.write(content) != content.size() || !file.commit()) {
        const std::string why = file.errorString().toStdString();
        file.cancelWriting();
        return why.empty() ? std::string("scrittura non riuscita") : why;
    }
    return std::nullopt;
}

#else

namespace {

std::string systemError(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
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
    if (auto why = foreignFolder(folder)) return why;

    // A new name, made here and opened without following links, with mode 0600 from the start.
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return systemError("file temporaneo non creato");
    const bool written = writeAll(fd, content.constData(), std::size_t(content.size()));
    const int writeErrno = errno;
    const bool synced = written && ::fsync(fd) == 0;
    const int syncErrno = errno;
    ::close(fd);
    if (!synced) {
        ::unlink(temporary.c_str());
        errno = written ? syncErrno : writeErrno;
        return systemError(written ? "scrittura non scaricata sul disco" : "scrittura non riuscita");
    }
    // The rename replaces whatever stands at the path, a link included, and never writes through it.
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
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

#endif

}  // namespace ShopFunctions

}  // namespace km
