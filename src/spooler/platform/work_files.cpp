/*
 * Builds paths in the spooler's data folder and reads files back under a size limit. The plain
 * read folds every failure into an empty optional, while readPrivate checks the folder, then the
 * file, and tells an absent file from an unreadable one with a reason.
 */
#include "work_files.h"

#include <cerrno>
#include <cstring>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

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
    // A file of exactly maxBytes still passes; a larger one is refused before its content is
    // loaded.
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxBytes) return std::nullopt;
    QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError) return std::nullopt;
    return content;
}

PrivateRead readPrivate(const std::string& path, qint64 maxBytes) {
    PrivateRead result;
    // The failures below return through here, so that bytes read before an error do not reach the
    // caller.
    const auto unreadable = [&result](std::string why) {
        result.state = PrivateRead::State::unreadable;
        result.content.clear();
        result.why = std::move(why);
        return result;
    };
    const std::string folder = QFileInfo(QString::fromStdString(path)).absolutePath().toStdString();
    if (auto why = ShopFunctions::foreignFolder(folder)) return unreadable(*why);
#ifdef _WIN32
    QFile file(QString::fromStdString(path));
    if (!file.exists()) return result;
    if (!file.open(QIODevice::ReadOnly)) return unreadable(file.errorString().toStdString());
    if (file.size() > maxBytes) return unreadable("file troppo grande");
    result.content = file.readAll();
    if (file.error() != QFileDevice::NoError) return unreadable(file.errorString().toStdString());
#else
    // O_NOFOLLOW makes a link fail with ELOOP; O_NONBLOCK keeps the open from hanging on a FIFO
    // without a writer, which S_ISREG then refuses.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return result;
        return unreadable(errno == ELOOP ? std::string("al suo posto c'è un collegamento")
                                         : std::string(std::strerror(errno)));
    }
    struct stat st {};
    std::string why;
    // Asks the open descriptor, not the path, so that type and size belong to the very file that
    // is read.
    if (::fstat(fd, &st) != 0) {
        why = std::strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        why = "non è un file";
    } else if (st.st_size > maxBytes) {
        why = "file troppo grande";
    } else {
        result.content.resize(qsizetype(st.st_size));
        qsizetype done = 0;
        // One call may return less than asked: of 10 bytes 6 may come first, and done = 6 makes
        // the next call ask for the other 4. An empty file skips the loop and counts as read.
        while (why.empty() && done < result.content.size()) {
            const ssize_t n =
                ::read(fd, result.content.data() + done, std::size_t(result.content.size() - done));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0)
                why = std::strerror(errno);
            else if (n == 0)
                why = "file accorciato durante la lettura";
            else
                done += n;
        }
    }
    ::close(fd);
    if (!why.empty()) return unreadable(why);
#endif
    result.state = PrivateRead::State::read;
    return result;
}

}  // namespace km::WorkFiles
