#include "truncated_string.h"

#include <algorithm>

#include <QString>
#include <QTextBoundaryFinder>

namespace km::TruncatedString {

std::string truncate(std::string_view text, std::int64_t n) {
    if (n <= 0) return {};
    const auto limit = static_cast<std::uint64_t>(n);
    // Plain ASCII without carriage returns has one character per byte ("\r\n" is one character).
    if (std::all_of(text.begin(), text.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80 && c != '\r'; }))
        return std::string(text.substr(0, std::min<std::uint64_t>(limit, text.size())));

    const QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, s);
    std::uint64_t count = 0;
    while (graphemes.toNextBoundary() != -1) {
        if (++count == limit) {
            const qsizetype end = graphemes.position();
            if (end >= s.size()) break;
            return s.left(end).toStdString();
        }
    }
    return std::string(text);
}

}  // namespace km::TruncatedString
