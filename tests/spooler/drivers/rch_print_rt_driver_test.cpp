/*
 * Checks the fiscal and non fiscal RCH drivers: the XML they send, how status answers are read,
 * and how text is cleaned and laid out. A status answer is read according to the reference of its
 * query, 1 or 64, and updates the codes and text of a status object. In the non fiscal driver,
 * Print and Lf turn text into dataRows() under the style and centerMode flags set beforehand, so
 * the steps of that test depend on their order.
 */
#include "spooler/drivers/rch_print_rt_driver.h"

#include <gtest/gtest.h>

#include <boost/json/value.hpp>

#include "model/printing/printer_status.h"
#include "model/printing/status_command.h"
#include "spooler/drivers/rch_print_rt_non_fiscal_driver.h"
#include "spooler/drivers/status_readings.h"

using km::PrinterStatus;
using km::RCHPrintRTDriver;
using km::RCHPrintRTNonFiscalDriver;

namespace {

km::Printer rchPrinter(const std::string& type = "RCH Print! RT") {
    return km::Printer({.name = "Cassa", .type = type});
}

}  // namespace

TEST(RCHPrintRTDriver, StatusCommandsAndDocuments) {
    RCHPrintRTDriver driver(rchPrinter());
    const auto commands = driver.getStatusCommands();
    // The entries are indexed below, so a wrong count has to end the test here.
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0].referenceId, 64);
    // The command travels as XML text: &lt;&lt; is the escape of two "less than" signs.
    EXPECT_EQ(commands[0].command,
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Service><cmd>&lt;&lt;/?m</cmd></Service>");
    EXPECT_EQ(commands[1].referenceId, 1);
    EXPECT_EQ(commands[1].command,
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Service><cmd>&lt;&lt;/?s</cmd></Service>");
    // Unlike the status queries, a document has line feeds between its elements; each string
    // becomes one cmd, in the order given.
    EXPECT_EQ(
        RCHPrintRTDriver::document({"=T5", "=K"}),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Service>\n<cmd>=T5</cmd>\n<cmd>=K</cmd>\n</Service>");
    EXPECT_EQ(driver.functions.size(), 36u + 20u);
    RCHPrintRTNonFiscalDriver nonFiscal(rchPrinter("RCH Print! RT Non Fiscal"));
    EXPECT_EQ(nonFiscal.getStatusCommands()[0].command, commands[0].command);
    EXPECT_EQ(nonFiscal.functions.size(), 36u + 16u);
}

TEST(RCHPrintRTDriver, ReadsTheAnswersOfBothQueries) {
    // Each case starts from a status holding code 0. A readable answer to query 1 replaces it with
    // 1, then adds 4 and 3 in that order when both flags are 1. For query 64, a missing Enq raises
    // an error, yet code 1 is set all the same.
    const std::vector<km::test::StatusReading> cases = {
        {"ready",
         1,
         "<Service><Request><paperEnd>0</paperEnd><coverOpen>0</coverOpen></Request></Service>",
         {1},
         {},
         ""},
        {"paper end and cover open",
         1,
         "<?xml "
         "version=\"1.0\"?><Service><Request><paperEnd>1</paperEnd><coverOpen>1</coverOpen></Request></"
         "Service>",
         {1, 4, 3},
         {},
         ""},
        {"only direct children of the first Request count",
         1,
         "<Service><Request><x><paperEnd>1</paperEnd></x></Request><Request><coverOpen>1</coverOpen></"
         "Request></Service>",
         {1},
         {},
         ""},
        {"no Request element changes nothing", 1, "<Service><other/></Service>", {0}, {}, ""},
        {"identification",
         64,
         "<Service><Request><Enq><value>80E123456</value></Enq></Request></Service>",
         {1},
         "80E123456",
         ""},
        {"identification without value",
         64,
         "<Service><Request><Enq><other/></Enq></Request></Service>",
         {1},
         {},
         ""},
        {"identification without Enq",
         64,
         "<Service><Request/></Service>",
         {1},
         {},
         "Missing response tag in reply: (<Request/>)"},
        {"not XML", 1, "<Service><Request>", {0}, {}, "*"},
    };
    RCHPrintRTDriver driver(rchPrinter());
    km::test::expectReadings(driver, cases);
}

TEST(RCHPrintRTDriver, TextIsCleanedAndCutToALine) {
    RCHPrintRTDriver driver(rchPrinter());
    const std::string letters(60, 'a');
    EXPECT_EQ(driver.sanitizeText(letters), std::string(48, 'a'));
    EXPECT_EQ(driver.sanitizeText(letters, 10), std::string(10, 'a'));
    // The fiscal driver drops the accented letter, the slash and the angle brackets, and keeps the
    // blanks.
    EXPECT_EQ(driver.sanitizeText("Caffè 1/2 <x>"), "Caff 12 x");
    RCHPrintRTNonFiscalDriver nonFiscal(rchPrinter("RCH Print! RT Non Fiscal"));
    // Here the accented letter becomes a plain e. The cut applies to the cleaned text: the 6
    // characters of "Caffe " and 42 letters make 48.
    EXPECT_EQ(nonFiscal.sanitizeText("Caffè " + letters), "Caffe " + std::string(42, 'a'));
}

TEST(RCHPrintRTNonFiscalDriver, EachLineBecomesOneCommand) {
    RCHPrintRTNonFiscalDriver driver(rchPrinter("RCH Print! RT Non Fiscal"));
    QByteArray unused;
    // Prints one line and returns the row it added. The size is taken first, so a line that adds
    // nothing gives "(none)" instead of the row before it.
    const auto line = [&](const std::string& text) {
        const std::size_t before = driver.dataRows().size();
        driver.Print(unused, {boost::json::value(text)});
        driver.Lf(unused, {});
        return driver.dataRows().size() == before ? std::string("(none)") : driver.dataRows().back();
    };
    // The expected row has a zero in place of the letter O.
    EXPECT_EQ(line("Totale"), "=\"/(T0TALE)");
    EXPECT_EQ(line(""), "=\"/( )");
    driver.style = true;
    EXPECT_EQ(line("Coperti"), "=\"/(Coperti)/*2");
    driver.style = false;
    EXPECT_EQ(line(""), "(none)") << "the empty line after the styled one vanishes";
    EXPECT_EQ(line(""), "=\"/( )");
    driver.centerMode = true;
    // Centred on 48 columns: (48 - 4) / 2 = 22 blanks go before the four letters, and none after.
    EXPECT_EQ(line("Menu"), "=\"/(" + std::string(22, ' ') + "Menu)");
    EXPECT_TRUE(unused.isEmpty());
}
