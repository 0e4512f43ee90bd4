#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <QByteArray>

namespace km {

// The files that the spooler keeps between runs, in folder "cv" of the work directory.
namespace WorkFiles {

// The path of the file in folder "cv" of the work directory that the configuration chooses; makes
// the folder when it is missing.
std::string path(std::string_view fileName);

// Replaces the file whole or not at all: the content is written under a temporary name that only
// this user may read or write, flushed to the disk, then renamed into place (mode 0600). Why not,
// when it fails; the earlier file then stays as it was.
std::optional<std::string> replace(const std::string& path, const QByteArray& content);

// The file's content; none when it does not exist, cannot be read or is larger than the limit.
std::optional<QByteArray> read(const std::string& path, qint64 maxBytes);

}  // namespace WorkFiles

}  // namespace km
