#include "spooler/transports/epson_upos_http_transport.h"

#include <gtest/gtest.h>

#include "model/config/configuration.h"
#include "model/printing/status_command.h"
#include "spooler/drivers/epson_fp_driver.h"
#include "spooler/drivers/generic_dual_driver.h"
#include "spooler/spooler_test_support.h"
#include "support/log_capture.h"
#include "support/printers/event_loop.h"
#include "support/printers/http_printer_emulator.h"
#include "support/printers/tcp_emulator.h"

using km::EpsonFPDriver;
using km::EpsonUPOSHTTPTransport;
using km::Printer;
using km::test::HttpAnswer;
using km::test::HttpPrinterEmulator;
using km::test::resultOf;
using namespace std::chrono_literals;

namespace {

using Codes = std::vector<std::int64_t>;

// The è takes two bytes in UTF-8, so a Content-Length counted in characters would be one too small
// and the comparison of the whole request would fail.
const std::string kReceipt =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><soapenv:Envelope><soapenv:Body><printerFiscalReceipt>"
    "<printRecItem operator=\"1\" description=\"Caffè\" quantity=\"1\" unitPrice=\"1,20\" department=\"1\" />"
    "</printerFiscalReceipt></soapenv:Body></soapenv:Envelope>";

const std::string kDocumentAnswer =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><soapenv:Envelope><soapenv:Body>"
    "<response success=\"true\" code=\"\" status=\"2\"><addInfo><fiscalReceiptNumber>12</fiscalReceiptNumber>"
    "<zRepNumber>345</zRepNumber></addInfo></response></soapenv:Body></soapenv:Envelope>";

// The request bytes of one POST of the text to the printer.
QByteArray postOf(const HttpPrinterEmulator& printer, const std::string& text) {
    // Tests compare the whole request, so the order and letter case of the headers count too. The
    // text goes in as it is, neither wrapped nor escaped.
    return QByteArray::fromStdString(
        "POST /cgi-bin/fpmate.cgi HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(printer.port()) +
        "\r\ncontent-type: application/xml\r\nConnection: close\r\n"
        "Content-Length: " +
        std::to_string(text.size()) + "\r\n\r\n" + text);
}

QByteArray getOf(const HttpPrinterEmulator& printer, const std::string& target) {
    return QByteArray::fromStdString("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                                     std::to_string(printer.port()) + "\r\nConnection: close\r\n\r\n");
}

// The body of one recorded request.
std::string bodyOf(const QByteArray& request) {
    return request.mid(request.indexOf("\r\n\r\n") + 4).toStdString();
}

HttpAnswer answer(int status, std::string body = {}) {
    HttpAnswer a = HttpAnswer::ok(QByteArray::fromStdString(body));
    a.status = status;
    return a;
}

class EpsonTransportTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(printer.start());
        ASSERT_TRUE(nobody.start(km::test::RawPrinterEmulator::Mode::NotListening));
        transport = transportTo(printer.port());
    }

    // A new printer that gives the answers in turn, with the transport pointed at it; with no
    // answers the transport goes where nothing listens.
    HttpPrinterEmulator& printerAnswering(std::vector<HttpAnswer> answers) {
        device = std::make_unique<HttpPrinterEmulator>();
        // EXPECT and not ASSERT, because ASSERT can only be used in a function that returns void.
        EXPECT_TRUE(device->start());
        for (HttpAnswer& a : answers) device->enqueue(std::move(a));
        // Moving the elements out leaves the vector's length unchanged, so empty() still tells
        // whether the case gave an answer. The device is started and returned even when the
        // transport goes to nobody, which lets a test check that it received nothing.
        transport = transportTo(answers.empty() ? nobody.port() : device->port());
        return *device;
    }

    std::shared_ptr<EpsonUPOSHTTPTransport> transportTo(std::uint16_t port) {
        // The limits are short so that cases without an answer end soon. The fixed date decides
        // the name of the report folder, 20240305, and the date in the request for the electronic
        // copy, 050324.
        auto transport = EpsonUPOSHTTPTransport::createEpsonUPOSHTTPTransport("127.0.0.1", port);
        transport->connectTimeout = 500ms;
        transport->answerTimeout = 500ms;
        transport->today = [] { return QDate(2024, 3, 5); };
        return transport;
    }

    bool deliver(std::optional<std::string> payload, km::StringMap flags = {}) {
        // Replaces the job of the call before, so attachments from one case do not carry over to
        // the next.
        job = km::test::jobWith(std::move(payload),
                                Printer({.name = "Cassa", .type = "Epson FP", .flags = flags}));
        auto delivering = transport->deliverJob(job);
        return resultOf(delivering);
    }

    km::test::LogCapture log;
    HttpPrinterEmulator printer;
    km::test::RawPrinterEmulator nobody;
    std::unique_ptr<HttpPrinterEmulator> device;
    std::shared_ptr<EpsonUPOSHTTPTransport> transport;
    km::PrintJob job;
};

}  // namespace

TEST_F(EpsonTransportTest, PostsTheDocumentWithExactlyItsHeaders) {
    printer.enqueue(HttpAnswer::ok(QByteArray::fromStdString(kDocumentAnswer)));
    EXPECT_TRUE(deliver(kReceipt));
    ASSERT_EQ(printer.requests().size(), 1u);
    // The body in UTF-8, its length in bytes.
    EXPECT_EQ(printer.requests()[0], postOf(printer, kReceipt));
    EXPECT_EQ(transport->lastReply(), kDocumentAnswer);
    EXPECT_FALSE(job.attachments);
    EXPECT_EQ(transport->deviceKey(), "127.0.0.1:" + std::to_string(printer.port()));
    EXPECT_FALSE(transport->lock().isLocked());
    EXPECT_TRUE(log.contains("HTTPTransport " + transport->uuid() +
                             " created succesfully with address 127.0.0.1 and port " +
                             std::to_string(printer.port())));
    EXPECT_TRUE(log.contains("Sending XML payload: " + kReceipt));

    // A job without payload fails the call before anything is sent.
    auto empty = transport->deliver(km::test::jobWith(std::nullopt));
    // A missing payload makes the call itself fail, where a failed exchange gives a result of
    // false.
    EXPECT_NE(km::test::failureOf(empty), nullptr);
    EXPECT_EQ(printer.requests().size(), 1u);
}

TEST_F(EpsonTransportTest, AFailedExchangeIsNotADelivery) {
    HttpAnswer hang;
    hang.hang = true;
    HttpAnswer closed;
    closed.closeWithoutAnswer = true;
    // payload and requests have defaults, so a case names them when it differs. The byte 0xff
    // cannot occur in UTF-8, and that payload is stopped before a request is sent, hence 0
    // requests although an answer is queued.
    const struct {
        const char* name;
        std::optional<HttpAnswer> answer;  // none: nobody listens
        std::string payload = kReceipt;
        std::size_t requests = 1;
    } cases[] = {
        {"server error", answer(500, kDocumentAnswer)},
        {"not found", answer(404)},
        {"not authorised", answer(401)},
        {"a redirect is not followed", HttpAnswer::redirect(302, "http://127.0.0.1:1/cgi-bin/fpmate.cgi")},
        {"closed without answer", closed},
        {"no answer in time", hang},
        {"nobody listens", std::nullopt},
        {"a payload that is not UTF-8", answer(200), "<a>\xff</a>", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const HttpPrinterEmulator& device =
            printerAnswering(c.answer ? std::vector{*c.answer} : std::vector<HttpAnswer>{});
        EXPECT_FALSE(deliver(c.payload));
        EXPECT_EQ(device.requests().size(), c.answer ? c.requests : 0u);
        // A body that came with an error status is not kept either: the 500 case carries a
        // complete document answer.
        EXPECT_EQ(transport->lastReply(), std::nullopt);
        EXPECT_FALSE(transport->lock().isLocked());
    }
    EXPECT_EQ(log.count("Print error: "), 8);
}

TEST_F(EpsonTransportTest, ADocumentThePrinterRefusesIsNotPrinted) {
    // A receipt paid on credit: once printed it would get its duplicate.
    const std::string credit =
        "<printerFiscalReceipt><printRecTotal paymentType=\"5\" /></printerFiscalReceipt>";
    const km::StringMap copyFlag{{"print_copy_of_credit_billed_documento_commerciale", "1"}};
    // An explicit success="false" is what counts as a refusal, and it is found even behind a stray
    // character. A reply without a response element, or one that is no XML, leaves the document
    // printed.
    const struct {
        const char* name;
        std::string answer;
        bool printed;
    } cases[] = {
        {"no paper for the receipt",
         "<?xml version=\"1.0\" encoding=\"utf-8\"?><soapenv:Envelope><soapenv:Body>"
         "<response success=\"false\" code=\"EPTR_REC_EMPTY\" "
         "status=\"2\"/></soapenv:Body></soapenv:Envelope>",
         false},
        {"a refusal among stray characters", "x<response success=\"false\" code=\"PRINTER ERROR\"/>", false},
        {"accepted", kDocumentAnswer, true},
        {"no response element", "<soapenv:Envelope/>", true},
        {"an answer that is no XML", "OK", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The second answer is meant for the duplicate; a refused document leaves it unused, which
        // the request count shows.
        const HttpPrinterEmulator& device = printerAnswering({answer(200, c.answer), answer(200)});
        EXPECT_EQ(deliver(credit, copyFlag), c.printed);
        // A refused document has no follow-up.
        EXPECT_EQ(device.requests().size(), c.printed ? 2u : 1u);
    }
    EXPECT_EQ(log.count("La stampante ha rifiutato il documento del lavoro "), 2);
    EXPECT_TRUE(log.contains(": codice \"EPTR_REC_EMPTY\", stato \"2\""));
    // An attribute that the answer lacks appears as an empty text in the message.
    EXPECT_TRUE(log.contains(": codice \"PRINTER ERROR\", stato \"\""));
}

TEST_F(EpsonTransportTest, ACreditReceiptGetsItsDuplicateWhenThePrinterAsksForIt) {
    const std::string credit =
        "<printerFiscalReceipt><printRecTotal paymentType=\"5\" /></printerFiscalReceipt>";
    // The whole envelope as expected, line breaks included. The receipt names no operator, and the
    // command carries an empty one.
    const std::string duplicate =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\">\n"
        "<soapenv:Body>\n\n<printerCommand>\n<printDuplicateReceipt operator=\"\" />\n</printerCommand>\n\n"
        "</soapenv:Body>\n</soapenv:Envelope>";
    const km::StringMap copyFlag{{"print_copy_of_credit_billed_documento_commerciale", "1"}};
    const struct {
        const char* name;
        km::StringMap flags;
        int duplicateStatus;
        std::size_t requests;
    } cases[] = {
        {"flag set", copyFlag, 200, 2},
        {"flag not set", {}, 200, 1},
        {"a failing duplicate", copyFlag, 500, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const HttpPrinterEmulator& device =
            printerAnswering({answer(200, "<response success=\"true\"/>"),
                              answer(c.duplicateStatus, "<response status=\"copy\"/>")});
        // True even when the duplicate gets a 500: the receipt itself was accepted, and the
        // failure is only logged.
        EXPECT_TRUE(deliver(credit, c.flags));
        ASSERT_EQ(device.requests().size(), c.requests);
        if (c.requests == 2) {
            EXPECT_EQ(device.requests()[1], postOf(device, duplicate));
        }
        // The duplicate's answer is not kept.
        EXPECT_EQ(transport->lastReply(), "<response success=\"true\"/>");
    }
    EXPECT_EQ(log.count("Print duplicate error: "), 1);
}

TEST_F(EpsonTransportTest, AsksForTheElectronicCopyOfABill) {
    // The receipt alone makes one request, as the first test shows; the added directIO element is
    // what makes the transport ask for the copy's address.
    const std::string bill = kReceipt + "<directIO command=\"1132\" data=\"0103\" />";
    // The response data is laid out by position: 159 characters, then 40 for the path and 101 for
    // the host, 300 in all. The path begins at offset 159 and the host at 199.
    std::string data(24, '0');
    data += "00";
    data.resize(159, '0');
    std::string path = "/q/AB12";
    path.resize(40, ' ');
    // Blanks on both sides must go before the parts are joined, host first, though the path comes
    // first in the answer.
    std::string host = "  https://ade.example.it";
    host.resize(101, ' ');
    const std::string urlAnswer = "<response success=\"true\"><addInfo><responseData>" + data + path + host +
                                  "</responseData></addInfo></response>";
    const std::string withNumber = [](std::string number) {
        return "<response success=\"true\"><addInfo><fiscalReceiptNumber>" + number +
               "</fiscalReceiptNumber><zRepNumber>345</zRepNumber></addInfo></response>";
    }("12");
    // An empty lastReply stands for the document's own answer, unchanged. An address that is found
    // is added as the last element inside the response. The number that is not digits decodes to
    // text with a quote and brackets, which would end the attribute of the directIO command early.
    const struct {
        const char* name;
        std::string documentAnswer;
        std::string addressAnswer;
        std::size_t requests;
        std::string lastReply;
    } cases[] = {
        {"the printer gives the address", withNumber, urlAnswer, 2,
         "<response success=\"true\"><addInfo><fiscalReceiptNumber>12</fiscalReceiptNumber><zRepNumber>345"
         "</zRepNumber></addInfo><dematerializedBillUrl>https://ade.example.it/q/AB12</dematerializedBillUrl>"
         "</response>"},
        {"the printer gives none", withNumber, "<response success=\"true\"/>", 2, withNumber},
        {"no receipt number", "<response success=\"true\"/>", urlAnswer, 1, "<response success=\"true\"/>"},
        // A number that is not one would change the request: it is refused.
        {"a number that is not digits",
         "<response success=\"true\"><fiscalReceiptNumber>1\" /&gt;&lt;x</fiscalReceiptNumber>"
         "<zRepNumber>345</zRepNumber></response>",
         urlAnswer, 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const HttpPrinterEmulator& device =
            printerAnswering({answer(200, c.documentAnswer), answer(200, c.addressAnswer)});
        EXPECT_TRUE(deliver(bill));
        ASSERT_EQ(device.requests().size(), c.requests);
        if (c.requests == 2) {
            // The data carries the Z number 345 and the receipt number 12, filled with leading
            // zeros, then day, month and year: 0345, 0012 and 050324 for 5 March 2024.
            EXPECT_EQ(bodyOf(device.requests()[1]),
                      EpsonFPDriver::makeStatusRequestCommand(
                          "<directIO command=\"9226\" data=\"000000000345001205032400\" />"));
        }
        EXPECT_EQ(transport->lastReply(), c.lastReply.empty() ? c.documentAnswer : c.lastReply);
    }
    EXPECT_EQ(log.count("Print duplicate error: "), 2);
}

TEST_F(EpsonTransportTest, DownloadsTheDaysFiscalReport) {
    const std::string report = "<printerFiscalReport><printZReport operator=\"1\" /></printerFiscalReport>";
    const std::string folder = "/www/dati-rt/20240305";
    const std::string file = "99MEY012345-20240305-0042-ZREPORT.txt";
    // Puts the link under test after two that must be passed over: the parent folder, and a report
    // that carries the day before, 20240304.
    auto listing = [](std::string link) {
        return "<html><a href=\"../\">..</a><a href=\"x-20240304-0041-ZREPORT.txt\">ieri</a><a href=\"" +
               link + "\">oggi</a></html>";
    };
    // A link is taken when it carries the day and ZREPORT.txt, letter case aside, and is a plain
    // file name; a path, another host or a separator written as %2F leads to no download. The name
    // is decoded and encoded again: %20 stays %20 and does not become %2520, and # becomes %23,
    // since a bare # would begin a fragment.
    const struct {
        const char* name;
        HttpAnswer folderAnswer;
        std::string fileTarget;  // empty: no download
        int fileStatus = 200;
        bool attached = false;
    } cases[] = {
        {"the report", answer(200, listing(file)), folder + "/" + file, 200, true},
        {"letter case aside", answer(200, listing("a-20240305-Zreport.TXT")),
         folder + "/a-20240305-Zreport.TXT", 200, true},
        {"a name to encode", answer(200, listing("Rapporto%20del-20240305 #1-ZREPORT.txt")),
         folder + "/Rapporto%20del-20240305%20%231-ZREPORT.txt", 200, true},
        {"no link for the day", answer(200, listing("nulla.txt")), ""},
        {"a link with a path is refused", answer(200, listing("../../etc/x-20240305-ZREPORT.txt")), ""},
        {"a link to another host is refused",
         answer(200, listing("http://altro.example/x-20240305-ZREPORT.txt")), ""},
        {"an encoded path is refused", answer(200, listing("..%2Fx-20240305-ZREPORT.txt")), ""},
        {"no folder", answer(404), ""},
        {"a listing that is not 200", answer(204), ""},
        {"the file fails", answer(200, listing(file)), folder + "/" + file, 500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const HttpPrinterEmulator& device =
            printerAnswering({answer(200, "<response success=\"true\"/>"), c.folderAnswer,
                              answer(c.fileStatus, "Z-REPORT 0042\nTotale 1.234,50")});
        // The report is already printed, so a missing folder or a failed download does not make
        // the delivery false.
        EXPECT_TRUE(deliver(report));
        ASSERT_EQ(device.requests().size(), c.fileTarget.empty() ? 2u : 3u);
        EXPECT_EQ(device.requests()[1], getOf(device, folder));
        if (!c.fileTarget.empty()) {
            EXPECT_EQ(device.requests()[2], getOf(device, c.fileTarget));
        }
        if (c.attached) {
            ASSERT_TRUE(job.attachments);
            EXPECT_EQ(*job.attachments,
                      (std::vector<km::DailyTotalsAttachment>{{"text", "Z-REPORT 0042\nTotale 1.234,50"}}));
        } else {
            EXPECT_FALSE(job.attachments);
        }
    }
    // Seven cases end without an attachment, but these two messages come to five, so a missing
    // attachment is not always logged as one of them.
    EXPECT_EQ(log.count("Error fetching daily closure directory: "), 4);
    EXPECT_EQ(log.count("Error downloading ZREPORT.txt: "), 1);
}

TEST_F(EpsonTransportTest, TheReplyTimeOutFollowsTheDocument) {
    transport->connectTimeout = 300ms;
    transport->answerTimeout = 700ms;
    // A receipt waits the answer limit, 700 ms; a fiscal report twice that, 1400 ms; a display
    // text the connection limit, 300 ms. When a text has both, the report decides, as the last
    // case shows.
    const struct {
        const char* text;
        std::chrono::milliseconds limit;
    } cases[] = {
        {"<printerFiscalReceipt>", 700ms},
        {"<printerFiscalReport><printZReport/>", 1400ms},
        {"<displayText operator=\"1\" data=\"Benvenuti\" />", 300ms},
        {"<printerFiscalReport><displayText data=\"\" />", 1400ms},
    };
    for (const auto& c : cases) EXPECT_EQ(transport->replyTimeout(c.text), c.limit) << c.text;
    // Without its own, the configuration's, read at each request.
    km::Configuration::resetForTests();
    // With both optionals empty the limits come from the configuration. It is shared by the
    // process, so it is reset before and after, or the 2 seconds would reach later tests.
    transport->connectTimeout.reset();
    transport->answerTimeout.reset();
    EXPECT_EQ(transport->replyTimeout("<printerFiscalReport>"), 60s);
    km::Configuration::instance().printConnectionTimeout = 2;
    EXPECT_EQ(transport->replyTimeout("<displayText"), 2s);
    km::Configuration::resetForTests();

    // A printer that takes longer than the limit fails the exchange in time.
    HttpAnswer late = answer(200, "<response/>");
    late.delayMs = 900;
    printer.enqueue(late);
    transport = transportTo(printer.port());
    transport->answerTimeout = 300ms;
    EXPECT_FALSE(deliver("<printerFiscalReceipt/>"));
    HttpAnswer onTime = late;
    // 320 ms is past the single limit of 300 ms but within the doubled 600 ms, so this delivery
    // succeeds because the document is a fiscal report.
    onTime.delayMs = 320;
    printer.enqueue(onTime);
    EXPECT_TRUE(deliver("<printerFiscalReport><printZReport /></printerFiscalReport>"));
}

TEST_F(EpsonTransportTest, ReadsTheStatusThroughTheDriver) {
    auto reply = [](std::string state) {
        return answer(200, "<response success=\"true\"><addInfo><printerStatus>" + state +
                               "</printerStatus><responseData>X</responseData></addInfo></response>");
    };
    // The three states differ in the first digit alone: 0 gives code 1, 2 gives 5 and 1, 3 gives 2
    // and 4. The cases that yield no usable state give 0 and 2, among them a 500 whose body says
    // success.
    const struct {
        const char* name;
        std::optional<HttpAnswer> answer;  // none: nobody listens
        Codes codes;
    } cases[] = {
        {"ready", reply("00110"), {1}},
        {"paper low", reply("20110"), {5, 1}},
        {"no paper", reply("30110"), {2, 4}},
        {"the printer refuses", answer(200, "<response success=\"false\"/>"), {0, 2}},
        {"unreadable", answer(200, "busy"), {0, 2}},
        {"server error", answer(500, "<response success=\"true\"/>"), {0, 2}},
        {"nobody listens", std::nullopt, {0, 2}},
    };
    EpsonFPDriver driver(Printer({.name = "Cassa", .type = "Epson FP"}));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const HttpPrinterEmulator& device =
            printerAnswering(c.answer ? std::vector{*c.answer} : std::vector<HttpAnswer>{});
        auto reading = transport->getDeviceStatus(driver);
        const auto status = resultOf(reading);
        ASSERT_TRUE(status);
        EXPECT_EQ(status->f, c.codes);
        if (c.answer) {
            ASSERT_EQ(device.requests().size(), 1u);
            EXPECT_EQ(device.requests()[0], postOf(device, driver.getStatusCommands()[0].command));
        }
    }
    EXPECT_EQ(log.count("Error getting printer status: "), 4);

    // A driver that cannot read a status fails the call before anything is sent.
    km::GenericDualDriver dual(Printer({.name = "Posta", .type = "Email"}));
    // Back to the standing printer, which has received nothing in this test, so the empty list
    // below shows that no request was made.
    transport = transportTo(printer.port());
    auto reading = transport->getDeviceStatus(dual);
    EXPECT_NE(km::test::failureOf(reading), nullptr);
    EXPECT_TRUE(printer.requests().empty());
}

TEST_F(EpsonTransportTest, ExchangesWithOnePrinterTakeTurns) {
    // A second transport to the same address and port has the same lock, so turns are kept between
    // transport objects and not merely within one.
    auto same = transportTo(printer.port());
    EXPECT_EQ(transport->lock(), same->lock());
    // One answer for all three exchanges, so it has to pass both as the acceptance of a document
    // and as a status.
    HttpAnswer slow = answer(200,
                             "<response success=\"true\"><printerStatus>0</printerStatus>"
                             "<responseData>X</responseData></response>");
    slow.delayMs = 50;
    printer.defaultAnswer = slow;
    EpsonFPDriver driver(Printer({.name = "Cassa", .type = "Epson FP"}));

    job = km::test::jobWith("<primo/>");
    // The three calls are made before any result is awaited. The first takes the lock, so the
    // other two are waiting when it is looked at.
    auto first = transport->deliverJob(job);
    auto status = same->getDeviceStatus(driver);
    auto second = transport->deliver(km::test::jobWith("<secondo/>"));
    EXPECT_TRUE(transport->lock().isLocked());
    EXPECT_EQ(transport->lock().waiting(), 2u);
    EXPECT_TRUE(resultOf(first));
    EXPECT_EQ(resultOf(status)->f, Codes{1});
    EXPECT_TRUE(resultOf(second));
    // The printer sees them in the order of the calls, with the status request between the two
    // documents.
    ASSERT_EQ(printer.requests().size(), 3u);
    EXPECT_EQ(bodyOf(printer.requests()[0]), "<primo/>");
    EXPECT_EQ(bodyOf(printer.requests()[2]), "<secondo/>");
    // A new connection for each request, in line with the Connection: close header.
    EXPECT_EQ(printer.connectionCount(), 3);
    EXPECT_FALSE(transport->lock().isLocked());
}
