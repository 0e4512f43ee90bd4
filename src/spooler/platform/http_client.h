#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QByteArray>

#include <qcoro/qcorotask.h>

#include "foundation/functions.h"

namespace km {

class CertificatePolicy;

struct HttpHeader {
    std::string name;
    std::string value;
    friend bool operator==(const HttpHeader&, const HttpHeader&) = default;
};

// One request, sent with exactly the headers listed, in their order and letter case. The client
// adds only what HTTP/1.1 requires: "Host" first, and "Content-Length" last when the list has none
// and the request has a body or is a POST or PUT. No content or transfer encoding is ever added.
struct HttpRequest {
    std::string method = "GET";
    bool tls = false;
    std::string host;
    std::uint16_t port = 80;
    // Where the connection goes when not empty: a numeric address the host was looked up to before.
    // The host still names the peer (the "Host" header, the TLS server name and certificate).
    std::string address;
    std::string target = "/";  // path and query, sent as written
    std::vector<HttpHeader> headers;
    QByteArray body;

    // From "http://host[:port]/target" or "https://..."; none for any other text.
    static std::optional<HttpRequest> to(std::string method, std::string_view url);

    std::string url() const;
    // The request's bytes. Throws std::invalid_argument when the method, target, a header name or
    // value could change the request's framing (line breaks, controls, spaces where none may be),
    // when the list holds "Host" or "Transfer-Encoding", or when its "Content-Length" is not the
    // body's length.
    QByteArray serialize() const;
    // The request line and the headers for the log; the values of credential headers are hidden.
    std::string describe() const;
};

struct HttpResponse {
    int status = 0;
    std::string reason;
    std::vector<HttpHeader> headers;  // names as received
    QByteArray body;

    // Every value of the header, its name compared without letter case.
    std::vector<std::string> values(std::string_view name) const;
    std::optional<std::string> header(std::string_view name) const;
    bool isSuccess() const { return status >= 200 && status <= 299; }
    bool isRedirect() const;
};

// A failed exchange. Its message names the peer and the reason, never a header value or the body.
// For Status and Redirect the answer came and travels with the error.
class HttpError : public HttpClientError {
  public:
    enum class Kind {
        Connect,         // refused, unknown host or another socket failure
        ConnectTimeout,  // no connection (with its TLS handshake) within the connect time-out
        Tls,             // the TLS handshake failed or the certificate policy refused the peer
        AnswerTimeout,   // the answer did not come within the answer time-out; the link is dropped
        Closed,          // the peer closed before the whole answer
        Protocol,        // the answer is not HTTP/1.x as it must be
        TooLarge,        // the answer's head or body is over the client's limits
        Status,          // the answer's status is outside 200 to 299 (redirects apart)
        Redirect,        // the answer is a redirect (301, 302, 303, 307, 308): it is not followed
    };
    HttpError(Kind kind, const std::string& message, std::optional<HttpResponse> response = std::nullopt);
    Kind kind() const { return _kind; }
    const std::optional<HttpResponse>& response() const { return _response; }
    // The request had left, whole or in part, when the exchange failed: the peer may have acted on
    // it. False when the connection was never made.
    bool requestSent() const { return _requestSent; }
    void setRequestSent() { _requestSent = true; }

  private:
    Kind _kind;
    std::optional<HttpResponse> _response;
    bool _requestSent = false;
};

// A small HTTP/1.1 client: one connection per exchange, closed at its end. Connect and answer
// time-outs are kept apart; the answer time-out runs once for the status and headers and once
// more for the body. Redirects are reported, not followed. Credentials are never logged.
class HttpClient {
  public:
    std::chrono::milliseconds connectTimeout{5000};
    std::chrono::milliseconds answerTimeout{30000};
    // Decides on the certificate of an HTTPS peer.
    std::shared_ptr<CertificatePolicy> certificatePolicy;
    std::size_t maxHeadBytes = 64 * 1024;
    std::size_t maxBodyBytes = 32 * 1024 * 1024;

    HttpClient();

    // The answer when its status is 2xx; otherwise throws HttpError (see its kinds). A request
    // that cannot be sent safely throws std::invalid_argument before anything is sent.
    QCoro::Task<HttpResponse> send(HttpRequest request);

    // The request to send after a redirect answer to `request`: the same method, headers and body
    // at the location, resolved against the request's address when relative (and to the same
    // numeric address while the host stays). None when the location is not an http or https
    // address.
    static std::optional<HttpRequest> redirected(const HttpRequest& request, std::string_view location);
};

// The text in ISO-8859-1, one byte per character; none when it is not valid UTF-8 or holds a
// character outside ISO-8859-1.
std::optional<QByteArray> latin1Bytes(std::string_view utf8);

}  // namespace km
