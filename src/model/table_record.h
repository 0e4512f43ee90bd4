#pragma once

// Internal to the model sources: the JSON reader and writer of a record whose JSON form is exactly
// its field table (foundation/json_fields.h), defined in one line next to the table:
//
//   KM_TABLE_RECORD_JSON(WelcomeTicket, welcomeTicketFields)
//
// KM_TABLE_RECORD_JSON_FROM reads into the record that `start` gives instead of the default record,
// for defaults that cost (a new UUID): KM_TABLE_RECORD_JSON_FROM(TableRegion, fields, create()).

#include "foundation/json_fields.h"

#define KM_TABLE_RECORD_JSON(Type, fieldsFunction)               \
    Type Type::fromJson(const boost::json::value& v) {           \
        return ::km::json::readRecord(fieldsFunction(), v);      \
    }                                                            \
    boost::json::value Type::toJson() const {                    \
        return ::km::json::writeRecord(fieldsFunction(), *this); \
    }

#define KM_TABLE_RECORD_JSON_FROM(Type, fieldsFunction, start)     \
    Type Type::fromJson(const boost::json::value& v) {             \
        return ::km::json::readRecord(fieldsFunction(), v, start); \
    }                                                              \
    boost::json::value Type::toJson() const {                      \
        return ::km::json::writeRecord(fieldsFunction(), *this);   \
    }
