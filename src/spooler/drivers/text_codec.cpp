/*
 * Converts text between UTF-8 and a printer's bytes. For Windows-1252 both directions use the same
 * table for bytes 0x80 to 0x9F, so a character the code page has comes back unchanged.
 */
#include "text_codec.h"

#include <array>

#include <QString>

namespace km {

namespace {

// The characters of bytes 0x80 to 0x9F in Windows-1252; 0 where the code page has none. Every
// other byte is the Latin-1 character of the same value.
constexpr std::array<char16_t, 32> kHighControls{
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

char windows1252Byte(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return char(c);
    // The index gives the byte: the euro sign, 0x20AC, stands at index 0 and becomes 0x80.
    for (std::size_t i = 0; i < kHighControls.size(); ++i)
        if (kHighControls[i] != 0 && kHighControls[i] == c) return char(0x80 + i);
    return '?';
}

}  // namespace

QByteArray TextCodec::encode(std::string_view utf8) const {
    if (_kind == Kind::Utf8) return QByteArray(utf8.data(), qsizetype(utf8.size()));
    const QString text = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    QByteArray out;
    out.reserve(text.size());
    // Going by code points makes an emoji one "?", not one for each half of its surrogate pair.
    for (const char32_t c : text.toUcs4()) out += windows1252Byte(c);
    return out;
}

std::string TextCodec::decode(const QByteArray& bytes) const {
    if (_kind == Kind::Utf8) return QString::fromUtf8(bytes).toStdString();
    QString text;
    text.reserve(bytes.size());
    for (const char b : bytes) {
        // Where char is signed, byte 0x80 would be negative and miss the range test.
        const auto u = static_cast<unsigned char>(b);
        const char16_t high = u >= 0x80 && u <= 0x9F ? kHighControls[u - 0x80] : 0;
        text += QChar(high ? high : char16_t(u));
    }
    return text.toStdString();
}

}  // namespace km
