#pragma once

// A property test over every record type: from a rich fixture of the record, a bounded number of
// seeded random mutations (values of other JSON types, null, huge, tiny and non-finite numbers,
// long texts, removed and unknown keys, deep nesting). Each input either fails with a JsonError,
// or reads, writes, reads again and writes the same text; the text written straight from the
// record is the text of the value that toJson() gives.
//
// A record's test file registers it once, next to its other tests:
//
//   KM_RECORD_PROPERTY(ItemPrice, R"({"valuta":"EUR","main":true, ...})");
//
// The fixture should set every key the record writes, with values other than the defaults.

#include <functional>
#include <string>

#include <boost/json/value.hpp>

#include "foundation/json_fields.h"

namespace km::test {

// What a record read from a value writes: its value (toJson) and its text.
struct RecordWritten {
    boost::json::value value;
    std::string text;
};

// Reads a value as the record and writes it back; throws what the reader throws.
using RecordReadWrite = std::function<RecordWritten(const boost::json::value&)>;

// Registers "RecordProperty.<name>" with GoogleTest; returns a value to keep in a static.
int registerRecordProperty(const char* name, const char* fixture, RecordReadWrite readWrite, const char* file,
                           int line);

}  // namespace km::test

#define KM_RECORD_PROPERTY_CAT2(a, b) a##b
#define KM_RECORD_PROPERTY_CAT(a, b) KM_RECORD_PROPERTY_CAT2(a, b)

// Type is the record type (it may be qualified); Fixture its rich JSON text.
#define KM_RECORD_PROPERTY(Type, Fixture)                                                         \
    [[maybe_unused]] static const int KM_RECORD_PROPERTY_CAT(kmRecordProperty_, __COUNTER__) =    \
        ::km::test::registerRecordProperty(                                                       \
            #Type, Fixture,                                                                       \
            [](const boost::json::value& v) {                                                     \
                const auto& record = Type::fromJson(v);                                           \
                return ::km::test::RecordWritten{record.toJson(), ::km::json::writeText(record)}; \
            },                                                                                    \
            __FILE__, __LINE__)
