/*
 * Cleans UTF-8 text by way of QString, so that whole characters are compared, not bytes. The two
 * functions are independent, but removal drops accented letters, so folding has to run before it
 * to keep their plain forms.
 */
#include "text_rules.h"

#include <array>
#include <utility>

#include <QRegularExpression>
#include <QString>

namespace km::TextRules {

namespace {

// These are single-character forms: an "e" followed by a combining accent matches no pair and
// stays as it is.
constexpr std::array<std::pair<char16_t, char>, 12> kAccents{{
    {u'à', 'a'},
    {u'è', 'e'},
    {u'é', 'e'},
    {u'ì', 'i'},
    {u'ò', 'o'},
    {u'ù', 'u'},
    {u'À', 'A'},
    {u'È', 'E'},
    {u'É', 'E'},
    {u'Ì', 'I'},
    {u'Ò', 'O'},
    {u'Ù', 'U'},
}};

}  // namespace

std::string foldAccents(std::string_view text) {
    QString s = QString::fromUtf8(text.data(), qsizetype(text.size()));
    for (QChar& c : s)
        for (const auto& [accented, plain] : kAccents)
            if (c.unicode() == accented) c = QChar(plain);
    return s.toStdString();
}

// The pattern is static, so it is built on the first call only.
std::string removeDefaultPattern(std::string_view text) {
    // White space as the rule means it: every Unicode space, not only the ASCII ones.
    static const QRegularExpression pattern(QString::fromLatin1(SanitizeTextDefaultRegexp),
                                            QRegularExpression::UseUnicodePropertiesOption);
    QString s = QString::fromUtf8(text.data(), qsizetype(text.size()));
    s.remove(pattern);
    return s.toStdString();
}

}  // namespace km::TextRules
