/*
 * Builds print documents and converts them and their model description to and from JSON. A payload
 * is raw bytes in memory and Base64 text in JSON: its field uses a small codec that calls
 * encodeBase64 on writing and decodeBase64 on reading. Both functions work from the same alphabet,
 * so they cannot drift apart.
 */
#include "document.h"

#include <array>

#include "foundation/json_fields.h"
#include "foundation/uuid.h"
#include "model/table_record.h"

namespace km {

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The inverse of kAlphabet, built at compile time: the position of each character, or -1 for a
// character outside the alphabet, '=' included. The index goes through unsigned char because a
// plain char may be negative.
constexpr std::array<signed char, 256> kSextets = [] {
    std::array<signed char, 256> t{};
    t.fill(-1);
    for (std::size_t i = 0; i < kAlphabet.size(); ++i)
        t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<signed char>(i);
    return t;
}();

struct Base64 {
    bool read(const json::value& v, std::string& out) const {
        auto bytes = decodeBase64(json::asText(v));
        // Turns the decoder's empty answer into an error, so that the read stops instead of giving
        // a document with a broken payload.
        if (!bytes) throw JsonError("expected Base64 text");
        out = std::move(*bytes);
        return true;
    }
    json::value write(const std::string& bytes) const { return json::value(encodeBase64(bytes)); }
};

const json::Fields<DocModelSpec>& docModelSpecFields() {
    using D = DocModelSpec;
    static const json::Fields<D> f{
        json::custom<D>(
            "fallBackType", [](D&, const json::value& v) { json::asTruncatedInt(v); },
            [](const D& d) {
                // Derived on each write: with no docType and a fallBackDocType of 3 this key is
                // null, while "fallBackDocType" still carries the 3.
                return d.fallBackType() ? json::value(*d.fallBackType()) : json::value(nullptr);
            }),
        json::field("docType", &D::docType, json::Int<>{}),
        json::field("fallBackDocType", &D::fallBackDocType, json::Int<>{}),
        json::field("docName", &D::docName, json::Text{}),
    };
    return f;
}

const json::Fields<Document>& printDocumentFields() {
    using D = Document;
    static const json::Fields<D> f{
        json::field("id", &D::id, json::Text{}, json::Required),
        json::field("docModelSpec", &D::docModelSpec, json::Record<DocModelSpec>{}),
        json::field("creationDate", &D::creationDate, json::Date{}, json::Required),
        json::field("context", &D::context, json::Record<DataContext>{}),
        json::field("payload", &D::payload, Base64{}),
        json::field("printerNames", &D::printerNames, json::TextList{}, json::Required),
    };
    return f;
}

}  // namespace

std::optional<std::string> decodeBase64(std::string_view text) {
    // An empty text passes and gives empty bytes; "QQ" without its padding does not pass.
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t padding = 0;
    // Only the last two places can hold padding. A '=' anywhere else is looked up in the table
    // like other characters and fails there.
    if (!text.empty() && text.back() == '=')
        padding = text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    const std::size_t end = text.size() - padding;
    std::uint32_t buffer = 0;
    int bits = 0;
    // Each character brings six bits, and a byte leaves as soon as eight are there. "QUI=" gives
    // 'A' after the second character with four bits left, and 'B' after the third with two left.
    for (std::size_t i = 0; i < end; ++i) {
        const signed char sextet = kSextets[static_cast<unsigned char>(text[i])];
        if (sextet < 0) return std::nullopt;
        buffer = (buffer << 6) | static_cast<std::uint32_t>(sextet);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((buffer >> bits) & 0xFF));
        }
    }
    // The bits that pad the last group must be zero, so that each text has one meaning.
    if (bits > 0 && (buffer & ((1u << bits) - 1)) != 0) return std::nullopt;
    return out;
}

std::string encodeBase64(std::string_view bytes) {
    std::string out;
    // Rounds up to whole groups: 4 bytes need (4 + 2) / 3 * 4 = 8 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t n = (std::uint32_t(static_cast<unsigned char>(bytes[i])) << 16) |
                                (std::uint32_t(static_cast<unsigned char>(bytes[i + 1])) << 8) |
                                std::uint32_t(static_cast<unsigned char>(bytes[i + 2]));
        out.push_back(kAlphabet[(n >> 18) & 63]);
        out.push_back(kAlphabet[(n >> 12) & 63]);
        out.push_back(kAlphabet[(n >> 6) & 63]);
        out.push_back(kAlphabet[n & 63]);
    }
    // One byte left gives two characters and "==", two give three and "=": "A" becomes "QQ==". The
    // missing bytes count as zero bits, which is what decodeBase64 requires of the last group.
    if (const std::size_t rest = bytes.size() - i; rest > 0) {
        std::uint32_t n = std::uint32_t(static_cast<unsigned char>(bytes[i])) << 16;
        if (rest == 2) n |= std::uint32_t(static_cast<unsigned char>(bytes[i + 1])) << 8;
        out.push_back(kAlphabet[(n >> 18) & 63]);
        out.push_back(kAlphabet[(n >> 12) & 63]);
        out.push_back(rest == 2 ? kAlphabet[(n >> 6) & 63] : '=');
        out.push_back('=');
    }
    return out;
}

DocModelSpec DocModelSpec::fromJson(const boost::json::value& v) {
    return json::readRecord(docModelSpecFields(), v);
}

KM_TABLE_RECORD_WRITE(DocModelSpec, docModelSpecFields)

Document Document::create(std::optional<DataContext> context, std::optional<DocModelSpec> docModelSpec,
                          std::optional<std::string> payload, std::vector<std::string> printerNames) {
    Document d;
    // The id is also what key() returns, so two documents created from equal content still have
    // different keys.
    d.id = uuidV4();
    d.docModelSpec = std::move(docModelSpec);
    d.creationDate = DateTime::nowUtc();
    d.context = std::move(context);
    d.payload = std::move(payload);
    d.printerNames = std::move(printerNames);
    return d;
}

Document Document::fromJson(const boost::json::value& v) {
    return json::readRecord(printDocumentFields(), v);
}

KM_TABLE_RECORD_WRITE(Document, printDocumentFields)

}  // namespace km
