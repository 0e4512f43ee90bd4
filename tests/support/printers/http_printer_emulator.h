#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QByteArray>

#include "test_certificates.h"

class QHostAddress;
class QTcpServer;
class QTcpSocket;

namespace km::test {

// What the emulator answers to one request.
struct HttpAnswer {
    int status = 200;
    std::string reason = "OK";
    std::vector<std::pair<std::string, std::string>> headers;
    QByteArray body;
    int delayMs = 0;       // before the status line
    int bodyDelayMs = 0;   // between the head and the body
    bool hang = false;     // reads the request and never answers
    bool chunked = false;  // the body in chunked transfer coding
    bool closeWithoutAnswer = false;
    bool noLength = false;  // no Content-Length: the body ends when the connection closes

    static HttpAnswer ok(QByteArray body) {
        HttpAnswer a;
        a.body = std::move(body);
        return a;
    }
    static HttpAnswer redirect(int status, std::string location) {
        HttpAnswer a;
        a.status = status;
        a.reason = "Found";
        a.headers.push_back({"Location", std::move(location)});
        return a;
    }
};

// A printer's web server on loopback, plain or TLS: it records every request exactly as its bytes
// arrived and answers from a script (then with the default answer), one request per connection.
class HttpPrinterEmulator {
  public:
    HttpPrinterEmulator();
    ~HttpPrinterEmulator();
    HttpPrinterEmulator(const HttpPrinterEmulator&) = delete;
    HttpPrinterEmulator& operator=(const HttpPrinterEmulator&) = delete;

    bool start();
    bool startTls(const TestIdentity& identity);
    // Once started, it also takes connections at another loopback address, on the same port (a
    // printer a name reaches under two addresses); false when it cannot.
    bool alsoListenOn(const QHostAddress& address);
    // The identity that a TLS emulator shows from the next connection on (a printer whose key changed).
    void useIdentity(const TestIdentity& identity);
    std::uint16_t port() const { return _port; }
    std::string url(const std::string& target) const;

    void enqueue(HttpAnswer answer) { _script.push_back(std::move(answer)); }
    HttpAnswer defaultAnswer;
    // When set, the answer to each request past the script, from its bytes, in place of the default.
    std::function<HttpAnswer(const QByteArray& request)> answerFor;

    // The raw bytes of each complete request, in order.
    const std::vector<QByteArray>& requests() const { return _requests; }
    int connectionCount() const { return _connections; }
    // The most requests it held unanswered at once.
    int mostUnanswered() const { return _mostUnanswered; }

  private:
    class Server;
    struct Session;
    void serve(QTcpSocket* socket);
    void answer(const std::shared_ptr<Session>& session);

    std::unique_ptr<Server> _server;
    std::unique_ptr<Server> _otherServer;
    std::unique_ptr<QObject> _context;
    std::uint16_t _port = 0;
    bool _tls = false;
    std::deque<HttpAnswer> _script;
    std::vector<QByteArray> _requests;
    int _connections = 0;
    int _unanswered = 0;
    int _mostUnanswered = 0;
    std::vector<std::shared_ptr<Session>> _sessions;
};

}  // namespace km::test
