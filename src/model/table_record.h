#pragma once

// Internal to the model sources: the JSON reader and writer of a record whose JSON form is exactly
// its field table (foundation/json_fields.h), defined in one line next to the table:
//
//   KM_TABLE_RECORD_JSON(WelcomeTicket, welcomeTicketFields)
//
// The header declares, beside fromJson and toJson, void writeJson(json::TextWriter& out) const.
//
// KM_TABLE_RECORD_JSON_FROM reads into the record that `start` gives instead of the default record,
// for defaults that cost (a new UUID): KM_TABLE_RECORD_JSON_FROM(TableRegion, fields, create()).

#include "foundation/json_fields.h"

// KM_TABLE_RECORD_WRITE defines the two writers alone, for a record read by hand.

#define KM_TABLE_RECORD_WRITE(Type, fieldsFunction)              \
    boost::json::value Type::toJson() const {                    \
        return ::km::json::writeRecord(fieldsFunction(), *this); \
    }                                                            \
    void Type::writeJson(::km::json::TextWriter& out) const {    \
        ::km::json::writeRecord(fieldsFunction(), *this, out);   \
    }

#define KM_TABLE_RECORD_JSON(Type, fieldsFunction)          \
    Type Type::fromJson(const boost::json::value& v) {      \
        return ::km::json::readRecord(fieldsFunction(), v); \
    }                                                       \
    KM_TABLE_RECORD_WRITE(Type, fieldsFunction)

#define KM_TABLE_RECORD_JSON_FROM(Type, fieldsFunction, start)     \
    Type Type::fromJson(const boost::json::value& v) {             \
        return ::km::json::readRecord(fieldsFunction(), v, start); \
    }                                                              \
    KM_TABLE_RECORD_WRITE(Type, fieldsFunction)
