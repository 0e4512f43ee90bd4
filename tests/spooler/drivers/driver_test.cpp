#include "spooler/drivers/driver.h"

#include <gtest/gtest.h>

#include <typeinfo>

#include <boost/json/value.hpp>

#include "model/printing/printer_status.h"
#include "model/printing/status_command.h"
#include "spooler/drivers/custom_fp_driver.h"
#include "spooler/drivers/custom_fp_non_fiscal_driver.h"
#include "spooler/drivers/dado_fp_driver.h"
#include "spooler/drivers/ditron_it_driver.h"
#include "spooler/drivers/ditron_it_non_fiscal_driver.h"
#include "spooler/drivers/epson_esc_pos_driver.h"
#include "spooler/drivers/epson_fp_driver.h"
#include "spooler/drivers/epson_fp_non_fiscal_driver.h"
#include "spooler/drivers/generic_dual_driver.h"
#include "spooler/drivers/imin_onboard_driver.h"
#include "spooler/drivers/rch_print_rt_driver.h"
#include "spooler/drivers/rch_print_rt_non_fiscal_driver.h"
#include "spooler/drivers/sunmi_onboard_driver.h"
#include "spooler/drivers/text_rules.h"
#include "spooler/platform/xml_document.h"
#include "support/log_capture.h"

using km::Driver;
using km::DriverFunction;
using km::EpsonEscPosDriver;
using km::GenericDualDriver;
using km::Printer;
using km::PrinterStatus;
using km::StatusReply;

namespace {

Printer printerOfType(std::string type, km::StringMap flags = {}) {
    return Printer({.name = "Cucina", .type = std::move(type), .flags = std::move(flags)});
}

std::vector<std::int64_t> codes(std::initializer_list<std::int64_t> list) {
    return list;
}

}  // namespace

TEST(DriverSelection, TheTypeChoosesTheDriverExactly) {
    struct Case {
        const char* type;
        const char* driver;  // the driver's class, "none" without one
        bool readsStatus;
    };
    const Case cases[] = {
        {"Generic ESC/POS", typeid(EpsonEscPosDriver).name(), true},
        {"SunMi Onboard", typeid(km::SunMiOnboardDriver).name(), true},
        {"Email", typeid(GenericDualDriver).name(), false},
        {"Telegram", typeid(GenericDualDriver).name(), false},
        {"Epson FP", typeid(km::EpsonFPDriver).name(), true},
        {"Epson FP Non Fiscal", typeid(km::EpsonFPNonFiscalDriver).name(), true},
        // The iMin printer cannot be asked for its status.
        {"iMin Onboard", typeid(km::IMinOnboardDriver).name(), false},
        {"Ditron IT", typeid(km::DitronITDriver).name(), true},
        {"Ditron IT Non Fiscal ( REST )", typeid(km::DitronITNonFiscalDriver).name(), true},
        {"Custom FP", typeid(km::CustomFPDriver).name(), true},
        {"Custom FP Non Fiscal", typeid(km::CustomFPNonFiscalDriver).name(), true},
        {"RCH Print! RT", typeid(km::RCHPrintRTDriver).name(), true},
        {"RCH Print! RT Non Fiscal", typeid(km::RCHPrintRTNonFiscalDriver).name(), true},
        {"Axon Dado/Hydra", typeid(km::DadoFPDriver).name(), true},
        {"generic esc/pos", "none", false},
        {"Generic ESC/POS ", "none", false},
        {"Kitchen Monitor", "none", false},
        {"", "none", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const auto driver = km::driverOf(printerOfType(c.type));
        if (!driver) {
            EXPECT_STREQ(c.driver, "none");
            continue;
        }
        EXPECT_STREQ(typeid(*driver).name(), c.driver);
        EXPECT_EQ(driver->statusSupport() != nullptr, c.readsStatus);
        EXPECT_EQ(driver->printer.type, c.type);
    }
    // Each call makes a new driver.
    const Printer escPos = printerOfType("Generic ESC/POS");
    EXPECT_NE(km::driverOf(escPos), km::driverOf(escPos));
}

TEST(Driver, PrintsInThePrintersCodec) {
    struct Case {
        const char* utf8Flag;
        std::string text;
        QByteArray bytes;
        bool readsBack = true;
    };
    const Case cases[] = {
        {"1", "è", "\xc3\xa8"},
        {"0", "è", "\xe8"},
        {"0", "Caffè 2€ “ok”", "Caff\xe8 2\x80 \x93ok\x94"},
        // A character the code page lacks.
        {"0", "寿司", "??", false},
        {"1", "寿司", "\xe5\xaf\xbf\xe5\x8f\xb8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EpsonEscPosDriver driver(printerOfType("Generic ESC/POS", {{"encoding_utf8", c.utf8Flag}}));
        QByteArray builder;
        driver.Print(builder, {boost::json::value(c.text)});
        driver.Lf(builder, {});
        EXPECT_EQ(builder, c.bytes + "\n");
        if (c.readsBack) {
            EXPECT_EQ(driver.codec.decode(c.bytes), c.text);
        }
    }
    // A printer without the flag set.
    EXPECT_EQ(Driver(printerOfType("x")).codec.kind(), km::TextCodec::Kind::Windows1252);
}

TEST(Driver, FunctionSignaturesSplitIntoNameAndArguments) {
    const DriverFunction variant("FormatVariantQty(object, parentQty)");
    EXPECT_EQ(variant.name, "FormatVariantQty");
    EXPECT_EQ(variant.arguments, (std::vector<std::string>{"object", " parentQty"}));
    const DriverFunction lf("Lf()");
    EXPECT_EQ(lf.name, "Lf");
    EXPECT_TRUE(lf.arguments.empty());

    const Driver base(printerOfType("x"));
    ASSERT_EQ(base.functions.size(), 36u);
    EXPECT_EQ(base.functions.front().signature, "formatPrice(price)");
    EXPECT_EQ(base.functions[3].arguments.size(), 11u);
    EXPECT_EQ(base.functions.back().signature, "PaddedCurrencyFormat(price,padding)");

    const EpsonEscPosDriver escPos(printerOfType("Generic ESC/POS"));
    ASSERT_EQ(escPos.functions.size(), 36u + 14u);
    EXPECT_EQ(escPos.functions[36].signature, "Bold(onoff)");
    EXPECT_EQ(escPos.functions.back().signature, "DeselectVariantColor()");

    const GenericDualDriver dual(printerOfType("Email"));
    ASSERT_EQ(dual.functions.size(), 36u + 16u);
    EXPECT_EQ(dual.functions[36].signature, "Print(what)");
    EXPECT_EQ(dual.functions.back().signature, "PrintBarcode(text)");
}

TEST(EscPosDriver, AsksThreeRealTimeStatuses) {
    const EpsonEscPosDriver driver(printerOfType("Generic ESC/POS"));
    const auto commands = driver.getStatusCommands();
    ASSERT_EQ(commands.size(), 3u);
    const std::pair<std::string, std::int64_t> expected[] = {{std::string("\x10\x04\x01", 3), 1},
                                                             {std::string("\x10\x04\x02", 3), 2},
                                                             {std::string("\x10\x04\x04", 3), 4}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(commands[i].command, expected[i].first);
        EXPECT_EQ(commands[i].referenceId, expected[i].second);
        EXPECT_EQ(commands[i].expectedBytes, 1);
    }
}

TEST(EscPosDriver, ReadsEachReplyByte) {
    struct Case {
        std::int64_t reference;
        QByteArray reply;
        std::vector<std::int64_t> before;
        std::vector<std::int64_t> after;
    };
    const Case cases[] = {
        {1, "\x12", {0}, {1}},
        {1, "\x1a", {0}, {2}},
        {1, "\x12", {0, 2}, {1}},
        {1, "\x1a", {1}, {2}},
        {2, "\x20", {0, 1}, {1, 4}},
        {2, QByteArray(1, '\0'), {1, 4}, {1}},
        {4, "\x0c", {1}, {1, 5}},
        {4, "\x04", {1}, {1, 5}},
        {4, "\x60", {1}, {1, 3}},
        {4, "\x20", {1, 5, 3}, {1, 3}},
        {4, QByteArray(1, '\0'), {1, 5, 3}, {1}},
        // Only the first byte counts.
        {1, "\x12\x1a", {0}, {1}},
        // A reference the driver does not read keeps the status undetermined.
        {3, "\x12", {0, 1}, {1, 0}},
        {64, "\x12", {0}, {0}},
        // No reply changes nothing, code 0 included.
        {1, "", {0}, {0}},
    };
    EpsonEscPosDriver driver(printerOfType("Generic ESC/POS"));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.reference) + " " + c.reply.toHex().toStdString());
        PrinterStatus status = PrinterStatus::create();
        status.f = c.before;
        PrinterStatus& updated = driver.updateStatus({"", c.reference, 1}, status, StatusReply{c.reply, {}});
        EXPECT_EQ(&updated, &status);
        EXPECT_EQ(status.f, c.after);
    }
    PrinterStatus unchanged = PrinterStatus::create();
    unchanged.addCode(0);
    driver.updateStatus({"", 1, 1}, unchanged, StatusReply{});
    EXPECT_EQ(unchanged.f, codes({0}));
}

TEST(EscPosDriver, TheThreeRepliesTogetherGiveThePrintersState) {
    struct Case {
        QByteArray replies[3];
        std::vector<std::int64_t> codes;
        bool online;
    };
    const Case cases[] = {
        {{"\x12", QByteArray(1, '\0'), QByteArray(1, '\0')}, {1}, true},
        {{"\x12", QByteArray(1, '\0'), "\x0c"}, {1, 5}, true},
        {{"\x1a", "\x20", "\x60"}, {2, 4, 3}, false},
        {{"\x1a", "\x20", "\x6c"}, {2, 4, 5, 3}, false},
    };
    km::SunMiOnboardDriver driver(printerOfType("SunMi Onboard"));
    for (const Case& c : cases) {
        PrinterStatus status = PrinterStatus::create();
        status.addCode(0);
        const auto commands = driver.getStatusCommands();
        for (std::size_t i = 0; i < commands.size(); ++i)
            driver.updateStatus(commands[i], status, StatusReply{c.replies[i], {}});
        EXPECT_EQ(status.f, c.codes);
        EXPECT_EQ(status.isOnline(), c.online);
    }
}

TEST(TextRules, AccentsFoldAndTheDefaultPatternRemovesTheRest) {
    EXPECT_EQ(km::TextRules::foldAccents("Città Più"), "Citta Piu");
    EXPECT_EQ(km::TextRules::foldAccents("àèéìòù ÀÈÉÌÒÙ"), "aeeiou AEEIOU");
    EXPECT_EQ(km::TextRules::foldAccents("ç ñ õ"), "ç ñ õ");
    EXPECT_EQ(km::TextRules::removeDefaultPattern(km::TextRules::foldAccents("Perché ç'è, 2*3 - 1.5!")),
              "Perche 'e, 2*3 - 1.5");
    EXPECT_EQ(km::TextRules::removeDefaultPattern("a\tb\nc\xc2\xa0"
                                                  "d€😀#"),
              "a\tb\nc\xc2\xa0"
              "d");
}

TEST(GenericDualDriver, BuildsEveryLineAsHtmlAndText) {
    GenericDualDriver driver(printerOfType("Email"));
    QByteArray unused;
    const auto print = [&](const std::string& text) { driver.Print(unused, {boost::json::value(text)}); };

    driver.variantColor = true;
    print("a<b");
    driver.variantColor = false;
    print(" & 'c' \"d\">");
    driver.Lf(unused, {});
    // Two empty lines in a row, while the vanish mark is off.
    driver.Lf(unused, {});
    driver.Lf(unused, {});
    // The mark swallows one empty line, and is off again after it.
    driver.vanishNextEmptyLine = true;
    driver.Lf(unused, {});
    driver.Lf(unused, {});
    // A line that is not empty takes the mark away too.
    driver.vanishNextEmptyLine = true;
    print("x");
    driver.Lf(unused, {});
    driver.Lf(unused, {});
    // Styles wrap the line, bold innermost.
    driver.bold = driver.underline = driver.reverse = driver.bigFont = true;
    print("Totale");
    driver.Lf(unused, {});
    driver.bold = driver.underline = driver.reverse = driver.bigFont = false;
    // Centre mode pads a short line by half of what it lacks to 46 characters.
    driver.centerMode = true;
    print("Tavolo 12!");
    driver.Lf(unused, {});
    print("Città");
    driver.Lf(unused, {});
    print(std::string(46, '-'));
    driver.Lf(unused, {});

    EXPECT_EQ(
        driver.html(),
        "<div class=\"line\"><span class=\"variant\">a&lt;b</span> &amp; &apos;c&apos; "
        "&quot;d&quot;&gt;</div>"
        "<br/><br/><br/>"
        "<div class=\"line\">x</div><br/>"
        "<div class=\"line\"><span class=\"big\"><span class=\"rev\"><u><b>Totale</b></u></span></span></div>"
        "<div class=\"line\">" +
            std::string(18, ' ') +
            "Tavolo 12!</div>"
            "<div class=\"line\">" +
            std::string(20, ' ') +
            "Città</div>"
            "<div class=\"line\">" +
            std::string(46, '-') + "</div>");
    EXPECT_EQ(driver.text(), "a<b & 'c' \"d\">\n\n\n\nx\n\nTotale\n" + std::string(18, ' ') + "Tavolo 12!\n" +
                                 std::string(20, ' ') + "Città\n" + std::string(46, '-') + "\n");
    EXPECT_TRUE(unused.isEmpty());
}

// What a printer answers reaches the log as an excerpt with its size, however long the answer.
TEST(DriverLogging, AnAnswerReachesTheLogAsAnExcerptWithItsSize) {
    const std::string made(100'000, 'r');
    struct Case {
        const char* name;
        std::function<void()> read;
        std::string shown;  // the start of the line's text, up to the excerpt's size note
    };
    PrinterStatus status = PrinterStatus::create();
    const auto answer = [&](Driver& driver, std::size_t command, std::string text) {
        driver.statusSupport()->updateStatus(driver.statusSupport()->getStatusCommands().at(command), status,
                                             StatusReply{std::nullopt, std::move(text)});
    };
    const auto excerpt = [](const std::string& start, std::size_t size) {
        return start + std::string(80 - start.size(), 'r') + " … (" + std::to_string(size) + " byte)";
    };
    const Case cases[] = {
        {"Dado",
         [&] {
             km::DadoFPDriver driver(printerOfType("Axon Dado/Hydra"));
             answer(driver, 0, "0/1/2/" + made);
         },
         "DadoFPDriver - Got a valid response from printer:" + excerpt("0/1/2/", 100'006)},
        {"Epson FP, malformed", [&] { km::EpsonFPDriver::parseResponseDocument("<a>" + made); },
         "Malformed response from printer, trying to salvage it: " + excerpt("<a>", 100'003)},
        {"RCH",
         [&] {
             km::RCHPrintRTDriver driver(printerOfType("RCH Print! RT"));
             answer(driver, 1, "<Service><Request><x>" + made + "</x></Request></Service>");
         },
         "Got a valid response from printer:" + excerpt("(<Request><x>", 100'028)},
        {"Custom",
         [&] {
             km::CustomFPDriver driver(printerOfType("Custom FP"));
             answer(driver, 0,
                    R"(<response success="true" status="0"><addInfo><x>)" + made +
                        "</x><fpStatus>00000</fpStatus></addInfo></response>");
         },
         "Got a valid response from printer:" +
             excerpt(R"((<response success="true" status="0"><addInfo><x>)", 100'101)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = km::test::logOf([&] {
            try {
                c.read();
            } catch (const std::exception&) {
                // What the driver makes of the answer is its own tests' business.
            }
        });
        EXPECT_NE(text.find(c.shown), std::string::npos) << text.substr(0, 300);
        EXPECT_LT(text.size(), 2000u);
    }
}
