#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include "foundation/date_time.h"
#include "foundation/json_fwd.h"
#include "model/printing/document.h"
#include "model/printing/printer.h"
#include "model/shop/daily_totals_attachment.h"

namespace km {

// What a print job prints: a kind, an identifier and free data.
struct PrintableId {
    std::string type;
    std::string id;
    boost::json::object printableData;

    // All three keys are required; "printableData" must be an object.
    static PrintableId fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    PrintableId copy() const { return *this; }

    friend bool operator==(const PrintableId&, const PrintableId&) = default;
};

// A finished document on its way to one printer.
struct PrintJob {
    std::string id;
    Printer printer;
    Document doc;
    std::optional<PrintableId> printableSpec;
    DateTime createdAt;
    // Travels under two keys, "jobStatus" and "status"; the reader takes "status" last.
    std::string jobStatus = "Pending";
    // -1 for a job read without one.
    std::int64_t rescheduleCount = -1;
    // Set by the fiscal transport that fetches the end-of-day report.
    std::optional<std::vector<DailyTotalsAttachment>> attachments;

    // An empty job, the reader's starting point.
    PrintJob() = default;
    // A new pending job: a new UUID, created now (UTC).
    static PrintJob create(Document doc, std::optional<PrintableId> printableSpec, Printer printer,
                           std::int64_t rescheduleCount);

    const std::string& status() const { return jobStatus; }

    // "id", "printer", "doc", "createdAt" and one of "jobStatus" and "status" are required.
    static PrintJob fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    PrintJob copy() const { return *this; }
};

}  // namespace km
