/*
 * Converts between raw bytes and Base64 text through Qt's QByteArray, refusing malformed text.
 */
#include "base64.h"

#include <QByteArray>

namespace km::base64 {

std::string encode(std::string_view bytes) {
    // fromRawData only borrows the bytes, which must outlive this one expression.
    return QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()))
        .toBase64()
        .toStdString();
}

std::optional<std::string> decode(std::string_view text) {
    const auto result =
        QByteArray::fromBase64Encoding(QByteArray(text.data(), static_cast<qsizetype>(text.size())),
                                       QByteArray::AbortOnBase64DecodingErrors);
    // Empty text is no error: it yields an empty string.
    if (!result) return std::nullopt;
    return result.decoded.toStdString();
}

}  // namespace km::base64
