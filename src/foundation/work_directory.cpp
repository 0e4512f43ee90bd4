#include "work_directory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include "logger.h"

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

}  // namespace ShopFunctions

}  // namespace km
