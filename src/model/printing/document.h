#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/json/fwd.hpp>

#include "foundation/database_object.h"
#include "foundation/date_time.h"
#include "foundation/json_fwd.h"
#include "model/printing/data_context.h"

namespace km {

// Which document model produced a document.
struct DocModelSpec {
    std::optional<std::int64_t> docType;
    std::optional<std::int64_t> fallBackDocType;
    std::optional<std::string> docName;

    // fallBackDocType when docType is set, none otherwise; written as "fallBackType".
    std::optional<std::int64_t> fallBackType() const { return docType ? fallBackDocType : std::nullopt; }

    // "fallBackType" is read only to check that it is a number.
    static DocModelSpec fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    DocModelSpec copy() const { return *this; }

    friend bool operator==(const DocModelSpec&, const DocModelSpec&) = default;
};

// A finished document on its way to a printer: the payload is sent to the device unchanged.
class Document : public DatabaseObject {
  public:
    std::string id;
    std::optional<DocModelSpec> docModelSpec;
    DateTime creationDate;
    std::optional<DataContext> context;
    // The bytes the transports send; travels as standard Base64.
    std::optional<std::string> payload;
    std::vector<std::string> printerNames;

    // An empty document, the reader's starting point.
    Document() = default;
    // A new document: a new UUID, created now (UTC).
    static Document create(std::optional<DataContext> context, std::optional<DocModelSpec> docModelSpec,
                           std::optional<std::string> payload, std::vector<std::string> printerNames);

    // "id", "creationDate" and "printerNames" are required; a payload that is not valid Base64
    // fails the read.
    static Document fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    Document copy() const { return *this; }

    std::string storeName() const override { return "documents"; }
    std::string key() const override { return id; }
};

// Standard Base64 with padding; none for a text that is not exactly that.
std::optional<std::string> decodeBase64(std::string_view text);
std::string encodeBase64(std::string_view bytes);

}  // namespace km
