/*
 * Checks how the fiscal and the non-fiscal Custom driver ask a printer for its state, read the XML
 * answers, clean text and turn printed lines into XML elements. Each status command carries a
 * reference id, and updateStatus uses it to decide how an answer is read and which codes and
 * serial go into the status. Printing depends on style flags kept in the driver, so the steps of
 * the last test build on each other and their order matters.
 */
#include "spooler/drivers/custom_fp_driver.h"

#include <gtest/gtest.h>

#include <boost/json/value.hpp>

#include "model/printing/printer_status.h"
#include "model/printing/status_command.h"
#include "spooler/drivers/custom_fp_non_fiscal_driver.h"
#include "spooler/drivers/status_readings.h"
#include "support/printers/event_loop.h"

using km::CustomFPDriver;
using km::CustomFPNonFiscalDriver;
using km::Printer;
using km::PrinterStatus;
using km::StatusCommand;

namespace {

Printer customPrinter(const std::string& type = "Custom FP") {
    return Printer({.name = "Cassa", .type = type});
}

}  // namespace

// The documents are compared to the character, blank lines and indentation included, so a change
// of layout alone fails here.
TEST(CustomFPDriver, StatusCommandsAreTheTwoQueriesInThePrintersLayout) {
    CustomFPDriver driver(customPrinter());
    const auto commands = driver.getStatusCommands();
    ASSERT_EQ(commands.size(), 2u);
    // Id 1 marks the state query and 64 the information query; the answers are read by these ids
    // in the next test.
    EXPECT_EQ(commands[0].referenceId, 1);
    EXPECT_EQ(commands[0].command,
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n\n        <printerCommand>\n\n"
              "          <queryPrinterStatus />\n        </printerCommand>\n\n    ");
    EXPECT_EQ(commands[1].referenceId, 64);
    EXPECT_EQ(commands[1].command,
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n\n        <printerCommand>\n\n"
              "          <getInfo />\n        </printerCommand>\n\n    ");
    EXPECT_EQ(CustomFPDriver::resetDocument(),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n\n        <printerCommand>\n\n"
              "          <resetPrinter/>\n\n        </printerCommand>\n\n    ");
    // The non-fiscal driver below has three functions fewer than this one, 52 against 55.
    EXPECT_EQ(driver.functions.size(), 36u + 19u);
    EXPECT_EQ(driver.functions.back().signature, "DisplayText(text)");

    CustomFPNonFiscalDriver nonFiscal(customPrinter("Custom FP Non Fiscal"));
    EXPECT_EQ(nonFiscal.getStatusCommands().size(), 2u);
    EXPECT_EQ(nonFiscal.getStatusCommands()[1].command, commands[1].command);
    EXPECT_EQ(nonFiscal.functions.size(), 36u + 16u);
}

TEST(CustomFPDriver, ReadsTheAnswersOfBothQueries) {
    // Used under three reference ids: as a state it reads online, as information it gives no
    // serial and no error, and under an unknown id it is refused.
    const std::string ok =
        R"(<response success="true" status="0"><addInfo><fpStatus>00000</fpStatus></addInfo></response>)";
    // Each row holds a name, the reference id, the answer, the expected codes, the serial and the
    // error text. Code 1 stands for online and 0 for a failed reading; 7 joins 1 when the fiscal
    // state is not all zeros, as with 10000. A missing expected element is accepted as online, but
    // one that is there without its success attribute, state or serial is an error.
    const std::vector<km::test::StatusReading> cases = {
        {"state in order", 1, ok, {1}, {}, ""},
        {"fiscal error",
         1,
         R"(<?xml version="1.0"?><response success="true"><addInfo><fpStatus>10000</fpStatus></addInfo></response>)",
         {1, 7},
         {},
         ""},
        {"no response element reads online", 1, "<other/>", {1}, {}, ""},
        {"refused by the printer",
         1,
         R"(<response success="false" status="12"/>)",
         {0},
         {},
         R"(Error from printer: (<response success="false" status="12"/>))"},
        {"no success attribute",
         1,
         "<response><fpStatus>0</fpStatus></response>",
         {0},
         {},
         "Missing response tag in reply: (<response><fpStatus>0</fpStatus></response>)"},
        {"no fiscal state",
         1,
         R"(<response success="true"/>)",
         {0},
         {},
         R"(Missing response tag in reply: (<response success="true"/>))"},
        {"information",
         64,
         R"(<infoResp success="true"><serialNumber>STMTE000123</serialNumber></infoResp>)",
         {1},
         "STMTE000123",
         ""},
        {"information without serial",
         64,
         R"(<infoResp success="true"/>)",
         {0},
         {},
         R"(Missing response tag in reply: (<infoResp success="true"/>))"},
        {"information answered by a state reply", 64, ok, {1}, {}, ""},
        {"unknown reference", 3, ok, {0}, {}, "Unknown command reference id: 3"},
        {"not XML", 1, "<html><body>401 Unauthorized", {0}, {}, "*"},
        {"two roots", 1, "<response success=\"true\"/><x/>", {0}, {}, "*"},
    };
    CustomFPDriver driver(customPrinter());
    km::test::expectReadings(driver, cases);
}

TEST(CustomFPDriver, AFiscalErrorOutlivesTheInformationAnswerOfTheSamePoll) {
    CustomFPNonFiscalDriver driver(customPrinter("Custom FP Non Fiscal"));
    PrinterStatus status = PrinterStatus::create();
    // The status starts with code 0, so the checks also show that an answer takes it away.
    status.addCode(0);
    const auto commands = driver.getStatusCommands();
    // The fiscal state stands directly under the response here, not inside addInfo, and is still
    // found.
    driver.updateStatus(commands[0], status,
                        {std::nullopt, R"(<response success="true"><fpStatus>2</fpStatus></response>)"});
    EXPECT_EQ(status.f, (std::vector<std::int64_t>{1, 7}));
    driver.updateStatus(
        commands[1], status,
        {std::nullopt, R"(<infoResp success="true"><serialNumber>S1</serialNumber></infoResp>)"});
    // The second answer adds the serial but must keep code 7, or the fiscal error would be lost
    // before the poll ends.
    EXPECT_EQ(status.f, (std::vector<std::int64_t>{1, 7}));
    EXPECT_EQ(status.s, "S1");
}

TEST(CustomFPDriver, TheFiscalDriverRemovesAccentsTheNonFiscalOneFoldsThem) {
    CustomFPDriver fiscal(customPrinter());
    CustomFPNonFiscalDriver nonFiscal(customPrinter("Custom FP Non Fiscal"));
    // The accented letters vanish with the slash, the angle brackets and the exclamation mark, so
    // "à/la" leaves just "la".
    EXPECT_EQ(fiscal.sanitizeText("Caffè à/la <Città>!"), "Caff la Citt");
    EXPECT_EQ(nonFiscal.sanitizeText("Caffè à/la <Città>!"), "Caffe ala Citta");
    // Folding does not cover every letter: ç is dropped, while the apostrophe, comma, dot, hyphen
    // and asterisk stay.
    EXPECT_EQ(nonFiscal.sanitizeText("ç l'uno, 2.5 - *"), " l'uno, 2.5 - *");
}

TEST(CustomFPNonFiscalDriver, EachLineBecomesOnePrintElement) {
    CustomFPNonFiscalDriver driver(customPrinter("Custom FP Non Fiscal"));
    QByteArray out;
    // Clears only the output. The driver's flags and what it remembers of the previous line carry
    // over from call to call, which the style checks below rely on.
    const auto line = [&](const std::string& text) {
        out.clear();
        driver.Print(out, {boost::json::value(text)});
        driver.Lf(out, {});
        return out.toStdString();
    };
    EXPECT_EQ(line("Tavolo 12"), "<printNormal font=\"1\" data=\"Tavolo 12\"></printNormal>\n");
    // "Totale" has six characters, so "TOT." is filled up with two blanks; the third blank is the
    // one from the text. This keeps columns further right in place.
    EXPECT_EQ(line("Totale 'caffè'"),
              "<printNormal font=\"1\" data=\"TOT.   &apos;caffe&apos;\"></printNormal>\n")
        << "the word in any case, replaced by a text of the same length";
    // The text has 71 characters. The cut leaves the apostrophe and 65 letters, and only then does
    // the apostrophe grow into its escape.
    const std::string long70(70, 'x');
    EXPECT_EQ(line("'" + long70),
              "<printNormal font=\"1\" data=\"&apos;" + std::string(65, 'x') + "\"></printNormal>\n")
        << "cut to 66 characters before the escapes";
    EXPECT_EQ(line(""), "<feed rows=\"1\"></feed>\n");

    driver.firstStyle = true;
    EXPECT_EQ(line("a"), "<printNormal font=\"2\" data=\"a\"></printNormal>\n");
    // The first style is still on, so this also shows that the second one wins, with font 4
    // instead of 2.
    driver.secondStyle = true;
    EXPECT_EQ(line("b"), "<printNormal font=\"4\" data=\"b\"></printNormal>\n");
    // The blank line is swallowed once only: the next empty line feeds as usual.
    driver.secondStyle = false;
    EXPECT_EQ(line(""), "") << "the empty line after the second style vanishes";
    EXPECT_EQ(line(""), "<feed rows=\"1\"></feed>\n");

    driver.firstStyle = false;
    // Lines are centred on 46 columns with blanks in front only: (46 - 4) / 2 gives 21 for "Menu",
    // 44 letters get one blank and 46 get none.
    driver.centerMode = true;
    EXPECT_EQ(line("Menu"),
              "<printNormal font=\"1\" data=\"" + std::string(21, ' ') + "Menu\"></printNormal>\n");
    EXPECT_EQ(line(std::string(46, 'y')),
              "<printNormal font=\"1\" data=\"" + std::string(46, 'y') + "\"></printNormal>\n");
    EXPECT_EQ(line(std::string(44, 'y')),
              "<printNormal font=\"1\" data=\" " + std::string(44, 'y') + "\"></printNormal>\n");
}
