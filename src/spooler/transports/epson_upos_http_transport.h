#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <QDate>

#include "spooler/transports/fiscal_transport.h"

namespace km {

// An Epson fiscal printer through its XML web service ("/cgi-bin/fpmate.cgi", plain HTTP). A
// delivery posts the rendered document and then, as the document asks, prints the duplicate of
// a receipt paid on credit, asks for the address of the bill's electronic copy, and downloads
// the day's fiscal report as an attachment of the job. Any answer outside 2xx fails the exchange.
class EpsonUPOSHTTPTransport : public FiscalTransport {
  public:
    PrinterAddress printerAddress() const override { return {_address, _port}; }
    static constexpr char kPath[] = "/cgi-bin/fpmate.cgi";
    static constexpr char kReportFolder[] = "/www/dati-rt/";

    static std::shared_ptr<EpsonUPOSHTTPTransport> createEpsonUPOSHTTPTransport(std::string address,
                                                                                std::uint16_t port);

    // Never none: an unreachable or failing printer adds code 2.
    QCoro::Task<std::optional<PrinterStatus>> getDeviceStatus(Driver& driver) override;
    // "host:port": the web-service transports of one printer share its lock.
    std::optional<std::string> deviceKey() const override;

    const std::string& address() const { return _address; }
    std::uint16_t port() const { return _port; }
    // The printer's answer to the last delivered document.
    const std::optional<std::string>& lastReply() const { return _lastReply; }

    // The answer time-out of one exchange: twice the answer time-out for the fiscal report,
    // the connect time-out for a text on the printer's display, else the answer time-out.
    std::chrono::milliseconds replyTimeout(std::string_view text) const;

    // Time-outs; none takes the configuration's at each request ("printConnectionTimeout" and
    // "printBillWaitTimeout").
    std::optional<std::chrono::milliseconds> connectTimeout;
    std::optional<std::chrono::milliseconds> answerTimeout;
    // The local date of the bill's electronic copy and of the fiscal report.
    std::function<QDate()> today = [] { return QDate::currentDate(); };

  private:
    EpsonUPOSHTTPTransport(std::string address, std::uint16_t port);

    // Printed once the printer has answered the document without refusing it (<response
    // success="false" ...>); the follow-up requests change nothing of that. The fiscal report's
    // attachment goes into the job.
    QCoro::Task<FiscalOutcome> _deliverDocument(PrintJob& job, const BeforeSending& beforeSending) override;

    // One exchange with the printer under the device's lock: the answer's body, none when it is
    // to be ignored. Throws when the exchange fails.
    QCoro::Task<std::optional<std::string>> _sendXMLPayload(std::string text, bool ignoreResponse = false);
    QCoro::Task<void> _followUp(const std::string& text, PrintJob& job);
    QCoro::Task<void> _requestBillAddress();
    QCoro::Task<void> _downloadFiscalReport(PrintJob& job);
    // A GET to the printer, outside the lock; throws when the status is not 2xx.
    QCoro::Task<std::pair<int, std::string>> _get(std::string target);

    std::chrono::milliseconds _connectTimeout() const;
    std::chrono::milliseconds _answerTimeout() const;

    std::string _address;
    std::uint16_t _port;
    std::optional<std::string> _lastReply;
};

// The file name of the day's fiscal report in the printer's listing of the day's folder: the
// first link to a name with "-" and the date (eight digits) and ending in "-ZREPORT.txt", letter
// case aside. None when there is none.
std::optional<std::string> fiscalReportLink(std::string_view listing, std::string_view date);
// The link as a safe path segment: percent-decoded, refused (none) unless a bare file name,
// then percent-encoded.
std::optional<std::string> bareFileSegment(std::string_view link);

}  // namespace km
