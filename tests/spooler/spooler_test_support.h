#pragma once

// Helpers of the spooler's tests.

#include <optional>
#include <string>
#include <vector>

#include "model/printing/print_job.h"

namespace km::test {

// A new job for the printer whose document carries the payload.
inline PrintJob jobWith(std::optional<std::string> payload, Printer printer = Printer({.name = "Cucina"}),
                        std::vector<std::string> printerNames = {"Cucina"}) {
    return PrintJob::create(Document::create({}, {}, std::move(payload), std::move(printerNames)), {},
                            std::move(printer), 0);
}

}  // namespace km::test
