/*
 * Checks the two Ditron drivers: the text cleaning and status reading they share, and the rows
 * that the non-fiscal one builds. Print and Lf leave the byte buffer they are given empty; the
 * driver gathers text in lineBuffer and turns it into commands in rows when the line ends. Fitting
 * to the paper width comes after cleaning, so the expected rows hold the cleaned text.
 */
#include <gtest/gtest.h>

#include <boost/json/value.hpp>

#include "model/printing/printer_status.h"
#include "model/printing/status_command.h"
#include "spooler/drivers/ditron_it_driver.h"
#include "spooler/drivers/ditron_it_non_fiscal_driver.h"

using km::DitronITDriver;
using km::DitronITNonFiscalDriver;
using km::Printer;
using km::PrinterStatus;
using km::StatusReply;

namespace {

// The flag selects narrow paper, with 32 columns instead of 41.
Printer ditron(std::string type, bool narrow = false) {
    km::StringMap flags;
    if (narrow) flags["print_width_58"] = "1";
    return Printer({.name = "Cassa", .type = std::move(type), .flags = std::move(flags)});
}

// The command rows of one printed line.
std::vector<std::string> printed(DitronITNonFiscalDriver& driver, const std::string& text) {
    QByteArray unused;
    driver.Print(unused, {boost::json::value(text)});
    EXPECT_TRUE(unused.isEmpty());
    // Ends the line without Lf and returns just the rows made from it.
    return driver.flushLine();
}

// Puts the text between apostrophes as it is. The driver's cleaning turns an apostrophe in the
// text into a dot, so it does not clash with these.
std::string row(std::string_view text) {
    std::string command("NOFIS RIGA='");
    command.append(text).push_back('\'');
    return command;
}

}  // namespace

TEST(DitronDrivers, BothCleanTextAlike) {
    // A character that is not allowed becomes one dot, however many bytes it has: the euro sign
    // has three and the pizza four. The grave and acute vowels here are folded, but ü is not; the
    // tab and the hyphen stay.
    const std::pair<const char*, const char*> cases[] = {
        {"Caffè all'amaretto", "Caffe all.amaretto"},
        {"Menù 12,50 €", "Menu 12.50 ."},
        {"perché", "perche"},
        {"ü", "."},
        {"ÀÈÉÌÒÙ àèéìòù", "AEEIOU aeeiou"},
        {"a-b\tc*d", "a-b\tc.d"},
        {"🍕", "."},
        {"", ""},
    };
    DitronITDriver fiscal(ditron("Ditron IT"));
    DitronITNonFiscalDriver nonFiscal(ditron("Ditron IT Non Fiscal ( REST )"));
    for (const auto& [text, clean] : cases) {
        EXPECT_EQ(fiscal.sanitizeText(text), clean) << text;
        EXPECT_EQ(nonFiscal.sanitizeText(text), clean) << text;
    }
}

TEST(DitronDrivers, TheStatusIsTheSerialAndOnline) {
    DitronITDriver fiscal(ditron("Ditron IT"));
    DitronITNonFiscalDriver nonFiscal(ditron("Ditron IT Non Fiscal ( REST )"));
    // The drivers are of different types, so both are cast to the shared interface to stand in one
    // list.
    for (km::HasPrinterStatus* driver :
         {static_cast<km::HasPrinterStatus*>(&fiscal), static_cast<km::HasPrinterStatus*>(&nonFiscal)}) {
        const auto commands = driver->getStatusCommands();
        ASSERT_EQ(commands.size(), 1u);
        EXPECT_EQ(commands[0].command, "INFO CODICE=1");
        EXPECT_EQ(commands[0].referenceId, 64);
        EXPECT_EQ(commands[0].expectedBytes, 1);

        PrinterStatus status = PrinterStatus::create();
        // Two codes are set beforehand to show that the update replaces the list and does not add
        // to it.
        status.addCode(0);
        status.addCode(2);
        // The serial comes from the text of the reply, not from its bytes, which hold only "x".
        PrinterStatus& same = driver->updateStatus(commands[0], status,
                                                   StatusReply{QByteArray("x"), std::string("99MEY012345")});
        EXPECT_EQ(&same, &status);
        EXPECT_EQ(status.f, std::vector<std::int64_t>{1});
        EXPECT_EQ(status.s, "99MEY012345");

        // Another reference leaves the serial; the codes still become {1}.
        status.f = {0, 2};
        driver->updateStatus({"INFO CODICE=10", 1, 1}, status, StatusReply{std::nullopt, std::string("x")});
        EXPECT_EQ(status.s, "99MEY012345");
        EXPECT_EQ(status.f, std::vector<std::int64_t>{1});
    }
    EXPECT_EQ(nonFiscal.functions.size(), 36u + 16u);
    // Index 36 is the first function after the 36 that make up the whole list of the fiscal
    // driver.
    EXPECT_EQ(nonFiscal.functions[36].signature, "Print(what)");
    EXPECT_EQ(nonFiscal.functions.back().signature, "DeselectVariantColor()");
    EXPECT_EQ(fiscal.functions.size(), 36u);
}

TEST(DitronDrivers, PrintedLinesBecomeNonFiscalRows) {
    struct Case {
        const char* name;
        std::string text;
        bool narrow;
        std::vector<std::string> rows;
    };
    const std::string longWord(50, 'x');
    // "Coperto", 30 blanks and "2.00" make 41 characters; at 32 columns nine blanks are taken out,
    // so the price ends at the margin. A word with no blank to break at is cut, and its rest is
    // not printed; a blank at the very start does not count as a break. In the long dish the first
    // row ends after "di " at exactly 41, and the second holds only the last word, with 36 blanks
    // before its five characters.
    const Case cases[] = {
        {"fits", "Tavolo 12", false, {row("Tavolo 12")}},
        {"empty line", "", false, {row(" ")}},
        {"trailing blanks", "Coperti 2   ", false, {row("Coperti 2")}},
        {"the total word", "Totale documento 10.00", false, {row("TOT.   documento 10.00")}},
        {"the total word in any case", "subtotale", false, {row("subTOT.")}},
        {"the last word at the margin",
         "Coperto" + std::string(30, ' ') + "2.00",
         true,
         {row("Coperto" + std::string(21, ' ') + "2.00")}},
        {"no blank at 41", longWord, false, {row(longWord.substr(0, 41))}},
        {"no blank at 32", longWord, true, {row(longWord.substr(0, 32))}},
        {"blank first", " " + longWord, false, {row(" " + longWord.substr(0, 40))}},
        {"two rows",
         "Grigliata mista di pesce con contorno di verdure 25.00",
         false,
         {row("Grigliata mista di pesce con contorno di "), row(std::string(36, ' ').append("25.00"))}},
        {"cleaned before it is fitted", "Caffè 1,20", false, {row("Caffe 1.20")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new driver for each case, since rows keeps what earlier lines have added.
        DitronITNonFiscalDriver driver(ditron("Ditron IT Non Fiscal ( REST )", c.narrow));
        EXPECT_EQ(driver.lineWidth(), c.narrow ? 32 : 41);
        EXPECT_EQ(printed(driver, c.text), c.rows);
        EXPECT_EQ(driver.rows, c.rows);
        EXPECT_TRUE(driver.lineBuffer.empty());
    }
}

TEST(DitronDrivers, LinesAreBuiltByPrintAndEndedByLf) {
    DitronITNonFiscalDriver driver(ditron("Ditron IT Non Fiscal ( REST )"));
    QByteArray unused;
    // The text and the number join into one row because nothing is written until Lf.
    driver.Print(unused, {boost::json::value("Pizza ")});
    driver.Print(unused, {boost::json::value(2)});
    driver.Lf(unused, {});
    // Six letters on 41 columns leave 35, and half of that rounds down to 17 blanks in front. The
    // mode stays on, yet the empty line after it is a row of a single blank.
    driver.setCenterMode(true);
    driver.Print(unused, {boost::json::value("Grazie")});
    driver.Lf(unused, {});
    driver.Lf(unused, {});
    EXPECT_TRUE(unused.isEmpty());
    EXPECT_EQ(driver.rows, (std::vector<std::string>{row("Pizza 2"),
                                                     row(std::string(17, ' ').append("Grazie")), row(" ")}));
    // A text wider than the line comes back unchanged; centring does not cut it.
    EXPECT_EQ(DitronITNonFiscalDriver::centerText(std::string(45, 'a'), 41), std::string(45, 'a'));
}
