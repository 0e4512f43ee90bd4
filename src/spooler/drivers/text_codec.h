#pragma once

#include <string>
#include <string_view>

#include <QByteArray>

namespace km {

// The text encoding of a printer: UTF-8, or Windows-1252 (code page 1252) for the printers that
// take one byte per character.
class TextCodec {
  public:
    enum class Kind { Utf8, Windows1252 };

    explicit TextCodec(Kind kind) : _kind(kind) {}
    Kind kind() const { return _kind; }

    // The bytes of a UTF-8 text in this encoding. In Windows-1252 a character that the code page
    // lacks, or a malformed UTF-8 sequence, becomes "?".
    QByteArray encode(std::string_view utf8) const;
    // The UTF-8 text of the bytes; malformed UTF-8 is accepted, each bad sequence becoming U+FFFD.
    std::string decode(const QByteArray& bytes) const;

  private:
    Kind _kind;
};

}  // namespace km
