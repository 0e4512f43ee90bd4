#include "spooler/drivers/epson_fp_driver.h"

#include <gtest/gtest.h>

#include <boost/json/value.hpp>

#include "model/printing/printer_status.h"
#include "model/printing/status_command.h"
#include "spooler/drivers/epson_fp_non_fiscal_driver.h"
#include "spooler/platform/xml_document.h"
#include "support/log_capture.h"

using km::EpsonFPDriver;
using km::EpsonFPNonFiscalDriver;
using km::Printer;
using km::PrinterStatus;
using km::StatusCommand;
using km::StatusReply;

namespace {

using Codes = std::vector<std::int64_t>;

Printer fiscalPrinter(std::string type, km::StringMap flags = {}) {
    return Printer({.name = "Cassa", .type = std::move(type), .flags = std::move(flags)});
}

// A reply of the printer's web service to the status request.
std::string statusReply(const std::string& success, const std::string& printerStatus,
                        const std::string& responseData = "0123456789") {
    return R"(<?xml version="1.0" encoding="utf-8"?>)"
           R"(<soapenv:Envelope xmlns:soapenv="http://schemas.xmlsoap.org/soap/envelope/"><soapenv:Body>)"
           R"(<response success=")" +
           success +
           R"(" code="" status="2"><addInfo><elementList>printerStatus,responseData</elementList>)"
           "<printerStatus>" +
           printerStatus + "</printerStatus><responseData>" + responseData +
           "</responseData></addInfo></response></soapenv:Body></soapenv:Envelope>";
}

std::string messageOf(const std::exception_ptr& failure) {
    if (!failure) return "no error";
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return e.what();
    }
}

}  // namespace

TEST(EpsonFPDriver, AsksForTheStatusWithDirectIo3217) {
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "        <soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\">\n"
        "        <soapenv:Body>\n"
        "        <printerCommand>\n"
        "          <directIO command=\"3217\" data=\"01\" />\n"
        "        </printerCommand>\n"
        "        </soapenv:Body>\n"
        "        </soapenv:Envelope>\n"
        "    ";
    for (const char* type : {"Epson FP", "Epson FP Non Fiscal"}) {
        SCOPED_TRACE(type);
        const auto driver = km::driverOf(fiscalPrinter(type));
        const auto commands = driver->statusSupport()->getStatusCommands();
        ASSERT_EQ(commands.size(), 1u);
        EXPECT_EQ(commands[0].command, expected);
        EXPECT_EQ(commands[0].referenceId, 64);
        EXPECT_EQ(commands[0].expectedBytes, 1);
    }
    EXPECT_EQ(EpsonFPDriver::makeStatusRequestCommand("<x/>"),
              expected.substr(0, expected.find("<directIO")) + "<x/>" +
                  expected.substr(expected.find(" />\n") + 3));
}

TEST(EpsonFPDriver, ReadsTheStatusReply) {
    struct Case {
        const char* name;
        std::optional<std::string> reply;
        Codes before;
        Codes after;          // when the reading succeeds
        std::string failure;  // the start of the message otherwise
        bool paperLowOffline = false;
        std::int64_t reference = 64;
    };
    const std::string refused = R"(<response success="false" code="EPTR_REC_EMPTY" status="2"/>)";
    const Case cases[] = {
        {"ready", statusReply("true", "00110"), {0}, {1}},
        {"paper near its end", statusReply("true", "20110"), {0}, {5, 1}},
        {"paper near its end, taken as offline", statusReply("true", "20110"), {0}, {5, 2}, "", true},
        {"out of paper", statusReply("true", "30110"), {0}, {2, 4}},
        {"any other state", statusReply("true", "10110"), {0, 5}, {2}},
        {"a reply without response elements", "<soapenv:Envelope/>", {0, 2, 5}, {1}},
        {"another command only checks success", statusReply("true", ""), {0, 5}, {0, 5}, "", false, 1},
        {"stray characters around a response element",
         "HTTP junk " + statusReply("true", "00110").substr(statusReply("true", "").find("<response")) +
             " tail",
         {0},
         {1}},
        {"a later declaration starts the document",
         "garbage<?xml version=\"1.0\"?><r><response success=\"true\"><printerStatus>3</printerStatus>"
         "<responseData>x</responseData></response></r>",
         {0},
         {2, 4}},
        {"malformed from its own declaration on",
         "<?xml version=\"1.0\"?><r><response success=\"true\"/><r>",
         {0, 5},
         {0, 5},
         "",
         false,
         1},
        {"the printer refuses", "<r>" + refused + "</r>", {0}, {}, "Error from printer: (" + refused + ")"},
        {"no success attribute",
         "<r><response/></r>",
         {0},
         {},
         "Missing response tag in reply: (<response/>)"},
        {"an empty printer status",
         statusReply("true", ""),
         {0},
         {},
         "Missing response tag in reply: (<response"},
        {"no response data",
         "<response success=\"true\"><printerStatus>0</printerStatus></response>",
         {0},
         {},
         "Missing response tag in reply: "},
        {"nothing to salvage", "printer busy", {0}, {}, "XML non valido"},
        {"no reply text", std::nullopt, {0}, {}, "No reply text from printer"},
    };
    for (const char* type : {"Epson FP", "Epson FP Non Fiscal"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(type) + ": " + c.name);
            const auto driver = km::driverOf(fiscalPrinter(type, {{"f5", c.paperLowOffline ? "1" : "0"}}));
            StatusCommand command = driver->statusSupport()->getStatusCommands().front();
            command.referenceId = c.reference;
            PrinterStatus status = PrinterStatus::create();
            status.f = c.before;
            std::exception_ptr failure;
            try {
                PrinterStatus& same = driver->statusSupport()->updateStatus(
                    command, status, StatusReply{std::nullopt, c.reply});
                EXPECT_EQ(&same, &status);
            } catch (...) {
                failure = std::current_exception();
            }
            if (c.failure.empty()) {
                EXPECT_EQ(messageOf(failure), "no error");
                EXPECT_EQ(status.f, c.after);
            } else {
                EXPECT_TRUE(messageOf(failure).starts_with(c.failure)) << messageOf(failure);
            }
        }
    }
}

TEST(EpsonFPDriver, KeepsTheResponseDataAndLogsThePrinterStatusText) {
    km::test::LogCapture log;
    for (const char* type : {"Epson FP", "Epson FP Non Fiscal"}) {
        const auto driver = km::driverOf(fiscalPrinter(type));
        PrinterStatus status = PrinterStatus::create();
        driver->statusSupport()->updateStatus(
            driver->statusSupport()->getStatusCommands().front(), status,
            StatusReply{std::nullopt, statusReply("true", "00110", "ABC99")});
        EXPECT_EQ(status.s, "ABC99");
    }
    // Only the fiscal driver names the status text.
    EXPECT_EQ(log.count("Printer status text: 00110"), 1);
    EXPECT_EQ(log.count("Got a valid response from printer:"), 2);
}

TEST(EpsonFPDriver, SalvagesTheLastResponseOfAMalformedReply) {
    km::test::LogCapture log;
    const std::string text = "<a><response success=\"false\"/>x<response ok=\"1\">in<b/></response></a";
    EXPECT_EQ(EpsonFPDriver::parseResponseDocument(text).toString(), "<response ok=\"1\">in<b/></response>");
    EXPECT_TRUE(log.contains("Malformed response from printer, trying to salvage it: " + text));
    // "<responseData" is not a response element; one never closed is passed over.
    EXPECT_EQ(
        EpsonFPDriver::parseResponseDocument("<x><response a=\"1\"><responseData/><response/>").toString(),
        "<response/>");
    EXPECT_THROW(EpsonFPDriver::parseResponseDocument("<x><responseData/>"), km::XmlError);
}

TEST(EpsonFPDriver, ReadsTheBillNumbers) {
    using Map = std::map<std::string, std::string>;
    const std::string info =
        "<response success=\"true\"><addInfo><fiscalReceiptNumber>12</fiscalReceiptNumber>"
        "<zRepNumber>345</zRepNumber></addInfo>";
    const struct {
        const char* name;
        std::string reply;
        Map numbers;
    } cases[] = {
        {"both numbers", info + "</response>", {{"number", "12"}, {"znumber", "345"}}},
        {"with the electronic copy",
         info + "<dematerializedBillUrl>https://x/y</dematerializedBillUrl></response>",
         {{"number", "12"}, {"znumber", "345"}, {"dematerializedBillUrl", "https://x/y"}}},
        // A missing Z number leaves out both, and ends the reading.
        {"no Z number",
         "<r><fiscalReceiptNumber>12</fiscalReceiptNumber><dematerializedBillUrl>u</dematerializedBillUrl></"
         "r>",
         {}},
        {"only the address",
         "<r><dematerializedBillUrl>u</dematerializedBillUrl></r>",
         {{"dematerializedBillUrl", "u"}}},
        {"salvaged", "junk " + info + "</response> tail", {{"number", "12"}, {"znumber", "345"}}},
        {"not salvaged", "junk " + info + "</response", {}},
        {"unreadable", "busy", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EpsonFPDriver::extractBillNumbers(c.reply), c.numbers);
    }
}

TEST(EpsonFPDriver, ReadsTheAddressOfTheElectronicCopy) {
    // 159 characters, the code "00" at 24 and 25; then two fields of 40 and 101 characters.
    auto data = [](std::string code, std::size_t length = 300) {
        std::string text(24, '1');
        text += code;
        text.resize(159, '9');
        std::string first = "  /scontrino/0012  ";
        first.resize(40, ' ');
        std::string second = " https://rt.example.it ";
        second.resize(101, ' ');
        text += first + second + "tail";
        text.resize(length, ' ');
        return "<response success=\"true\"><addInfo><responseData>" + text +
               "</responseData></addInfo></response>";
    };
    EXPECT_EQ(EpsonFPDriver::extractDematerializedBillUrl(data("00")),
              "https://rt.example.it/scontrino/0012");
    EXPECT_EQ(EpsonFPDriver::extractDematerializedBillUrl(data("00", 310)),
              "https://rt.example.it/scontrino/0012");
    EXPECT_EQ(EpsonFPDriver::extractDematerializedBillUrl(data("01")), std::nullopt);
    EXPECT_EQ(EpsonFPDriver::extractDematerializedBillUrl(data("00", 299)), std::nullopt);
    EXPECT_EQ(EpsonFPDriver::extractDematerializedBillUrl(data("00", 20)), std::nullopt);
    EXPECT_EQ(EpsonFPDriver::extractDematerializedBillUrl("<response/>"), std::nullopt);
    EXPECT_EQ(EpsonFPDriver::extractDematerializedBillUrl("busy"), std::nullopt);
}

TEST(EpsonFPDriver, FramesDocumentsAndListsItsFunctions) {
    const std::vector<std::string> header{
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>",
        "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\">", "<soapenv:Body>",
        ""};
    EXPECT_EQ(EpsonFPDriver::documentHeader(), header);
    EXPECT_EQ(EpsonFPDriver::documentFooter(),
              (std::vector<std::string>{"", "</soapenv:Body>", "</soapenv:Envelope>"}));

    const EpsonFPDriver fiscal(fiscalPrinter("Epson FP"));
    const EpsonFPNonFiscalDriver nonFiscal(fiscalPrinter("Epson FP Non Fiscal"));
    const std::size_t base = km::baseDriverSignatures().size();
    ASSERT_EQ(fiscal.functions.size(), base + 20);
    EXPECT_EQ(fiscal.functions[base].name, "SellItem");
    EXPECT_EQ(fiscal.functions[base + 1].arguments,
              (std::vector<std::string>{"operator", "description", "adjustmentType", "amount",
                                        " justification", " department"}));
    EXPECT_EQ(fiscal.functions.back().signature, "DisplayText(text)");
    ASSERT_EQ(nonFiscal.functions.size(), base + 16);
    EXPECT_EQ(nonFiscal.functions[base].signature, "Print(what)");
    EXPECT_EQ(nonFiscal.functions.back().signature, "DeselectVariantColor()");
}

TEST(EpsonFPDriver, CleansTextForTheFiscalPrinter) {
    const EpsonFPDriver fiscal(fiscalPrinter("Epson FP"));
    const EpsonFPNonFiscalDriver nonFiscal(fiscalPrinter("Epson FP Non Fiscal"));
    for (const km::Driver* driver :
         {static_cast<const km::Driver*>(&fiscal), static_cast<const km::Driver*>(&nonFiscal)}) {
        EXPECT_EQ(driver->sanitizeText("Caffè à/2 Più! l'ultimo, 3*2 - 1.5 ç"),
                  "Caffe a2 Piu l'ultimo, 3*2 - 1.5 ");
    }
}

TEST(EpsonFPNonFiscalDriver, PrintsOneElementPerLine) {
    EpsonFPNonFiscalDriver driver(fiscalPrinter("Epson FP Non Fiscal"));
    QByteArray out;
    auto print = [&](std::string text) { driver.Print(out, {boost::json::value(text)}); };
    print("Tavolo ");
    print("l'8 <à>");
    EXPECT_TRUE(out.isEmpty());
    EXPECT_EQ(driver.lineBuffer(), "Tavolo l'8 a");
    driver.Lf(out, {});
    EXPECT_EQ(out, "<printNormal operator=\"1\" font=\"1\" data=\"Tavolo l&apos;8 a\" />\n");
    EXPECT_TRUE(driver.lineBuffer().empty());

    const struct {
        bool first, second, centre;
        std::string text;
        std::string line;  // empty: nothing printed
    } steps[] = {
        {true, false, false, "Conto", "<printNormal operator=\"1\" font=\"2\" data=\"Conto\" />\n"},
        {false, false, true, "Conto",
         "<printNormal operator=\"1\" font=\"1\" data=\"" + std::string(20, ' ') + "Conto\" />\n"},
        {false, false, true, std::string(46, 'x'),
         "<printNormal operator=\"1\" font=\"1\" data=\"" + std::string(46, 'x') + "\" />\n"},
        {false, false, true, "", "<printNormal operator=\"1\" font=\"1\" data=\"\" />\n"},
        {true, true, false, "Totale", "<printNormal operator=\"1\" font=\"4\" data=\"Totale\" />\n"},
        // After a line in the second style the next empty line is skipped, once.
        {false, true, false, "", ""},
        {false, true, false, "", "<printNormal operator=\"1\" font=\"3\" data=\"\" />\n"},
        {false, false, false, "", ""},
        {false, false, false, "", "<printNormal operator=\"1\" font=\"1\" data=\"\" />\n"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.text + (step.second ? " second" : ""));
        driver.firstStyle = step.first;
        driver.secondStyle = step.second;
        driver.centerMode = step.centre;
        QByteArray line;
        if (!step.text.empty()) print(step.text);
        driver.Lf(line, {});
        EXPECT_EQ(line.toStdString(), step.line);
    }
    EXPECT_FALSE(driver.skipNextEmptyLine());
}
