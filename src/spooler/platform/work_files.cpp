#include "work_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "foundation/work_directory.h"
#include "model/config/configuration.h"

namespace km::WorkFiles {

std::string path(std::string_view fileName) {
    const std::string base = WorkDirectory::baseDirectory(Configuration::instance().windowsWorkDirectory);
    const QString folder = QDir(QString::fromStdString(base)).filePath(QStringLiteral("cv"));
    // A folder that cannot be made shows up as a failure to write the file.
    QDir().mkpath(folder);
    const QString name = QString::fromUtf8(fileName.data(), qsizetype(fileName.size()));
    return QDir::toNativeSeparators(QDir(folder).filePath(name)).toStdString();
}

std::optional<std::string> replace(const std::string& path, const QByteArray& content) {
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

std::optional<QByteArray> read(const std::string& path, qint64 maxBytes) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxBytes) return std::nullopt;
    QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError) return std::nullopt;
    return content;
}

}  // namespace km::WorkFiles
