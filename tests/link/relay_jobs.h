/*
 * Builds the JSON that relay tests hand to the relay. A printer object from printerJson goes into
 * indirectJob, which wraps it with a base64 payload into a complete job record.
 */
#pragma once

// The JSON forms in which the server hands jobs and printers to the relay.

#include <string>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include "model/printing/document.h"
#include "model/printing/printer.h"

namespace km::test {

inline boost::json::object printerJson(const std::string& type, const std::string& address,
                                       const std::string& transport) {
    // Going through km::Printer keeps the keys those of the real serializer, so a test can still
    // add fields such as a user name to the returned object.
    return km::Printer({.name = "Cucina", .type = type, .address = address, .transport = transport})
        .toJson()
        .as_object();
}

inline boost::json::object indirectJob(const std::string& id, const boost::json::object& printer,
                                       const std::string& payload,
                                       const std::string& createdAt = "2024-03-01T12:30:00Z") {
    boost::json::object job{
        {"id", id},
        {"printer", printer},
        {"doc",
         {{"id", "d-" + id},
          {"creationDate", createdAt},
          {"payload", km::encodeBase64(payload)},
          {"printerNames", boost::json::array{"Cucina"}}}},
        {"createdAt", createdAt},
        {"jobStatus", "Pending"},
    };
    // The printer is given twice, inside the job and beside it, and both copies come from the same
    // argument.
    return {{"indirectLocation", "Sala"}, {"job", job}, {"printer", printer}};
}

}  // namespace km::test
