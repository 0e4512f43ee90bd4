/*
 * Checks that the driver sends one status command, takes the serial from an answer split by
 * slashes, and cleans text. A bad answer is reported by an exception, which leaves the status as
 * it was.
 */
#include "spooler/drivers/dado_fp_driver.h"

#include <gtest/gtest.h>

#include "model/printing/printer_status.h"
#include "model/printing/status_command.h"

using km::DadoFPDriver;
using km::PrinterStatus;

TEST(DadoFPDriver, ReadsTheStatusAnswer) {
    DadoFPDriver driver(km::Printer({.name = "Cassa", .type = "Axon Dado/Hydra"}));
    const auto commands = driver.getStatusCommands();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].command, "a\r\n");
    EXPECT_EQ(commands[0].referenceId, 64);
    EXPECT_EQ(driver.functions.size(), 36u + 20u);

    struct Case {
        std::optional<std::string> answer;
        std::vector<std::int64_t> codes;
        std::optional<std::string> s;
        bool fails;
    };
    // The serial is the fourth field. "0/1/2/" has an empty fourth field and gives an empty
    // serial, while "0/1/2" has only three and fails, so code 0 stays. An empty or absent answer
    // still reads online, without a serial.
    const Case cases[] = {
        {"0/1/2/AX123456/5", {1}, "AX123456", false},
        {"0/1/2/", {1}, "", false},
        {"0/1/2", {0}, {}, true},
        {"", {1}, {}, false},
        {std::nullopt, {1}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer.value_or("(none)"));
        PrinterStatus status = PrinterStatus::create();
        status.addCode(0);
        bool failed = false;
        try {
            driver.updateStatus(commands[0], status, {std::nullopt, c.answer});
        } catch (const std::exception& e) {
            // An exception with another text does not count as the expected failure.
            failed = std::string(e.what()).starts_with("DadoFPDriver - Error decoding status: ");
        }
        EXPECT_EQ(failed, c.fails);
        EXPECT_EQ(status.f, c.codes);
        EXPECT_EQ(status.s, c.s);
    }
}

TEST(DadoFPDriver, TextRules) {
    DadoFPDriver driver(km::Printer({.name = "Cassa", .type = "Axon Dado/Hydra"}));
    // Only the word in capitals is shortened here.
    EXPECT_EQ(driver.sanitizeText("TOTALE"), "TOT.");
    EXPECT_EQ(driver.sanitizeText("Totale"), "Totale");
    EXPECT_EQ(driver.sanitizeText("caffè 1/2"), "caffe 12");
}
