#pragma once

// A table of status answers read by a driver, for the drivers' tests.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/printing/printer_status.h"
#include "model/printing/status_command.h"
#include "spooler/drivers/driver.h"

namespace km::test {

struct StatusReading {
    const char* name;
    std::int64_t reference;
    std::string answer;
    std::vector<std::int64_t> codes;  // after reading into a fresh status holding {0}
    std::optional<std::string> s;
    std::string error;  // the message; "*" for any error
};

inline void expectReadings(HasPrinterStatus& driver, const std::vector<StatusReading>& cases) {
    for (const StatusReading& c : cases) {
        SCOPED_TRACE(c.name);
        PrinterStatus status = PrinterStatus::create();
        status.addCode(0);
        std::string error;
        try {
            driver.updateStatus(StatusCommand{"", c.reference, 1}, status,
                                StatusReply{std::nullopt, c.answer});
        } catch (const std::exception& e) {
            error = e.what();
        }
        EXPECT_EQ(status.f, c.codes);
        EXPECT_EQ(status.s, c.s);
        if (c.error == "*")
            EXPECT_FALSE(error.empty());
        else
            EXPECT_EQ(error, c.error);
    }
}

}  // namespace km::test
