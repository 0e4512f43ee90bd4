#include "spooler/transports/custom_webserver_transport.h"

#include <gtest/gtest.h>

#include "model/printing/status_command.h"
#include "spooler/drivers/custom_fp_driver.h"
#include "spooler/spooler_test_support.h"
#include "support/log_capture.h"
#include "support/printers/event_loop.h"
#include "support/printers/http_printer_emulator.h"

using km::CustomWebserverTransport;
using km::PrinterStatus;
using km::test::HttpAnswer;
using km::test::HttpPrinterEmulator;
using km::test::resultOf;
using namespace std::chrono_literals;

namespace {

const std::string kStateOk =
    R"(<response success="true" status="0"><addInfo><fpStatus>0</fpStatus></addInfo></response>)";
const std::string kInfoOk = R"(<infoResp success="true"><serialNumber>STMTE000123</serialNumber></infoResp>)";

HttpAnswer customAnswer(int status, const std::string& body = "") {
    HttpAnswer a = HttpAnswer::ok(QByteArray::fromStdString(body));
    a.status = status;
    a.reason = status == 200 ? "OK" : "Error";
    return a;
}

class CustomWebserverTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(printer.start()); }

    std::shared_ptr<CustomWebserverTransport> transport() {
        auto t = CustomWebserverTransport::createCustomWebserverTransport("127.0.0.1", printer.port(),
                                                                          "admin", "segreta");
        t->connectTimeout = 500ms;
        t->answerTimeout = 500ms;
        return t;
    }
    bool deliver(CustomWebserverTransport& t, std::optional<std::string> payload) {
        auto delivering = t.deliver(km::test::jobWith(std::move(payload)));
        return resultOf(delivering);
    }
    PrinterStatus statusOf(CustomWebserverTransport& t) {
        auto reading = t.getDeviceStatus(driver);
        return *resultOf(reading);
    }
    // The exact bytes a POST of the body carries.
    QByteArray post(const QByteArray& body) const {
        return "POST /xml/printer.htm HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(printer.port()) +
               "\r\nAuthorization: Basic YWRtaW46c2VncmV0YQ==\r\nContent-Type: text/plain\r\nAccept: */*\r\n"
               "Content-Length: " +
               QByteArray::number(body.size()) + "\r\n\r\n" + body;
    }

    km::test::LogCapture log;
    HttpPrinterEmulator printer;
    km::CustomFPDriver driver{km::Printer({.name = "Cassa", .type = "Custom FP"})};
};

}  // namespace

TEST_F(CustomWebserverTest, PostsTheDocumentAsLatin1WithBasicAuthentication) {
    printer.defaultAnswer = customAnswer(200, kStateOk);
    auto t = transport();
    const std::string document = "<printerNonFiscal><printNormal data=\"Caff\xc3\xa8\"/></printerNonFiscal>";
    EXPECT_TRUE(deliver(*t, document));
    ASSERT_EQ(printer.requests().size(), 1u);
    EXPECT_EQ(printer.requests()[0],
              post("<printerNonFiscal><printNormal data=\"Caff\xe8\"/></printerNonFiscal>"));

    // A fiscal receipt is preceded by the reset.
    const std::string receipt = "<printerFiscalReceipt><beginFiscalReceipt /></printerFiscalReceipt>";
    EXPECT_TRUE(deliver(*t, receipt));
    ASSERT_EQ(printer.requests().size(), 3u);
    EXPECT_EQ(printer.requests()[1], post(QByteArray::fromStdString(km::CustomFPDriver::resetDocument())));
    EXPECT_EQ(printer.requests()[2], post(QByteArray::fromStdString(receipt)));

    EXPECT_FALSE(log.contains("segreta"));
    EXPECT_FALSE(log.contains("YWRtaW46c2VncmV0YQ"));
    EXPECT_TRUE(log.contains("Delivery Custom's ResetPrinter payload"));
    EXPECT_EQ(t->deviceKey(), "127.0.0.1:" + std::to_string(printer.port()));
}

TEST_F(CustomWebserverTest, ADocumentTheDeviceDidNotTakeIsNotDelivered) {
    struct Case {
        const char* name;
        std::vector<HttpAnswer> answers;
        std::string payload;
        std::size_t requests;
    };
    HttpAnswer hang;
    hang.hang = true;
    const Case cases[] = {
        {"login refused", {customAnswer(401, "<html>401 Unauthorized</html>")}, "<a/>", 1},
        {"page not found", {customAnswer(404)}, "<a/>", 1},
        {"printer error", {customAnswer(500)}, "<a/>", 1},
        {"reset refused: the receipt is not sent", {customAnswer(401)}, "<beginFiscalReceipt/>", 1},
        {"receipt refused after the reset",
         {customAnswer(200), customAnswer(500)},
         "<beginFiscalReceipt/>",
         2},
        {"no answer in time", {hang}, "<a/>", 1},
        {"answer that is not UTF-8", {customAnswer(200, "caff\xe8")}, "<a/>", 1},
        {"a character the printer cannot take", {}, "\xe2\x82\xac 5", 0},
        {"payload that is not UTF-8", {}, "caff\xe8", 0},
    };
    auto t = transport();
    t->answerTimeout = 150ms;
    std::size_t before = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const HttpAnswer& a : c.answers) printer.enqueue(a);
        EXPECT_FALSE(deliver(*t, c.payload));
        EXPECT_EQ(printer.requests().size() - before, c.requests);
        before = printer.requests().size();
    }
    EXPECT_TRUE(log.contains("Print error: "));
    EXPECT_FALSE(log.contains("segreta"));
}

TEST_F(CustomWebserverTest, StatusPollAsksStateThenInformation) {
    struct Case {
        const char* name;
        std::vector<HttpAnswer> answers;
        std::vector<std::int64_t> codes;
        std::optional<std::string> s;
    };
    const Case cases[] = {
        {"both answered", {customAnswer(200, kStateOk), customAnswer(200, kInfoOk)}, {1}, "STMTE000123"},
        {"first exchange fails", {customAnswer(401, kStateOk)}, {0, 2}, {}},
        {"information fails after the state", {customAnswer(200, kStateOk), customAnswer(500)}, {1, 2}, {}},
        {"state refused by the printer", {customAnswer(200, R"(<response success="false"/>)")}, {0, 2}, {}},
        {"an error page", {customAnswer(200, "<html><body>Errore")}, {0, 2}, {}},
    };
    auto t = transport();
    std::size_t before = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const HttpAnswer& a : c.answers) printer.enqueue(a);
        const PrinterStatus status = statusOf(*t);
        EXPECT_EQ(status.f, c.codes);
        EXPECT_EQ(status.s, c.s);
        EXPECT_EQ(printer.requests().size() - before, c.answers.size());
        before = printer.requests().size();
    }
    ASSERT_GE(printer.requests().size(), 2u);
    const auto commands = driver.getStatusCommands();
    EXPECT_EQ(printer.requests()[0], post(QByteArray::fromStdString(commands[0].command)));
    EXPECT_EQ(printer.requests()[1], post(QByteArray::fromStdString(commands[1].command)));
    EXPECT_TRUE(log.contains("Error getting printer status: "));

    km::Driver plain(km::Printer({.name = "Cassa", .type = "Custom FP"}));
    auto reading = t->getDeviceStatus(plain);
    EXPECT_NE(km::test::messageOf<std::invalid_argument>(km::test::failureOf(reading)), "no error")
        << "a driver that cannot read a status";
}
