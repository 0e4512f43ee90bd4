/*
 * Turns names, order states and JSON values into short display texts, colours and identifiers,
 * without keeping any state between calls. Work that depends on whole characters or on Unicode
 * case goes through QString, while scans for ASCII marks stay on the UTF-8 bytes. Postal codes
 * take the longest path: the value is first flattened to one dashed text, which is then split
 * again, each part being checked and normalised on its own.
 */
#include "functions.h"

#include <QCryptographicHash>
#include <QString>
#include <QTextBoundaryFinder>

#include <boost/json.hpp>

#include "json.h"

namespace km {

namespace {

constexpr qsizetype kDialogNameMaxCharacters = 60;

// Position after the first n user-perceived characters of the text, or -1 when it has n or fewer.
qsizetype cutAfterCharacters(const QString& text, qsizetype n) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    qsizetype position = 0;
    while ((position = finder.toNextBoundary()) != -1) {
        // The end of the text is a boundary too: a text of exactly n characters reaches its nth
        // boundary at size() and gives -1, so it gets no ellipsis.
        if (++count == n) return position < text.size() ? position : -1;
    }
    return -1;
}

// Plain ranges do not depend on the locale and also take negative char values, which UTF-8 bytes
// can be and which isalnum does not accept.
bool isWordCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Text form of a list element or a "cap" entry: texts as they are, numbers in their JSON form.
std::string partText(const boost::json::value& v) {
    return json::textForm(v);
}

// An element may hold dashes itself: "20121-20122" followed by 20123 joins to "20121-20122-20123"
// and later yields three codes. An empty list gives an empty text, which yields none.
std::optional<std::string> joinedParts(const boost::json::array& list) {
    std::string out;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i) out += '-';
        out += partText(list[i]);
    }
    return out;
}

// A number counts only inside a "cap" entry or a list: 20121 alone gives none, while an object
// whose "cap" is 20121 gives "20121". A nested object under "cap" gives none.
std::optional<std::string> capsSource(const boost::json::value& value) {
    if (value.is_string()) return std::string(value.get_string());
    if (value.is_array()) return joinedParts(value.get_array());
    if (value.is_object()) {
        const auto* cap = value.get_object().if_contains("cap");
        if (!cap || cap->is_null()) return std::nullopt;
        if (cap->is_array()) return joinedParts(cap->get_array());
        if (cap->is_object()) return std::nullopt;
        return partText(*cap);
    }
    return std::nullopt;
}

// A part that is a whole decimal number (surrounding blanks and a leading "+" allowed), written
// without leading zeros; none for anything else.
std::optional<std::string> wholeNumber(std::string_view part) {
    auto isBlank = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    };
    while (!part.empty() && isBlank(part.front())) part.remove_prefix(1);
    while (!part.empty() && isBlank(part.back())) part.remove_suffix(1);
    // Blanks are not trimmed again after the sign, so "+ 5" fails the digit check. The number
    // stays text throughout, so its length cannot overflow an integer, and "000" keeps its last
    // zero.
    if (!part.empty() && part.front() == '+') part.remove_prefix(1);
    if (part.empty()) return std::nullopt;
    for (char c : part)
        if (c < '0' || c > '9') return std::nullopt;
    while (part.size() > 1 && part.front() == '0') part.remove_prefix(1);
    return std::string(part);
}

}  // namespace

namespace Functions {

std::string dialogName(std::string_view prefix, const std::optional<std::string>& text) {
    std::string name(prefix);
    if (!text) return name;
    QString collapsed = QString::fromUtf8(text->data(), qsizetype(text->size())).simplified();
    if (collapsed.isEmpty()) return name;
    if (qsizetype cut = cutAfterCharacters(collapsed, kDialogNameMaxCharacters); cut != -1) {
        // The cut is an index in UTF-16 units, as truncate expects, and lies on a character
        // boundary, so no combined character is split.
        collapsed.truncate(cut);
        collapsed += QChar(0x2026);
    }
    name += ": ";
    name += collapsed.toStdString();
    return name;
}

Color getWaitingTimeColor(bool finished, bool urgent, std::int64_t minutes, bool isDelivered) {
    Color color = Colors::blue400;
    // Both limits are exclusive: 5 minutes is still blue and 15 still amber.
    if (minutes > 5) color = Colors::amber400;
    if (minutes > 15) color = Colors::red400;
    if (urgent) color = Colors::deepOrange400;
    if (finished) color = Colors::green400;
    if (isDelivered) color = Colors::deepPurple400;
    return color;
}

std::string makeInitials(std::string_view name) {
    // Non-ASCII characters are never word characters, so a byte-wise scan of UTF-8 suffices.
    std::optional<char> first, last;
    for (std::size_t i = 0; i < name.size(); ++i) {
        // Passes over everything but the start of a word. "Anna Maria Rossi" sets first to A, then
        // last to M and R, giving "AR". A non-ASCII letter ends a word, so "Müller" gives "Ml".
        if (!isWordCharacter(name[i]) || (i > 0 && isWordCharacter(name[i - 1]))) continue;
        if (!first)
            first = name[i];
        else
            last = name[i];
    }
    std::string initials;
    if (first) initials += *first;
    if (last) initials += *last;
    return initials;
}

std::vector<std::string> generateCaps(const boost::json::value& value) {
    std::vector<std::string> caps;
    const auto source = capsSource(value);
    if (!source) return caps;
    std::string_view rest(*source);
    while (true) {
        const auto dash = rest.find('-');
        // Without a further dash, substr(0, npos) takes all that remains, so the last part is
        // handled like the others before the loop ends.
        if (auto number = wholeNumber(rest.substr(0, dash))) {
            // "121-abc-0020122" gives "00121" and "20122": the middle part is skipped, and the
            // zeros of the last are dropped before padding. A number longer than five digits stays
            // whole.
            if (number->size() < 5) number->insert(0, 5 - number->size(), '0');
            caps.push_back(std::move(*number));
        }
        if (dash == std::string_view::npos) break;
        rest.remove_prefix(dash + 1);
    }
    return caps;
}

DateTime roundedNow() {
    return DateTime::roundedNowUtc();
}

std::string stringToObjectId(std::string_view text) {
    const QByteArray digest = QCryptographicHash::hash(QByteArrayView(text.data(), qsizetype(text.size())),
                                                       QCryptographicHash::Md5);
    // The cut is made on the 16 digest bytes before they become hex, so 12 bytes give 24 digits.
    // Equal texts give equal ids.
    return digest.left(12).toHex().toStdString();
}

}  // namespace Functions

namespace StringExtension {

std::string capitalize(std::string_view text) {
    if (text.empty()) return {};
    const QString s = QString::fromUtf8(text.data(), qsizetype(text.size()));
    // The first character is one code point, so that a surrogate pair stays whole.
    const qsizetype firstLength =
        (s.size() > 1 && s.at(0).isHighSurrogate() && s.at(1).isLowSurrogate()) ? 2 : 1;
    // Case changes work on strings because one character may become two: "ß" gives "SS". "mARIO
    // ROSSI" gives "Mario rossi".
    return (s.left(firstLength).toUpper() + s.mid(firstLength).toLower()).toStdString();
}

}  // namespace StringExtension

}  // namespace km
