#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <QByteArray>

namespace km {

// The files that the spooler keeps between runs, in folder "cv" of the work directory.
namespace WorkFiles {

// The path of the file in folder "cv" of the work directory that the configuration chooses; makes
// the folder when it is missing (ShopFunctions::dataFolder). Files are written with
// ShopFunctions::replacePrivateFile.
std::string path(std::string_view fileName);

// The file's content; none when it does not exist, cannot be read or is larger than the limit.
std::optional<QByteArray> read(const std::string& path, qint64 maxBytes);

// A private file as it stands: absent, read whole, or there and unreadable (why, for the log). A
// link in place of the file, anything but a plain file, a file larger than the limit and a folder
// that another user owns are unreadable.
struct PrivateRead {
    enum class State { absent, read, unreadable };
    State state = State::absent;
    QByteArray content;
    std::string why;
};
PrivateRead readPrivate(const std::string& path, qint64 maxBytes);

}  // namespace WorkFiles

}  // namespace km
