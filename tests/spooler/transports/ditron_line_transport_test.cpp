/*
 * Drives the line-based printer transport over real TCP connections to an emulator, from the line
 * framer up to whole deliveries. A delivery turns the rows of a JSON payload into commands ended
 * by CR LF and waits for one reply line per command. A batch with a sale is preceded by a void and
 * followed by questions for the serial and bill numbers. Replies carry no mark of their command,
 * so much here checks that the transport stops once replies and commands may be out of step. The
 * tests compare the exact lines received, the result, the recorded fiscal outcome and the release
 * of the lock.
 */
#include "spooler/transports/ditron_steaming_wec.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <boost/json/value.hpp>

#include "foundation/json.h"
#include "model/printing/printer_status.h"
#include "spooler/drivers/ditron_it_driver.h"
#include "spooler/drivers/generic_dual_driver.h"
#include "spooler/platform/tcp_link.h"
#include "spooler/spooler_test_support.h"
#include "spooler/transports/ditron_connection.h"
#include "spooler/transports/ditron_test_support.h"
#include "support/log_capture.h"
#include "support/printers/event_loop.h"
#include "support/printers/tcp_emulator.h"

using km::DitronSteamingWEC;
using km::LineFramer;
using km::test::DitronLineEmulator;
using km::test::resultOf;
using namespace std::chrono_literals;

namespace {

// The lines a printer receives for these commands.
std::vector<QByteArray> lines(const std::vector<std::string>& commands) {
    std::vector<QByteArray> out;
    for (const auto& c : commands) out.push_back(QByteArray::fromStdString(c + "\r\n"));
    return out;
}

km::Printer lineCassa(bool creditCopy) {
    return km::test::ditronPrinter("Ditron IT", creditCopy);
}

class DitronLineTest : public ::testing::Test {
  protected:
    // Call it after the printer has started, because the port is read here. The short waits keep
    // the cases with missing replies quick; tests that need another reply wait overwrite it
    // afterwards.
    std::shared_ptr<DitronSteamingWEC> transportTo(const km::test::TcpEmulator& printer) {
        auto t = DitronSteamingWEC::createDitronStreamingWECTransport("127.0.0.1", printer.port());
        t->timing.connect = 500ms;
        t->timing.beforeCommand = 1ms;
        // A wait that a loaded machine meets: the printer emulator answers on the test's thread.
        t->timing.reply = 600ms;
        t->retryPause = 5ms;
        return t;
    }
    // Gives just the printed or not printed result. Deliveries made this way start a sale with the
    // void, while those through deliverRecorded first ask INFO CODICE=10 for the printer's last
    // document, so their expected lines begin with one more command.
    bool deliver(DitronSteamingWEC& transport, const std::vector<std::string>& rows,
                 bool creditCopy = false) {
        auto delivering =
            transport.deliver(km::test::jobWith(km::test::ditronPayload(rows), lineCassa(creditCopy)));
        return resultOf(delivering);
    }

    km::test::LogCapture log;
};

// The CHIUS row closes the sale. Whether it was sent, and how it was answered, decides the fiscal
// outcome in the tests below.
const std::vector<std::string> kDitronSale{"VEND REP=1 PRE=2.50 DES='Caffe'",
                                           "VEND REP=2 PRE=5.00 DES='Pizza'", "CHIUS TEND=1"};
const std::vector<std::string> kVoid{"INP TERM=TSTVOID", "INP TERM=TSCONF"};
// The order matters to the comparisons: the serial number is asked first, then the bill number.
const std::vector<std::string> kIdentifiers{"INFO CODICE=1", "INFO CODICE=10"};

// The left side is taken by value, so constants such as kVoid stay unchanged. A chain must begin
// with a vector, which is why single commands are wrapped in one.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

TEST(DitronLineFramer, CutsLinesAtLineFeeds) {
    // Returned lines keep their line ending, and an unfinished rest waits for the next chunk:
    // "99MEY" gives nothing, then "0123\r\nA" completes 99MEY0123 and leaves "A" to be ended by
    // the next line feed.
    LineFramer framer;
    EXPECT_EQ(framer.addBytes("OK\r\nERRORE 12\n"), (std::vector<std::string>{"OK\r\n", "ERRORE 12\n"}));
    EXPECT_TRUE(framer.addBytes("99MEY").empty());
    EXPECT_EQ(framer.addBytes("0123\r\nA"), std::vector<std::string>{"99MEY0123\r\n"});
    EXPECT_EQ(framer.addBytes("\n"), std::vector<std::string>{"A\n"});
    // Bytes that are not UTF-8 still make a line.
    EXPECT_EQ(framer.addBytes("x\xff\n"), std::vector<std::string>{"x\xEF\xBF\xBD\n"});

    // An error is recognised at the start of the reply, so "OK ERROR" is none. Of the error codes
    // tried here, 471/125 and 4/224 ask for a daily closure and 12 does not.
    const km::DitronReply reply{"ERRORE 471/125\r\n"};
    EXPECT_EQ(reply.trimmed(), "ERRORE 471/125");
    EXPECT_TRUE(reply.isError());
    EXPECT_TRUE(reply.requiresDailyClosure());
    EXPECT_TRUE(km::DitronReply{"ERRORE 4/224"}.requiresDailyClosure());
    EXPECT_FALSE(km::DitronReply{"ERRORE 12"}.requiresDailyClosure());
    EXPECT_FALSE(km::DitronReply{"OK ERROR"}.isError());
}

// Replies form a queue that can run ahead of the commands. The greeting is taken by A, R1 by B, R2
// by the silent C and R3 by D. The OK that D caused is left over and goes to the next C; the C
// after that finds the queue empty and times out.
TEST_F(DitronLineTest, EachCommandTakesTheOldestLineNotTakenYet) {
    DitronLineEmulator printer;
    printer.greeting = "HELLO\r\n";
    printer.reply("A", {"R1\r\n"});
    printer.reply("B", {"R2\r\nR3\r\n"});  // two lines in one chunk
    printer.reply("C", {""});              // no answer
    printer.splitRepliesAfter = 1;         // every reply in two chunks
    ASSERT_TRUE(printer.start());

    km::DitronTiming timing;
    timing.beforeCommand = 1ms;
    timing.reply = 300ms;
    km::DitronConnection connection("127.0.0.1", printer.port(), timing);
    // Connecting does not consume the greeting, which is still there for the first command.
    auto connecting = connection.connect();
    resultOf(connecting);
    std::vector<std::string> replies;
    for (const char* command : {"A", "B", "C", "D"}) {
        auto sending = connection.sendCommand(command);
        replies.push_back(resultOf(sending).text);
    }
    // The greeting answers the first command; the second line of a chunk the next one.
    EXPECT_EQ(replies, (std::vector<std::string>{"HELLO\r\n", "R1\r\n", "R2\r\n", "R3\r\n"}));
    // The answer to the last command is still to be taken: the next one gets it.
    auto late = connection.sendCommand("C");
    EXPECT_EQ(resultOf(late).text, "OK\r\n");
    // A timeout comes back as a reply text beginning with ERROR, not as an exception, so callers
    // can treat it like a refusal by the printer. A closed connection is reported in the same way.
    auto silent = connection.sendCommand("C");
    const std::string timedOut = resultOf(silent).text;
    EXPECT_TRUE(timedOut.starts_with("ERROR Timeout on printer reply")) << timedOut;
    auto closing = connection.flushAndClose();
    resultOf(closing);
    auto afterwards = connection.sendCommand("A");
    EXPECT_EQ(resultOf(afterwards).text, "ERROR no connection");
    // The A sent after closing is missing here: it was answered locally and did not reach the
    // printer.
    EXPECT_EQ(printer.lines(),
              (std::vector<QByteArray>{"A\r\n", "B\r\n", "C\r\n", "D\r\n", "C\r\n", "C\r\n"}));
}

TEST_F(DitronLineTest, BatchesAndTheirCommands) {
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        // Each pair holds the beginning of a command and the replies for it. A command without an
        // entry gets the emulator's OK.
        std::vector<std::pair<QByteArray, std::vector<QByteArray>>> replies;
        bool creditCopy;
        std::vector<std::string> sent;
        bool delivered;
        km::StringMap bill;
    };
    // INFO CODICE=1 is also the beginning of INFO CODICE=10, so the longer prefix stands first and
    // keeps its own reply.
    const std::vector<std::pair<QByteArray, std::vector<QByteArray>>> identifiers{
        {"INFO CODICE=10", {"00420017\r\n"}}, {"INFO CODICE=1", {"99MEY012345\r\n"}}};
    // The eight characters 00420017 are cut in half: 0042 is the znumber and 0017 the number. The
    // line ending is removed from the serial number.
    const km::StringMap bill{{"serialNumber", "99MEY012345"}, {"number", "0017"}, {"znumber", "0042"}};
    // TEND=13 and the TEND=21 below both bring the copy command when the flag is set. TEND=1 in
    // kDitronSale does not.
    const std::vector<std::string> credit{"VEND REP=1 PRE=10.00", "CHIUS TEND=13"};
    const std::vector<std::string> creditLike{"VEND REP=1 PRE=10.00", "CHIUS TEND=21"};
    const std::vector<std::string> closure{"AZZGIO TIPO=1", "NOFIS RIGA='x'", "NOFIS RIGA='y'"};
    // An error reply stops the batch, so the rows after it are missing from the sent lines, and so
    // are the identifier questions. Two failures of the bill number differ: an ERRORE reply is
    // asked again up to three attempts, while 042, a proper reply of three characters, fails at
    // once. After an accepted AZZGIO a refused row still ends the batch, but the delivery counts
    // as done, since repeating the job would repeat the closure.
    const Case cases[] = {
        {"no sale: the rows alone",
         {"NOFIS RIGA='Tavolo 4'", "NOFIS RIGA=' '"},
         {},
         true,
         {"NOFIS RIGA='Tavolo 4'", "NOFIS RIGA=' '"},
         true,
         {}},
        {"a sale: void first, identifiers after", kDitronSale, identifiers, true,
         kVoid + kDitronSale + kIdentifiers, true, bill},
        {"an error on the third row stops the sale",
         kDitronSale + std::vector<std::string>{"NOFIS RIGA='z'"},
         {{"CHIUS", {"ERRORE 12\r\n"}}},
         true,
         kVoid + kDitronSale,
         false,
         {}},
        {"on credit with the flag: the copy", credit, identifiers, true,
         kVoid + credit + kIdentifiers + std::vector<std::string>{"INP TERM=TSCOPIASCO"}, true, bill},
        {"a row beginning like a credit close", creditLike, identifiers, true,
         kVoid + creditLike + kIdentifiers + std::vector<std::string>{"INP TERM=TSCOPIASCO"}, true, bill},
        {"on credit without the flag", credit, identifiers, false, kVoid + credit + kIdentifiers, true, bill},
        {"cash with the flag", kDitronSale, identifiers, true, kVoid + kDitronSale + kIdentifiers, true,
         bill},
        {"four characters get 0000",
         kDitronSale,
         {{"INFO CODICE=10", {"0042  \r\n"}}, {"INFO CODICE=1", {"S1\n"}}},
         false,
         kVoid + kDitronSale + kIdentifiers,
         true,
         km::StringMap{{"serialNumber", "S1"}, {"number", "0000"}, {"znumber", "0042"}}},
        {"a bill number too short",
         kDitronSale,
         {{"INFO CODICE=10", {"042\r\n"}}},
         false,
         kVoid + kDitronSale + kIdentifiers,
         false,
         {}},
        {"identifiers never read: three attempts",
         kDitronSale,
         {{"INFO CODICE=10", {"ERRORE 3\r\n"}}},
         false,
         kVoid + kDitronSale + kIdentifiers + kIdentifiers + kIdentifiers,
         false,
         {}},
        {"an error after the daily closure is forgiven",
         closure,
         {{"NOFIS", {"ERRORE 9\r\n"}}},
         false,
         {"AZZGIO TIPO=1", "NOFIS RIGA='x'"},
         true,
         {}},
        {"the daily closure refused",
         closure,
         {{"AZZGIO", {"ERRORE 471/125\r\n"}}},
         false,
         {"AZZGIO TIPO=1"},
         false,
         {}},
        {"an error before the daily closure",
         {"NOFIS RIGA='x'", "AZZGIO TIPO=1"},
         {{"NOFIS", {"ERRORE 9\r\n"}}},
         false,
         {"NOFIS RIGA='x'"},
         false,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new printer and transport for each case: scripted replies, received lines and a
        // remembered serial number do not pass from one case to the next.
        DitronLineEmulator printer;
        for (const auto& [prefix, replies] : c.replies) printer.reply(prefix, replies);
        ASSERT_TRUE(printer.start());
        auto transport = transportTo(printer);
        EXPECT_EQ(deliver(*transport, c.rows, c.creditCopy), c.delivered);
        EXPECT_EQ(printer.lines(), lines(c.sent));
        // The bill is filled when both identifiers were read; failed deliveries and batches
        // without a sale leave it empty.
        EXPECT_EQ(transport->billResult, c.bill);
        // The three attempts at the identifiers share the connection of the batch.
        EXPECT_EQ(printer.connections().size(), 1u);
        // The lock has to be free after failures too, or the next job for this printer would find
        // it taken.
        EXPECT_FALSE(transport->lock().isLocked());
    }
    EXPECT_TRUE(log.contains("[Ditron] sendAllCommands: clearing sendError (canSkipError)"));
    EXPECT_TRUE(log.contains("[Ditron] readBillIdentifiers: 4-char number \"0042\" -> padding with 0000"));
    EXPECT_TRUE(log.contains("dailyClosureRequired=true"));
    EXPECT_TRUE(log.contains("[Ditron]   row 2/2: \"NOFIS RIGA=' '\""));
}

TEST_F(DitronLineTest, TheSerialNumberIsAskedOnceAndAgainAfterAnError) {
    DitronLineEmulator printer;
    // Successive replies to the same command. The first delivery uses 00010001; the second gets
    // ERROR, asks again and gets 00010003.
    printer.reply("INFO CODICE=10", {"00010001\r\n", "ERROR\r\n", "00010003\r\n"});
    printer.reply("INFO CODICE=1", {"S1\r\n", "S2\r\n"});
    ASSERT_TRUE(printer.start());
    // Both deliveries use this one transport, because the serial number is remembered in it.
    auto transport = transportTo(printer);
    ASSERT_TRUE(deliver(*transport, {"VEND REP=1"}));
    // The raw line is kept, with its line ending. The trimmed form appears in billResult.
    EXPECT_EQ(transport->serialNumber, "S1\r\n");
    ASSERT_TRUE(deliver(*transport, {"VEND REP=1"}));
    // Known: only the bill number; after its error reply the serial is asked again.
    EXPECT_EQ(printer.lines(), lines(kVoid + std::vector<std::string>{"VEND REP=1"} + kIdentifiers + kVoid +
                                     std::vector<std::string>{"VEND REP=1", "INFO CODICE=10", "INFO CODICE=1",
                                                              "INFO CODICE=10"}));
    EXPECT_EQ(*(transport->billResult.get("serialNumber")), "S2");
    EXPECT_EQ(*(transport->billResult.get("number")), "0003");
}

TEST_F(DitronLineTest, AConnectionClosedMidBatchFailsTheRestAtOnce) {
    for (const bool answered : {true, false}) {
        SCOPED_TRACE(answered ? "the printer answers, then closes"
                              : "the printer closes instead of answering");
        DitronLineEmulator printer;
        // The printer goes after the second sale row (its last document is read first).
        const std::string before = "INFO CODICE=10\r\nINP TERM=TSTVOID\r\nINP TERM=TSCONF\r\n" +
                                   kDitronSale[0] + "\r\n" + kDitronSale[1] + "\r\n";
        // Counts the bytes of the five lines above, line endings included, so the connection
        // closes right after the second sale row and before CHIUS.
        printer.closeAfterBytes = before.size();
        printer.reply("INFO CODICE=10", {"00420016\r\n"});
        // An empty reply stands for silence, so the close is the first thing the transport notices
        // after this row.
        if (!answered) printer.reply("VEND REP=2", {""});
        ASSERT_TRUE(printer.start());
        auto transport = transportTo(printer);
        transport->timing.reply = 60s;  // a wait for a reply that will not come would show
        QElapsedTimer clock;
        clock.start();
        const auto delivery = km::test::deliverRecorded(
            *transport, km::test::jobWith(km::test::ditronPayload(kDitronSale), lineCassa(false)));
        EXPECT_FALSE(delivery.printed);
        // The closing row never left.
        EXPECT_EQ(delivery.recorded, km::FiscalOutcome::notSent);
        // The limit of 10 seconds lies well below the 60 second reply wait: passing means that the
        // close itself ended the wait, and that the commands left were not each waited for.
        EXPECT_LT(clock.elapsed(), 10000);
        EXPECT_EQ(printer.lines(), lines(std::vector<std::string>{"INFO CODICE=10"} + kVoid +
                                         std::vector<std::string>{kDitronSale[0], kDitronSale[1]}));
        EXPECT_FALSE(transport->lock().isLocked());
    }
}

// The recorded outcome follows the closing row. Before CHIUS is sent, or when it is refused, no
// sale was closed and the job is notSent. Once CHIUS has gone out without an answer, or was
// accepted before a later step failed, the outcome is uncertain, because a receipt may exist and
// printing again could double it.
TEST_F(DitronLineTest, AReplyThatDoesNotComeClosesTheConnection) {
    using km::FiscalOutcome;
    // An empty text in replies means no answer at all; lateMs delays an answer that does come.
    struct Late {
        QByteArray prefix;
        std::vector<QByteArray> replies;
        int lateMs = 0;
    };
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        std::vector<Late> replies;
        std::vector<std::string> sent;  // after the printer's last document, read first
        FiscalOutcome outcome;
    };
    // At 900 ms the answer arrives 300 ms after the wait of 600 ms has ended.
    const int late = 900;  // past the reply wait below
    const std::vector<std::string> sale{kDitronSale[0], kDitronSale[1]};
    const std::vector<std::string> saleAndText = kDitronSale + std::vector<std::string>{"NOFIS RIGA='z'"};
    // The first case shows why the connection must close. If the batch went on, the late OK of
    // TSTVOID would answer TSCONF and each later reply would move by one command. CHIUS would then
    // take the OK of the second sale row, and its ERRORE 12 would go unnoticed.
    const Case cases[] = {
        {"the void answered late, then the closing row refused",
         kDitronSale,
         {{"INP TERM=TSTVOID", {"OK\r\n"}, late}, {"CHIUS", {"ERRORE 12\r\n"}}},
         {kVoid[0]},
         FiscalOutcome::notSent},
        {"the void's confirmation unanswered",
         kDitronSale,
         {{"INP TERM=TSCONF", {""}}},
         kVoid,
         FiscalOutcome::notSent},
        {"a sale row answered late",
         kDitronSale,
         {{"VEND REP=2", {"OK\r\n"}, late}},
         kVoid + sale,
         FiscalOutcome::notSent},
        {"a sale row refused",
         kDitronSale,
         {{"VEND REP=2", {"ERRORE 12\r\n"}}},
         kVoid + sale,
         FiscalOutcome::notSent},
        {"the closing row answered late",
         kDitronSale,
         {{"CHIUS", {"OK\r\n"}, late}},
         kVoid + kDitronSale,
         FiscalOutcome::uncertain},
        {"the closing row refused",
         kDitronSale,
         {{"CHIUS", {"ERRORE 12\r\n"}}},
         kVoid + kDitronSale,
         FiscalOutcome::notSent},
        {"the serial number answered late",
         kDitronSale,
         {{"INFO CODICE=1", {"S1\r\n"}, late}},
         kVoid + kDitronSale + std::vector<std::string>{"INFO CODICE=1"},
         FiscalOutcome::uncertain},
        {"a row after the closing refused",
         saleAndText,
         {{"NOFIS", {"ERRORE 9\r\n"}}},
         kVoid + saleAndText,
         FiscalOutcome::uncertain},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DitronLineEmulator printer;
        printer.reply("INFO CODICE=10", {"00420016\r\n"});
        for (const Late& r : c.replies) printer.reply(r.prefix, r.replies, r.lateMs);
        ASSERT_TRUE(printer.start());
        auto transport = transportTo(printer);
        transport->timing.reply = 600ms;
        const auto delivery = km::test::deliverRecorded(
            *transport, km::test::jobWith(km::test::ditronPayload(c.rows), lineCassa(false)));
        EXPECT_FALSE(delivery.printed);
        EXPECT_EQ(delivery.recorded, c.outcome);
        // Nothing more on a connection whose replies no longer match their commands.
        EXPECT_EQ(printer.lines(), lines(std::vector<std::string>{"INFO CODICE=10"} + c.sent));
        EXPECT_EQ(printer.connections().size(), 1u);
        EXPECT_FALSE(transport->lock().isLocked());
    }
    EXPECT_TRUE(
        log.contains("[Ditron] closing connection: no further command after a reply that did not come"));
}

TEST_F(DitronLineTest, TheVoidRefusedStillPrintsTheSaleAndALateDailyClosureIsUncertain) {
    // A printer refuses the void of a bill that is not open: the sale goes on.
    {
        DitronLineEmulator printer;
        // Asked twice in this delivery: 00420016 is the last document before the sale and 00420017
        // the one after it, so the number has moved on by one.
        printer.reply("INFO CODICE=10", {"00420016\r\n", "00420017\r\n"});
        // A refused void is still an answer, so replies and commands stay in step and the batch
        // can continue. A void left unanswered ends it, as the test before this one shows.
        printer.reply("INP TERM=TSTVOID", {"ERRORE 5\r\n"});
        ASSERT_TRUE(printer.start());
        auto transport = transportTo(printer);
        const auto delivery = km::test::deliverRecorded(
            *transport, km::test::jobWith(km::test::ditronPayload(kDitronSale), lineCassa(false)));
        EXPECT_TRUE(delivery.printed);
        EXPECT_EQ(delivery.recorded, km::FiscalOutcome::printed);
        EXPECT_EQ(printer.lines(),
                  lines(std::vector<std::string>{"INFO CODICE=10"} + kVoid + kDitronSale + kIdentifiers));
        EXPECT_TRUE(log.contains("Error voiding bill: \"INP TERM=TSTVOID\" -> \"ERRORE 5\""));
    }
    // The day may have been closed when the closure's answer came too late: never closed twice
    // blindly.
    {
        DitronLineEmulator printer;
        // The OK is sent, but 300 ms after the wait is over, so the transport cannot tell whether
        // the day was closed.
        printer.reply("AZZGIO", {"OK\r\n"}, 900);
        ASSERT_TRUE(printer.start());
        auto transport = transportTo(printer);
        transport->timing.reply = 600ms;
        const auto delivery = km::test::deliverRecorded(
            *transport, km::test::jobWith(km::test::ditronPayload({"AZZGIO TIPO=1", "NOFIS RIGA='x'"}),
                                          lineCassa(false)));
        EXPECT_FALSE(delivery.printed);
        EXPECT_EQ(delivery.recorded, km::FiscalOutcome::uncertain);
        // A batch without a sale does not ask for the last document, so AZZGIO is the first line,
        // and after the timeout it is also the last.
        EXPECT_EQ(printer.lines(), lines({"AZZGIO TIPO=1"}));
    }
}

TEST_F(DitronLineTest, AReplyIsALineOfAFewKilobytesAtMost) {
    LineFramer framer;
    // Exactly kMaxLineBytes with its CR LF included, the longest line still accepted.
    const QByteArray longest = QByteArray(LineFramer::kMaxLineBytes - 2, 'x') + "\r\n";
    EXPECT_EQ(framer.addBytes(longest).size(), 1u);
    // A megabyte without a line end, as it comes: never more than a line's worth held.
    for (int i = 0; i < 16; ++i) {
        EXPECT_TRUE(framer.addBytes(QByteArray(64 * 1024, 'y')).empty());
        EXPECT_LE(framer.buffered(), LineFramer::kMaxLineBytes);
    }
    // The overrun is permanent for this framer. A well-formed OK after it could be the tail of the
    // oversized line, so it is not returned.
    EXPECT_TRUE(framer.overrun());
    EXPECT_TRUE(framer.addBytes("OK\r\n").empty()) << "nothing after it is taken for a reply";

    // The printer answers a sale row so: the sale goes no further, and is not printed.
    km::TcpLink::resetMostKeptByAnyLinkForTests();
    DitronLineEmulator printer;
    // One megabyte (1 << 20 bytes) without a line feed, so no reply can be cut from it.
    printer.reply("VEND REP=2", {QByteArray(1 << 20, 'x')});
    ASSERT_TRUE(printer.start());
    auto transport = transportTo(printer);
    EXPECT_FALSE(deliver(*transport, kDitronSale));
    EXPECT_EQ(printer.lines(), lines(kVoid + std::vector<std::string>{kDitronSale[0], kDitronSale[1]}));
    // The bound must hold below the framer as well: the link may not pile up the megabyte while
    // nobody reads it.
    EXPECT_LE(km::TcpLink::mostKeptByAnyLink(), km::DitronConnection::kMaxUnreadBytes);
    EXPECT_TRUE(log.contains("Riga della stampante oltre 4096 byte"));
    // The oversized reply must not be copied into the log, which stays under 16 KB although a
    // megabyte was sent.
    EXPECT_LT(log.text().size(), 16u * 1024);
}

TEST_F(DitronLineTest, TheStatusIsTheSerialNumber) {
    km::DitronITDriver driver(lineCassa(false));
    {
        DitronLineEmulator printer;
        printer.reply("INFO CODICE=1", {"99MEY012345\r\n"});
        ASSERT_TRUE(printer.start());
        auto transport = transportTo(printer);
        auto reading = transport->getDeviceStatus(driver);
        const auto status = resultOf(reading);
        ASSERT_TRUE(status);
        // A serial number gives the single code 1 and the trimmed text.
        EXPECT_EQ(status->f, std::vector<std::int64_t>{1});
        EXPECT_EQ(status->s, "99MEY012345");
        EXPECT_EQ(printer.lines(), lines({"INFO CODICE=1"}));
    }
    // A printer that cannot be reached and one that answers with an error give the same status,
    // codes 0 and 2 without text. Neither is raised as an exception.
    for (const auto mode : {DitronLineEmulator::Mode::NotListening, DitronLineEmulator::Mode::Answer}) {
        DitronLineEmulator printer;
        printer.reply("INFO", {"ERRORE 1\r\n"});
        ASSERT_TRUE(printer.start(mode));
        auto transport = transportTo(printer);
        auto reading = transport->getDeviceStatus(driver);
        const auto status = resultOf(reading);
        ASSERT_TRUE(status);
        EXPECT_EQ(status->f, (std::vector<std::int64_t>{0, 2}));
        EXPECT_FALSE(status->s);
    }
    EXPECT_TRUE(log.contains("Cannot connect to printer: "));
    // A driver of another kind is a caller's mistake, not a printer state: the poll fails with an
    // exception, and it does so before a connection is opened.
    km::GenericDualDriver dual(km::Printer({.name = "Posta", .type = "Email"}));
    DitronLineEmulator printer;
    ASSERT_TRUE(printer.start());
    auto transport = transportTo(printer);
    auto reading = transport->getDeviceStatus(dual);
    EXPECT_NE(km::test::failureOf(reading), nullptr);
    EXPECT_TRUE(printer.connections().empty());
}

TEST_F(DitronLineTest, PayloadsThatAreNoCommands) {
    DitronLineEmulator printer;
    ASSERT_TRUE(printer.start());
    auto transport = transportTo(printer);
    // A payload without a usable list of rows makes the delivery fail with an exception, as does
    // an absent payload below. A faulty row inside a proper list gives the result false instead.
    for (const char* payload : {"not json", "[]", "{\"rows\": 3}", "{}"}) {
        auto delivering = transport->deliver(km::test::jobWith(std::string(payload), lineCassa(false)));
        EXPECT_NE(km::test::failureOf(delivering), nullptr) << payload;
    }
    auto absent = transport->deliver(km::test::jobWith(std::nullopt, lineCassa(false)));
    EXPECT_NE(km::test::failureOf(absent), nullptr);
    // A row that is no command, or that would be two: nothing is sent.
    for (const char* payload :
         {R"({"rows": [{"cmd": "A"}, {"cmd": 4}]})", R"({"rows": [{"cmd": "A"}, "B"]})",
          R"({"rows": [{"cmd": "VEND REP=1\r\nAZZGIO TIPO=1"}]})", R"({"rows": [{"cmd": "A\nB"}]})"}) {
        auto delivering = transport->deliver(km::test::jobWith(std::string(payload), lineCassa(false)));
        EXPECT_FALSE(resultOf(delivering)) << payload;
    }
    EXPECT_TRUE(printer.connections().empty());
    // Rows are counted from zero in the message, so rows[1] is the second row, the one whose cmd
    // is the number 4.
    EXPECT_TRUE(log.contains("Error delivering rows: rows[1].cmd: expected text"));
}
