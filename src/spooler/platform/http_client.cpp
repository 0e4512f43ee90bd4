/*
 * Turns a request into bytes, carries them over a new link and parses what comes back into a
 * response or an error with a kind. A request is checked and serialized before any connection is
 * tried, so a malformed one costs no traffic. The answer is then read through one growing buffer:
 * head and body are cut from its front in turn, and bytes that arrive early wait there for the
 * next step. An answer outside 2xx leaves as an error that carries the response. Following a
 * redirect is left to the caller, who can have the next request built from the old one and the
 * location.
 */
#include "http_client.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include <QDeadlineTimer>
#include <QStringDecoder>
#include <QUrl>

#include "certificate_policy.h"
#include "foundation/logger.h"
#include "tcp_link.h"

namespace km {

namespace {

// The sizes are compared first because std::equal reads b for the whole length of a. The casts
// matter too: std::tolower is undefined for a negative char, which a byte above 0x7F can be.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Gives a view into the caller's text, valid as long as that text is. Line breaks are not
// stripped, so a check made after trimming still sees them.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// The characters of a token (RFC 9110): method and header names.
bool isToken(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u)) continue;
        if (std::string_view("!#$%&'*+-.^_`|~").find(c) == std::string_view::npos) return false;
    }
    return true;
}

// A CR or LF would end the header line and let the rest of the value pass as another header. Tabs,
// bytes above 0x7F and an empty value are accepted.
bool isSafeValue(std::string_view text) {
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u == '\r' || u == '\n' || u == 0 || (u < 0x20 && u != '\t') || u == 0x7F) return false;
    }
    return true;
}

// A space would end the target early within the request line. Bytes above 0x7F pass, since the
// target is sent as written.
bool isSafeTarget(std::string_view text) {
    if (text.empty() || (text.front() != '/' && text != "*")) return false;
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7F) return false;
    }
    return true;
}

// The whole text must be one number: " 42 " gives 42, while "12a", "+5", "-5", an empty text and a
// value too big for size_t give none.
std::optional<std::size_t> decimal(std::string_view text) {
    text = trimmed(text);
    std::size_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Both the log text and the redirect rule ask here, so a name added to this list is hidden in the
// log and also dropped when a redirect changes the peer.
bool isCredential(std::string_view name) {
    return equalsIgnoringCase(name, "Authorization") || equalsIgnoringCase(name, "Proxy-Authorization") ||
           equalsIgnoringCase(name, "Cookie");
}

std::uint16_t defaultPort(bool tls) {
    return tls ? 443 : 80;
}

// A colon in the host can only be an IPv6 address, which needs brackets to keep its colons apart
// from the port's: "fe80::1" with port 8080 becomes "[fe80::1]:8080". The scheme's default port is
// left out. The URL and the "Host" header share this text.
std::string authority(const HttpRequest& r) {
    std::string text = r.host.find(':') != std::string::npos ? "[" + r.host + "]" : r.host;
    if (r.port != defaultPort(r.tls)) text += ":" + std::to_string(r.port);
    return text;
}

// For messages: the port is shown even when it is the default, and an IPv6 host gets no brackets,
// so the text is not meant to be parsed back.
std::string peerOf(const HttpRequest& r) {
    return r.host + ":" + std::to_string(r.port);
}

std::string milliseconds(std::chrono::milliseconds limit) {
    return std::to_string(limit.count()) + " ms";
}

}  // namespace

std::optional<HttpRequest> HttpRequest::to(std::string method, std::string_view url) {
    HttpRequest r;
    r.method = std::move(method);
    const auto schemeEnd = url.find("://");
    if (schemeEnd == std::string_view::npos) return std::nullopt;
    const std::string scheme = lowered(url.substr(0, schemeEnd));
    if (scheme != "http" && scheme != "https") return std::nullopt;
    r.tls = scheme == "https";
    std::string_view rest = url.substr(schemeEnd + 3);
    const auto authorityEnd = rest.find_first_of("/?#");
    std::string_view hostPort = rest.substr(0, authorityEnd);
    rest = authorityEnd == std::string_view::npos ? std::string_view() : rest.substr(authorityEnd);
    // User information in an address is refused: it would travel nowhere the caller sees.
    if (hostPort.empty() || hostPort.find('@') != std::string_view::npos) return std::nullopt;
    std::string_view portText;
    // An IPv6 host is stored without its brackets, as the connection takes it; authority() puts
    // them back. After the closing bracket nothing but a colon and a port may follow.
    if (hostPort.front() == '[') {
        const auto close = hostPort.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        r.host = std::string(hostPort.substr(1, close - 1));
        const std::string_view after = hostPort.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return std::nullopt;
            portText = after.substr(1);
        }
    } else {
        // The first colon splits host from port, so an IPv6 address without brackets is refused:
        // "fe80::1" leaves ":1" as the port text, which is no number.
        const auto colon = hostPort.find(':');
        r.host = std::string(hostPort.substr(0, colon));
        if (colon != std::string_view::npos) portText = hostPort.substr(colon + 1);
    }
    if (r.host.empty()) return std::nullopt;
    r.port = defaultPort(r.tls);
    if (!portText.empty()) {
        const auto port = decimal(portText);
        // The range is checked before the cast to 16 bits, which would turn 65616 into port 80.
        if (!port || *port == 0 || *port > 65535) return std::nullopt;
        r.port = static_cast<std::uint16_t>(*port);
    }
    // The fragment is for the client side and does not travel. When there is none, find gives npos
    // and the text stays whole.
    rest = rest.substr(0, rest.find('#'));
    r.target = rest.empty() ? "/" : (rest.front() == '?' ? "/" + std::string(rest) : std::string(rest));
    return r;
}

std::string HttpRequest::url() const {
    return std::string(tls ? "https://" : "http://") + authority(*this) + target;
}

// All checks come before the first byte is written, so the caller gets the complete request or an
// exception.
QByteArray HttpRequest::serialize() const {
    if (!isToken(method)) throw std::invalid_argument("HTTP method not allowed");
    if (!isSafeTarget(target)) throw std::invalid_argument("HTTP target not allowed");
    // A space, slash or "@" in the host would shift the borders of the authority in the URL and
    // the "Host" line.
    if (host.empty() || !isSafeValue(host) || host.find_first_of(" /@") != std::string::npos)
        throw std::invalid_argument("HTTP host not allowed");
    bool hasLength = false;
    for (const HttpHeader& h : headers) {
        if (!isToken(h.name)) throw std::invalid_argument("HTTP header name not allowed");
        if (!isSafeValue(h.value))
            throw std::invalid_argument("HTTP header " + h.name + ": value not allowed");
        // Either header given by the caller would contradict the framing written below, which is
        // one "Host" line and a body measured by its length.
        if (equalsIgnoringCase(h.name, "Host") || equalsIgnoringCase(h.name, "Transfer-Encoding"))
            throw std::invalid_argument("HTTP header " + h.name + " is set by the client");
        // A caller may list the length itself to choose its place among the headers, but once and
        // with the right number. An unreadable value decodes to none, which differs from any size
        // and so throws as well.
        if (equalsIgnoringCase(h.name, "Content-Length")) {
            if (hasLength) throw std::invalid_argument("HTTP header Content-Length given twice");
            hasLength = true;
            if (decimal(h.value) != std::size_t(body.size()))
                throw std::invalid_argument("HTTP header Content-Length differs from the body's length");
        }
    }
    QByteArray out;
    out.reserve(body.size() + 512);
    // The three parts are copied into the output before the call returns, so temporaries may be
    // passed.
    auto line = [&out](std::string_view a, std::string_view b = {}, std::string_view c = {}) {
        out.append(a.data(), qsizetype(a.size()));
        out.append(b.data(), qsizetype(b.size()));
        out.append(c.data(), qsizetype(c.size()));
        out.append("\r\n");
    };
    line(method + " " + target, " HTTP/1.1");
    line("Host: ", authority(*this));
    for (const HttpHeader& h : headers) line(h.name, ": ", h.value);
    // A POST or PUT with an empty body gets "Content-Length: 0", which tells the peer not to wait
    // for one; a GET without a body gets no such line.
    if (!hasLength && (!body.isEmpty() || method == "POST" || method == "PUT"))
        line("Content-Length: ", std::to_string(body.size()));
    out.append("\r\n");
    out.append(body);
    return out;
}

// A credential header keeps its name and shows a placeholder for its value; of the body just the
// size is given.
std::string HttpRequest::describe() const {
    std::string text = method + " " + url();
    for (const HttpHeader& h : headers)
        text += " | " + h.name + ": " + (isCredential(h.name) ? "<nascosto>" : h.value);
    text += " | " + std::to_string(body.size()) + " byte";
    return text;
}

// Repeated headers stay separate values in the order received, which lets the reader of the body
// compare several lengths.
std::vector<std::string> HttpResponse::values(std::string_view name) const {
    std::vector<std::string> out;
    for (const HttpHeader& h : headers)
        if (equalsIgnoringCase(h.name, name)) out.push_back(h.value);
    return out;
}

// The first match wins. None means the header is absent; a header present without a value gives an
// empty string.
std::optional<std::string> HttpResponse::header(std::string_view name) const {
    for (const HttpHeader& h : headers)
        if (equalsIgnoringCase(h.name, name)) return h.value;
    return std::nullopt;
}

// Other 3xx statuses, such as 304, are not redirects here and end in send() as a Status error.
bool HttpResponse::isRedirect() const {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

HttpError::HttpError(Kind kind, const std::string& message, std::optional<HttpResponse> response)
    : HttpClientError(message), _kind(kind), _response(std::move(response)) {}

namespace {

// Reads one answer from an open link: the head, then the body as its framing says.
class Exchange {
  public:
    // The link and the client are held by reference and must outlive the reading. In send() the
    // link lives in the coroutine's frame, while the client is the HttpClient itself, which must
    // therefore stay alive until the task ends.
    Exchange(TcpLink& link, const HttpClient& client, std::string peer, bool headRequest)
        : _link(link), _client(client), _peer(std::move(peer)), _headRequest(headRequest) {}

    QCoro::Task<HttpResponse> answer() {
        HttpResponse response;
        // One deadline covers the interim answers and the final head together; interim answers do
        // not extend it.
        _deadline = QDeadlineTimer(_client.answerTimeout);
        // Interim answers (100 Continue and the like) are passed over.
        do {
            std::size_t headEnd = 0;
            while ((headEnd = findHeadEnd()) == 0) {
                // Bounds what is held for a peer that sends on without ending its head.
                if (std::size_t(_buffer.size()) > _client.maxHeadBytes) throw tooLarge();
                const bool more = co_await readMore();
                if (!more) throw closedEarly();
            }
            response = parseHead(std::string_view(_buffer.constData(), headEnd));
            // The head is a view into this buffer, so it is parsed, and its texts copied, before
            // its bytes are removed. What follows stays as the start of the body or of the next
            // head.
            _buffer.remove(0, qsizetype(headEnd));
        } while (response.status >= 100 && response.status < 200 && response.status != 101);

        // The body gets a new full limit, so with 30 s an exchange may take nearly 60 s after the
        // request is written.
        _deadline = QDeadlineTimer(_client.answerTimeout);
        // These answers have no body even if a length is given: for HEAD it tells the size a GET
        // would have had. Waiting for those bytes would end in a time-out. The one status below
        // 200 that gets here is 101.
        if (_headRequest || response.status < 200 || response.status == 204 || response.status == 304)
            co_return response;
        const auto encodings = response.values("Transfer-Encoding");
        const auto lengths = response.values("Content-Length");
        // Transfer-Encoding is looked at before Content-Length and overrides it. Chunking must be
        // the last coding, as in "gzip, chunked"; it alone is undone, so the body would still be
        // in gzip.
        if (!encodings.empty()) {
            if (lowered(trimmed(encodings.back())).ends_with("chunked"))
                co_await readChunked(response.body);
            else
                co_await readUntilClosed(response.body);
        } else if (!lengths.empty()) {
            // Repeated lengths are accepted when they agree: "5" and "5" pass, "5" and "6" are a
            // protocol error. The limit is tested before reading, so an oversized body is refused
            // on its announced length.
            const auto length = decimal(lengths.front());
            for (const auto& other : lengths)
                if (!length || decimal(other) != length) throw protocol();
            if (*length > _client.maxBodyBytes) throw tooLarge();
            while (std::size_t(_buffer.size()) < *length) {
                const bool more = co_await readMore();
                if (!more) throw closedEarly();
            }
            response.body = _buffer.left(qsizetype(*length));
        } else {
            // With neither header, the peer's close is what ends the body.
            co_await readUntilClosed(response.body);
        }
        co_return response;
    }

  private:
    // Appends what arrives; false when the peer has closed.
    QCoro::Task<bool> readMore() {
        // Each read gets what is left of the deadline, not the full time-out, so a peer that sends
        // a byte at a time cannot stretch the limit.
        if (_deadline.hasExpired()) throw timeout();
        const auto limit = std::chrono::milliseconds(_deadline.remainingTime());
        std::optional<QByteArray> chunk;
        try {
            chunk = co_await _link.read(limit);
        } catch (const LinkError& e) {
            // A close is returned, not thrown, because its meaning depends on the caller: the
            // normal end in readUntilClosed, an early one elsewhere.
            if (e.kind() == LinkError::Kind::Closed) co_return false;
            throw HttpError(HttpError::Kind::Connect, e.what());
        }
        if (!chunk) throw timeout();
        _buffer += *chunk;
        co_return true;
    }

    QCoro::Task<void> readUntilClosed(QByteArray& body) {
        for (;;) {
            // Tested again after each read, so the last piece before the close is counted too.
            if (std::size_t(_buffer.size()) > _client.maxBodyBytes) throw tooLarge();
            const bool more = co_await readMore();
            if (!more) break;
        }
        body = std::exchange(_buffer, QByteArray());
    }

    // Each turn takes a size line in hexadecimal, that many bytes and a line break. In
    // "5;x=1\r\nhello\r\n0\r\n\r\n" the extension after the semicolon is dropped, "hello" is
    // added, and size 0 ends the loop.
    QCoro::Task<void> readChunked(QByteArray& body) {
        for (;;) {
            qsizetype lineEnd;
            while ((lineEnd = _buffer.indexOf("\r\n")) < 0) {
                if (_buffer.size() > 4096) throw protocol();
                const bool more = co_await readMore();
                if (!more) throw closedEarly();
            }
            std::string_view sizeText(_buffer.constData(), std::size_t(lineEnd));
            sizeText = trimmed(sizeText.substr(0, sizeText.find(';')));
            std::size_t size = 0;
            const auto [end, error] =
                std::from_chars(sizeText.data(), sizeText.data() + sizeText.size(), size, 16);
            if (sizeText.empty() || error != std::errc() || end != sizeText.data() + sizeText.size())
                throw protocol();
            // The size text points into the buffer, so it is decoded before this removal.
            _buffer.remove(0, lineEnd + 2);
            if (size == 0) break;
            // The first test keeps the sum in the second, and the size + 2 below, from wrapping
            // round on a huge size.
            if (size > _client.maxBodyBytes || std::size_t(body.size()) + size > _client.maxBodyBytes)
                throw tooLarge();
            while (std::size_t(_buffer.size()) < size + 2) {
                const bool more = co_await readMore();
                if (!more) throw closedEarly();
            }
            // The two bytes after the data must be its line break; anything else means that the
            // size and the data disagree.
            if (_buffer.mid(qsizetype(size), 2) != "\r\n") throw protocol();
            body += _buffer.left(qsizetype(size));
            _buffer.remove(0, qsizetype(size) + 2);
        }
        // The trailer section, possibly empty, ends with an empty line.
        while (!_buffer.startsWith("\r\n") && _buffer.indexOf("\r\n\r\n") < 0) {
            // Trailer lines are waited for and bounded, but not added to the response's headers.
            if (_buffer.size() > 16384) throw tooLarge();
            const bool more = co_await readMore();
            if (!more) throw closedEarly();
        }
    }

    // The length of the head with its empty line, 0 while it is incomplete.
    std::size_t findHeadEnd() const {
        // Bare line feeds are accepted as well, and the earlier empty line wins because the body
        // may contain the other form. With "\r\n\r\n" at 20 and "\n\n" at 50 the head is 24 bytes
        // long; with the positions swapped it is 22.
        const qsizetype crlf = _buffer.indexOf("\r\n\r\n");
        const qsizetype lf = _buffer.indexOf("\n\n");
        if (crlf >= 0 && (lf < 0 || crlf + 2 <= lf)) return std::size_t(crlf + 4);
        if (lf >= 0) return std::size_t(lf + 2);
        return 0;
    }

    HttpResponse parseHead(std::string_view head) const {
        HttpResponse response;
        bool first = true;
        while (!head.empty()) {
            const auto end = head.find('\n');
            std::string_view line = head.substr(0, end);
            head = end == std::string_view::npos ? std::string_view() : head.substr(end + 1);
            // Lines are split at the line feed, so the carriage return before it is still there to
            // take off.
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            if (line.empty()) break;
            if (first) {
                first = false;
                // "HTTP/1.1 200 OK"
                if (!line.starts_with("HTTP/1.") || line.size() < 12 || line[8] != ' ') throw protocol();
                // The code sits at positions 9 to 11 of the status line, with a space at 8 and, if
                // a reason follows, at 12. The lower bound also turns away a short code: "20 " is
                // trimmed to 20.
                const auto code = decimal(line.substr(9, 3));
                if (!code || *code < 100 || *code > 999 || (line.size() > 12 && line[12] != ' '))
                    throw protocol();
                response.status = int(*code);
                response.reason = line.size() > 13 ? std::string(line.substr(13)) : std::string();
                continue;
            }
            const auto colon = line.find(':');
            // A continuation line that starts with a blank fails here too, as its name is not a
            // token.
            if (colon == std::string_view::npos || !isToken(line.substr(0, colon))) throw protocol();
            response.headers.push_back(
                {std::string(line.substr(0, colon)), std::string(trimmed(line.substr(colon + 1)))});
        }
        // Still set when the head began with an empty line, so there was no status line.
        if (first) throw protocol();
        return response;
    }

    HttpError timeout() const {
        return HttpError(HttpError::Kind::AnswerTimeout,
                         "Nessuna risposta da " + _peer + " entro " + milliseconds(_client.answerTimeout));
    }
    HttpError closedEarly() const {
        return HttpError(HttpError::Kind::Closed,
                         _peer + " ha chiuso la connessione prima della risposta completa");
    }
    HttpError protocol() const {
        return HttpError(HttpError::Kind::Protocol, "Risposta HTTP non valida da " + _peer);
    }
    HttpError tooLarge() const {
        return HttpError(HttpError::Kind::TooLarge, "Risposta troppo grande da " + _peer);
    }

    TcpLink& _link;
    const HttpClient& _client;
    std::string _peer;
    bool _headRequest;
    // Bytes received and not yet consumed, shared by all the reading steps.
    QByteArray _buffer;
    // Set by answer() for the head and again for the body; readMore() measures against it.
    QDeadlineTimer _deadline;
};

// The default gathers the other link failures, a close while connecting included, under Connect.
HttpError::Kind kindOf(const LinkError& e) {
    switch (e.kind()) {
        case LinkError::Kind::ConnectTimeout:
            return HttpError::Kind::ConnectTimeout;
        case LinkError::Kind::Tls:
            return HttpError::Kind::Tls;
        default:
            return HttpError::Kind::Connect;
    }
}

}  // namespace

HttpClient::HttpClient() : certificatePolicy(CertificatePolicy::systemAuthorities()) {}

// The request is taken by value so that it stays in the coroutine's frame across the waits, even
// if the caller passed a temporary.
QCoro::Task<HttpResponse> HttpClient::send(HttpRequest request) {
    // Comes before the link so that std::invalid_argument is thrown with no connection opened.
    const QByteArray bytes = request.serialize();
    const std::string peer = peerOf(request);
    Logging::logger().d([&request] { return "HttpClient -> " + request.describe(); });

    TcpLink link;
    try {
        if (request.tls) {
            // The policy is a public field and may have been emptied; the system's authorities
            // then decide, so a certificate check still takes place.
            std::shared_ptr<CertificatePolicy> policy =
                certificatePolicy ? certificatePolicy : CertificatePolicy::systemAuthorities();
            co_await link.connectTls(request.host, request.port, connectTimeout, policy, request.address);
        } else {
            co_await link.connect(request.host, request.port, connectTimeout, request.address);
        }
        link.write(bytes);
    } catch (const LinkError& e) {
        throw HttpError(kindOf(e), e.what());
    }

    Exchange exchange(link, *this, peer, request.method == "HEAD");
    std::optional<HttpResponse> answered;
    try {
        answered = co_await exchange.answer();
    } catch (HttpError& e) {
        // Changes the caught object itself, which the bare throw passes on with the mark. Errors
        // thrown while connecting do not go through here and stay unmarked.
        e.setRequestSent();
        throw;
    }
    HttpResponse response = std::move(*answered);
    // Closed before the status is judged, so a refused answer releases its connection as well.
    link.close();
    Logging::logger().d([&] {
        return "HttpClient <- " + peer + " " + std::to_string(response.status) + ", " +
               std::to_string(response.body.size()) + " byte";
    });
    if (response.isSuccess()) co_return response;
    // Taken now because the response is moved into the error below.
    const std::string status = std::to_string(response.status);
    HttpError refused =
        response.isRedirect()
            ? HttpError(HttpError::Kind::Redirect,
                        peer + " ha risposto con un reindirizzamento (" + status + ")", std::move(response))
            : HttpError(HttpError::Kind::Status, peer + " ha risposto con lo stato " + status,
                        std::move(response));
    refused.setRequestSent();
    throw refused;
}

std::optional<HttpRequest> HttpClient::redirected(const HttpRequest& request, std::string_view location) {
    const std::string_view text = trimmed(location);
    if (text.empty() || !isSafeValue(text)) return std::nullopt;
    const QUrl base(QString::fromStdString(request.url()));
    const QUrl next(QString::fromUtf8(text.data(), qsizetype(text.size())));
    if (!next.isValid()) return std::nullopt;
    const QUrl resolved = base.resolved(next);
    // The fully encoded form turns spaces and non-ASCII characters into percent escapes, so the
    // target passes the checks of serialize(). Parsing it again refuses schemes other than http
    // and https, and user information.
    auto result = HttpRequest::to(request.method, resolved.toString(QUrl::FullyEncoded).toStdString());
    if (!result) return std::nullopt;
    // A "Content-Length" in the list still fits, since the body is copied unchanged.
    result->headers = request.headers;
    result->body = request.body;
    // Credentials stay with the peer they were meant for.
    if (QString::fromStdString(result->host)
            .compare(QString::fromStdString(request.host), Qt::CaseInsensitive) == 0)
        result->address = request.address;
    // A change of scheme or port counts as another peer too: from https to http on the same host,
    // "Authorization" is dropped while the other headers stay.
    if (result->tls != request.tls || result->host != request.host || result->port != request.port)
        std::erase_if(result->headers, [](const HttpHeader& h) { return isCredential(h.name); });
    return result;
}

// Decodes to UTF-16 first, then narrows: the two bytes of "è" become the single byte 0xE8, while
// "€" (U+20AC) gives none. An empty text gives an empty array, not none.
std::optional<QByteArray> latin1Bytes(std::string_view utf8) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(QByteArrayView(utf8.data(), qsizetype(utf8.size())));
    if (decoder.hasError()) return std::nullopt;
    QByteArray out;
    out.reserve(text.size());
    for (QChar c : text) {
        // A character beyond U+FFFF arrives as two surrogates, both above 0xFF, so it is refused
        // here as well.
        if (c.unicode() > 0xFF) return std::nullopt;
        out += char(c.unicode());
    }
    return out;
}

}  // namespace km
