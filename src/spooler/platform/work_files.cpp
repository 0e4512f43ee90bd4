#include "work_files.h"

#include <QDir>
#include <QFile>

#include "foundation/work_directory.h"
#include "model/config/configuration.h"

namespace km::WorkFiles {

std::string path(std::string_view fileName) {
    const std::string base = WorkDirectory::baseDirectory(Configuration::instance().windowsWorkDirectory);
    const QString folder = QString::fromStdString(ShopFunctions::dataFolder(base));
    const QString name = QString::fromUtf8(fileName.data(), qsizetype(fileName.size()));
    return QDir::toNativeSeparators(QDir(folder).filePath(name)).toStdString();
}

std::optional<QByteArray> read(const std::string& path, qint64 maxBytes) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxBytes) return std::nullopt;
    QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError) return std::nullopt;
    return content;
}

}  // namespace km::WorkFiles
