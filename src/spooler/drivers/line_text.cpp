/*
 * Text helpers for the drivers that print line by line. Apart from escapeXml, which works on
 * bytes, they decode UTF-8 into a QString, so lengths and cuts count UTF-16 units: a letter such
 * as "è" counts one, an emoji outside the basic plane two.
 */
#include "line_text.h"

#include <QRegularExpression>
#include <QString>

namespace km::LineText {

namespace {

QString qText(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

}  // namespace

std::string escapeXml(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // One pass over the input means that the ampersands of inserted entities are not escaped
    // again.
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

int length(std::string_view text) {
    return int(qText(text).size());
}

std::string centred(std::string_view text, int width, int longest) {
    const int n = length(text);
    if (n == 0 || n > longest) return std::string(text);
    // When longest exceeds width the difference can be negative, and max keeps it from becoming a
    // huge size: width 46 and 50 characters give 0 blanks.
    return std::string(std::size_t(std::max(0, (width - n) / 2)), ' ') + std::string(text);
}

std::string replaceTotalWord(std::string_view text, std::string_view replacement) {
    // The pattern has no word boundaries, so the end of "SUBTOTALE" is replaced too.
    static const QRegularExpression word(QStringLiteral("TOTALE"), QRegularExpression::CaseInsensitiveOption);
    return qText(text).replace(word, qText(replacement)).toStdString();
}

std::string firstCharacters(std::string_view text, int count) {
    // A count below zero returns the whole text, as QString::left does.
    return qText(text).left(count).toStdString();
}

}  // namespace km::LineText
