#pragma once

// Helpers of the Ditron transports' tests.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QTemporaryDir>

#include <boost/json/value.hpp>

#include "foundation/json.h"
#include "model/printing/printer.h"
#include "spooler/transports/fiscal_transport.h"
#include "support/printers/event_loop.h"

namespace km::test {

// The payload of a Ditron job: {"rows": [{"cmd": ...}, ...]}.
inline std::string ditronPayload(const std::vector<std::string>& rows) {
    boost::json::array list;
    for (const auto& r : rows) list.push_back(boost::json::object{{"cmd", r}});
    return json::serialize(boost::json::object{{"rows", list}});
}

// A Ditron printer, with or without the copy of documents closed on credit.
inline Printer ditronPrinter(std::string type, bool creditCopy) {
    StringMap flags;
    if (creditCopy) flags["print_copy_of_credit_billed_documento_commerciale"] = "1";
    return Printer({.name = "Cassa", .type = std::move(type), .flags = flags});
}

// A delivery through a journal of its own, as a fiscal printer has: whether the job was
// printed, and the outcome the journal recorded for it.
struct RecordedDelivery {
    bool printed = false;
    std::optional<FiscalOutcome> recorded;
};
inline RecordedDelivery deliverRecorded(FiscalTransport& transport, const PrintJob& job) {
    QTemporaryDir dir;
    auto journal =
        std::make_shared<FiscalJournal>([&dir] { return dir.filePath("cv_fiscal_jobs.json").toStdString(); });
    transport.journal = journal;
    auto delivering = transport.deliver(job);
    RecordedDelivery delivery{resultOf(delivering)};
    transport.journal = nullptr;
    auto naming = transport.printerKey();
    const std::string printer = resultOf(naming);
    if (const auto entry = journal->find({"", {printer}}, job.id)) delivery.recorded = entry->outcome;
    return delivery;
}

}  // namespace km::test
