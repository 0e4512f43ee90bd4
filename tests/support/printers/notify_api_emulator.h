#pragma once

#include <string>

#include <QByteArray>

#include "http_printer_emulator.h"

namespace km::test {

// The notification service of the point-of-sale system on loopback: every request is recorded and
// answered as the service answers a message it accepted for its one recipient, unless the test
// scripts another answer (enqueue, defaultAnswer).
class NotifyApiEmulator : public HttpPrinterEmulator {
  public:
    NotifyApiEmulator() {
        defaultAnswer = HttpAnswer::ok(R"({"ok":true,"total":1,"failed":0})");
        defaultAnswer.headers = {{"Content-Type", "application/json"}};
    }

    // The API address to configure: "http://127.0.0.1:<port>" (or https after startTls).
    std::string apiUrl() const { return url(""); }

    // The body of a recorded request.
    static QByteArray bodyOf(const QByteArray& request) {
        const qsizetype end = request.indexOf("\r\n\r\n");
        return end < 0 ? QByteArray() : request.mid(end + 4);
    }
};

}  // namespace km::test
