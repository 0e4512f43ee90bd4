#include "spooler/transports/dado_fp_webserver_transport.h"

#include <gtest/gtest.h>

#include <QDate>

#include "spooler/drivers/dado_fp_driver.h"
#include "spooler/platform/http_client.h"
#include "spooler/spooler_test_support.h"
#include "support/log_capture.h"
#include "support/printers/event_loop.h"
#include "support/printers/http_printer_emulator.h"

using km::DadoFPWebserverTransport;
using km::test::HttpAnswer;
using km::test::HttpPrinterEmulator;
using km::test::resultOf;
using namespace std::chrono_literals;

namespace {

// The text goes into the JSON without escaping, so it must hold no quote or backslash. With
// "0/105" the body is {"response":"0/105"}.
HttpAnswer reply(const std::string& response, int status = 200) {
    HttpAnswer a = HttpAnswer::ok(QByteArray::fromStdString("{\"response\":\"" + response + "\"}"));
    a.status = status;
    return a;
}

// The upload counts as taken on status 202, whatever JSON the later queries need; this body is not
// JSON.
HttpAnswer accepted() {
    HttpAnswer a = HttpAnswer::ok("OK");
    a.status = 202;
    a.reason = "Accepted";
    return a;
}

km::Printer dadoPrinter(bool copyOfCredit = false) {
    km::Printer p({.name = "Cassa", .type = "Axon Dado/Hydra"});
    p.setBoolFlag("print_copy_of_credit_billed_documento_commerciale", copyOfCredit);
    return p;
}

class DadoWebserverTest : public ::testing::Test {
  protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test talks to a printer that
    // did not start.
    void SetUp() override { ASSERT_TRUE(printer.start()); }
    std::shared_ptr<DadoFPWebserverTransport> transport() {
        auto t = DadoFPWebserverTransport::createDadoFPWebserverTransport("127.0.0.1", printer.port());
        t->connectTimeout = 500ms;
        t->answerTimeout = 300ms;
        return t;
    }
    bool deliver(DadoFPWebserverTransport& t, const std::string& payload, km::Printer p = dadoPrinter()) {
        auto delivering = t.deliver(km::test::jobWith(payload, std::move(p)));
        return resultOf(delivering);
    }
    // The request line of each request, in order.
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (const QByteArray& r : printer.requests()) out.push_back(r.left(r.indexOf("\r\n")).toStdString());
        return out;
    }
    std::string host() const { return "Host: 127.0.0.1:" + std::to_string(printer.port()) + "\r\n"; }

    // Declared before the printer and therefore destroyed after it: the capture is in place for
    // the printer's whole life.
    km::test::LogCapture log;
    HttpPrinterEmulator printer;
};

// Takes text that is already percent-encoded, so an expected line does not depend on the encoder
// under test.
std::string command(const std::string& encoded) {
    return "GET /_io?cmd=4&js=1&pkt=" + encoded + " HTTP/1.1";
}
const std::string kUpload = "POST /_fileio?cmd=3 HTTP/1.1";
const std::string kResult = "GET /_io?cmd=5&js=1 HTTP/1.1";

}  // namespace

TEST(DadoFPWebserver, CommandsArePercentEncodedAsURIComponents) {
    // White space is trimmed at both ends and kept inside as %20. Other characters are encoded
    // byte by byte from UTF-8, so è becomes %C3%A8, while letters, digits and (x)!*'~-_. stay as
    // they are.
    const std::pair<const char*, const char*> cases[] = {
        {"a\r\n", "a"},
        {"+/0/", "%2B%2F0%2F"},
        {",/105", "%2C%2F105"},
        {"  X ", "X"},
        {"@/1/3////241215///", "%40%2F1%2F3%2F%2F%2F%2F241215%2F%2F%2F"},
        {"(x)!*'~-_.", "(x)!*'~-_."},
        {"è &=?#", "%C3%A8%20%26%3D%3F%23"},
    };
    for (const auto& [plain, encoded] : cases)
        EXPECT_EQ(DadoFPWebserverTransport::encodedCommand(plain), encoded);
}

TEST_F(DadoWebserverTest, StatusPollSendsTheCommandAndReadsItsFourthField) {
    struct Case {
        const char* name;
        HttpAnswer answer;
        std::vector<std::int64_t> codes;
        std::optional<std::string> s;
    };
    HttpAnswer nullResponse = HttpAnswer::ok("{\"response\":null}");
    HttpAnswer notJson = HttpAnswer::ok("<html>");
    // Fields are split at slashes: in 0/1/2/AX123456/9 the fourth is AX123456 and the fifth is
    // ignored. The last two cases have a usable fourth field and still fail, because a status
    // other than 200 is refused.
    const Case cases[] = {
        {"four fields", reply("0/1/2/AX123456/9"), {1}, "AX123456"},
        {"three fields", reply("0/1/2"), {0, 2}, {}},
        {"no answer member", nullResponse, {0, 2}, {}},
        {"not JSON", notJson, {0, 2}, {}},
        {"server error", reply("0/1/2/AX", 500), {0, 2}, {}},
        {"another success status", reply("0/1/2/AX", 201), {0, 2}, {}},
    };
    auto t = transport();
    km::DadoFPDriver driver(dadoPrinter());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        printer.enqueue(c.answer);
        auto reading = t->getDeviceStatus(driver);
        const auto status = resultOf(reading);
        ASSERT_TRUE(status);
        EXPECT_EQ(status->f, c.codes);
        EXPECT_EQ(status->s, c.s);
    }
    ASSERT_EQ(printer.requests().size(), std::size(cases));
    EXPECT_EQ(printer.requests()[0].toStdString(), command("a") + "\r\n" + host() + "\r\n");
    EXPECT_TRUE(log.contains("DadoFPWebserver - Error sending command: "));
}

TEST_F(DadoWebserverTest, DeliveriesUploadTheDocumentAndCloseReceipts) {
    struct Case {
        const char* name;
        std::string payload;
        km::Printer printer;
        std::vector<HttpAnswer> answers;
        std::vector<std::string> requests;
        bool delivered;
    };
    // The copy command carries the current day as yyMMdd, for example 241215 for 15 December 2024.
    const std::string today = QDate::currentDate().toString("yyMMdd").toStdString();
    const std::string receipt = ">///\r\n1/1/1/Caffe/100\r\n5/1/100\r\n";
    const std::string credit = ">///\r\n1/1/1/Caffe/100\r\n5/20/100\r\n";
    const std::string cash = ">///\r\n5/3/100\r\n";
    // For a receipt, the fourth field of the X reply tells whether a document is open. In the case
    // with 0/0/0/1 the command +/0/ goes out before the upload; the second X then reads 0 and
    // ,/105 follows. A 2 at that point fails the delivery and ,/105 is not sent. The copy needs
    // both the flag and a 5/20/ row.
    const Case cases[] = {
        {"a plain document",
         "=C/1/",
         dadoPrinter(),
         {accepted(), reply("0/0/0/0")},
         {kUpload, kResult},
         true},
        {"upload answered 200 instead of 202", "=C/1/", dadoPrinter(), {reply("ok")}, {kUpload}, false},
        {"upload refused", "=C/1/", dadoPrinter(), {reply("ok", 500)}, {kUpload}, false},
        {"no answer to the upload",
         "=C/1/",
         dadoPrinter(),
         {accepted(), HttpAnswer::ok("{}")},
         {kUpload, kResult},
         false},
        {"a receipt after an open document",
         receipt,
         dadoPrinter(),
         {reply("0/0/0/1"), reply("ok"), accepted(), reply("ok"), reply("0/0/0/0"), reply("0/105")},
         {command("X"), command("%2B%2F0%2F"), kUpload, kResult, command("X"), command("%2C%2F105")},
         true},
        {"a receipt that leaves its document open",
         receipt,
         dadoPrinter(),
         {reply("0/0/0/0"), accepted(), reply("ok"), reply("0/0/0/2")},
         {command("X"), kUpload, kResult, command("X")},
         false},
        {"a receipt paid on credit is copied",
         credit,
         dadoPrinter(true),
         {reply("0/0/0/0"), accepted(), reply("ok"), reply("0/0/0/0"), reply("0/105"), reply("copy")},
         {command("X"), kUpload, kResult, command("X"), command("%2C%2F105"),
          command("%40%2F1%2F3%2F%2F%2F%2F" + today + "%2F%2F%2F")},
         true},
        {"not copied without the flag",
         credit,
         dadoPrinter(false),
         {reply("0/0/0/0"), accepted(), reply("ok"), reply("0/0/0/0"), reply("0/105")},
         {command("X"), kUpload, kResult, command("X"), command("%2C%2F105")},
         true},
        {"not copied when paid in cash",
         cash,
         dadoPrinter(true),
         {reply("0/0/0/0"), accepted(), reply("ok"), reply("0/0/0/0"), reply("0/105")},
         {command("X"), kUpload, kResult, command("X"), command("%2C%2F105")},
         true},
        {"a character the printer cannot take", "=C/1/\xe2\x82\xac", dadoPrinter(), {}, {}, false},
    };
    // One transport serves the whole table, so a failed delivery must leave it fit for the next
    // one.
    auto t = transport();
    std::size_t before = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case queues exactly as many answers as it expects requests; a spare one would
        // answer the next case.
        for (const HttpAnswer& a : c.answers) printer.enqueue(a);
        EXPECT_EQ(deliver(*t, c.payload, c.printer), c.delivered);
        const std::vector<std::string> all = lines();
        EXPECT_EQ(std::vector<std::string>(all.begin() + qsizetype(before), all.end()), c.requests);
        before = all.size();
        // The copied receipt ends with the answer "copy", yet lastReply still holds the answer to
        // ,/105.
        if (c.delivered && c.payload.starts_with(">///")) {
            EXPECT_EQ(t->lastReply(), "0/105");
        }
    }
    // The exact bytes of an upload: one byte per character, its length in characters.
    printer.enqueue(accepted());
    printer.enqueue(reply("ok"));
    // The è is two bytes in the payload and the single byte E8 on the wire, so 16 bytes become a
    // Content-Length of 15. The euro sign in the table has no such single byte, and that job
    // failed before any request.
    EXPECT_TRUE(deliver(*t, "=R/$100/(Caff\xc3\xa8)"));
    ASSERT_GE(printer.requests().size(), 2u);
    // The upload is the last request but one, since the result query comes after it.
    EXPECT_EQ(printer.requests()[printer.requests().size() - 2].toStdString(),
              kUpload + "\r\n" + host() +
                  "Content-Type: text/plain\r\nAccept: */*\r\nContent-Length: 15\r\n\r\n=R/$100/(Caff\xe8)");
    EXPECT_TRUE(log.contains("DadoFPWebserver - Error sending payload: "));
}
