/*
 * Posts a print job as a JSON message to the notification service and turns the reply into a plain
 * true or false. A delivery first checks the access token and the endpoint, then waits for the
 * transport's lock, and from there on builds the body, sends it and judges the reply. The last
 * response text is shared state, which is why it is cleared and filled under that lock. The e-mail
 * and Telegram variants differ in their channel name, which also decides whether a subject is
 * sent.
 */
#include "notify_api_transport.h"

#include <QHostAddress>
#include <QString>

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include "foundation/json.h"
#include "foundation/logger.h"
#include "model/config/apis.h"
#include "model/config/configuration.h"
#include "spooler/platform/certificate_policy.h"
#include "spooler/platform/http_client.h"

namespace km {

namespace {

MorvexLogger& log() {
    return Logging::logger();
}

// A text as it is, null as the empty text, anything else in its JSON form.
std::string textOf(const boost::json::value& v) {
    if (v.is_string()) return std::string(v.get_string());
    if (v.is_null()) return {};
    return json::textForm(v);
}

// Counts UTF-16 units, not bytes: "è" counts 1 although it takes two bytes in UTF-8, and null
// counts 0.
qsizetype lengthOf(const boost::json::value& v) {
    return QString::fromStdString(textOf(v)).size();
}

// Lists the names without their values, so the log shows the shape of a body and not its content:
// "[channel, target, html, text]" for Telegram.
std::string keysOf(const boost::json::object& o) {
    std::string text = "[";
    bool first = true;
    for (const auto& entry : o) {
        if (!first) text += ", ";
        first = false;
        text += std::string(entry.key());
    }
    return text + "]";
}

// The switch has no default, so a compiler that checks enum switches can point out a new kind; a
// value outside the list falls through to the last return.
std::string kindName(HttpError::Kind kind) {
    switch (kind) {
        case HttpError::Kind::Connect:
            return "connessione";
        case HttpError::Kind::ConnectTimeout:
            return "tempo di connessione scaduto";
        case HttpError::Kind::Tls:
            return "connessione sicura";
        case HttpError::Kind::AnswerTimeout:
            return "tempo di risposta scaduto";
        case HttpError::Kind::Closed:
            return "connessione chiusa";
        case HttpError::Kind::Protocol:
            return "risposta non valida";
        case HttpError::Kind::TooLarge:
            return "risposta troppo grande";
        case HttpError::Kind::Status:
            return "stato";
        case HttpError::Kind::Redirect:
            return "reindirizzamento";
    }
    return "sconosciuto";
}

// The bearer token may travel to this address: https, or plain http to this machine itself.
bool carriesTokenSafely(const HttpRequest& request) {
    if (request.tls) return true;
    const QString host = QString::fromStdString(request.host);
    return host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0 ||
           QHostAddress(host).isLoopback();
}

// Drops every slash at the end, since kPath brings its own: a base ending in "/api//" gives
// "/api/v3/notifications/send".
std::string endpointOf(std::string apiUrl) {
    while (apiUrl.ends_with('/')) apiUrl.pop_back();
    return apiUrl + NotifyApiTransport::kPath;
}

}  // namespace

NotifyApiTransport::NotifyApiTransport(std::string channel, std::string target)
    : certificatePolicy(CertificatePolicy::systemAuthorities()),
      _channel(std::move(channel)),
      _target(std::move(target)) {}

// Uses new because the constructor is private, out of reach for std::make_shared.
std::shared_ptr<EmailTransport> EmailTransport::create(std::string address) {
    return std::shared_ptr<EmailTransport>(new EmailTransport(std::move(address)));
}

std::shared_ptr<TelegramTransport> TelegramTransport::create(std::string address) {
    return std::shared_ptr<TelegramTransport>(new TelegramTransport(std::move(address)));
}

// Failures of the payload, the exchange or the reply are logged and come back as false. The
// refusals for token and address come before the lock, so such a job does not queue behind a
// running delivery.
QCoro::Task<bool> NotifyApiTransport::deliver(PrintJob job) {
    // Read anew for each job, so a changed address applies from the next delivery on.
    const std::string endpoint = endpointOf(Configuration::instance().apiUrl);
    log().i(_channel + " transport: deliver called for target=" + _target + " endpoint=" + endpoint);
    if (!Apis::isTokenPresent()) {
        log().e(_channel + " transport: Apis.token is empty/null — cannot authenticate POST to " + endpoint);
        co_return false;
    }
    // An address that does not parse and one that would expose the token end the same way, before
    // the token is put into any request.
    std::optional<HttpRequest> request = HttpRequest::to("POST", endpoint);
    if (!request || !carriesTokenSafely(*request)) {
        log().e(_channel + " transport: l'indirizzo " + endpoint +
                " non è un indirizzo https: il token di accesso non viene inviato");
        co_return false;
    }

    // No limit is given for this wait. The guard lives until the method returns, so it also covers
    // the network exchange.
    QCoro::Task<std::optional<AsyncLock::Guard>> locking = lock().lock();
    const std::optional<AsyncLock::Guard> guard = co_await locking;

    // Cleared before anything can fail, so that a delivery without a reply does not log the
    // response of the job before it.
    _lastResponse.clear();
    if (!job.doc.payload) {
        log().e(_channel + " transport: job.doc.payload is null");
        co_return false;
    }
    bool delivered = false;
    try {
        const boost::json::value payload = json::parse(*job.doc.payload);
        if (!payload.is_object()) throw std::invalid_argument("the payload is not a JSON object");
        const boost::json::object& content = payload.get_object();
        // A missing key becomes JSON null instead of being left out. The body therefore holds
        // "html" and "text" in every case, and the at() calls in the log text below find them.
        const auto item = [&content](std::string_view key) {
            const auto* v = content.if_contains(key);
            return v ? *v : boost::json::value(nullptr);
        };
        // The same flag guards adding the subject and reading it back for the log; at("subject")
        // would throw for the other channel.
        const bool isEmail = _channel == "Email";
        boost::json::object body;
        body["channel"] = _channel;
        body["target"] = _target;
        if (isEmail) body["subject"] = item("subject");
        body["html"] = item("html");
        body["text"] = item("text");
        log().d([&] {
            return _channel + " transport: POST " + endpoint + " body keys=" + keysOf(body) + " subject=\"" +
                   (isEmail ? textOf(body.at("subject")) : std::string()) +
                   "\" html.len=" + std::to_string(lengthOf(body.at("html"))) +
                   " text.len=" + std::to_string(lengthOf(body.at("text")));
        });

        const std::string bodyText = json::serialize(body);
        request->headers = {{"Content-Type", "application/json"},
                            {"Authorization", "Bearer " + *Apis::token()}};
        request->body = QByteArray(bodyText.data(), qsizetype(bodyText.size()));
        // The client is set up from the public fields for each delivery, so changing a time-out or
        // the policy takes effect with the next job.
        HttpClient client;
        client.connectTimeout = connectTimeout;
        client.answerTimeout = answerTimeout.value_or(PrintTimeouts::answer());
        client.certificatePolicy = certificatePolicy;
        QCoro::Task<HttpResponse> sending = client.send(std::move(*request));
        const HttpResponse response = co_await sending;

        // Stored before parsing, so the log line shows the text even when it is not JSON.
        _lastResponse = response.body.toStdString();
        boost::json::value reply;
        // The inner try keeps a parse error away from the outer handlers: reply stays null, ok
        // becomes a null pointer, and the status and body are still logged below.
        try {
            reply = json::parse(_lastResponse);
        } catch (const std::exception&) {
            // Not JSON: not delivered.
        }
        const auto* ok = reply.is_object() ? reply.get_object().if_contains("ok") : nullptr;
        // All conditions must hold: status 201 with {"ok": true} is not delivered, nor is status
        // 200 with {"ok": "true"}, where the value is a string.
        delivered = response.status == 200 && ok && ok->is_bool() && ok->get_bool();
        log().i(_channel + " transport: response status=" + std::to_string(response.status) +
                " ok=" + (delivered ? "true" : "false") + " body=" + logExcerpt(_lastResponse));
        if (delivered) {
            // Since delivered is true, reply is known to be an object here. With {"ok": true,
            // "failed": 2, "total": 5} the warning says "2/5 failed" and the result stays true.
            const boost::json::object& o = reply.get_object();
            const auto* failed = o.if_contains("failed");
            const bool someFailed = failed && failed->is_number() && failed->to_number<double>() > 0;
            if (someFailed) {
                const auto* total = o.if_contains("total");
                log().w("Partial " + _channel + " delivery: " + json::textForm(*failed) + "/" +
                        (total ? json::textForm(*total) : std::string("null")) + " failed");
            }
        }
    } catch (const HttpError& e) {
        // The error may carry a response; its body then replaces the cleared text. Without one the
        // text stays empty and the status is logged as "-".
        if (e.response()) _lastResponse = e.response()->body.toStdString();
        const std::string status = e.response() ? std::to_string(e.response()->status) : std::string("-");
        log().e(_channel + " transport: HTTP error type=" + kindName(e.kind()) + " status=" + status +
                " message=" + e.what() + " response=" + logExcerpt(_lastResponse));
        delivered = false;
    } catch (const std::exception& e) {
        log().e(_channel + " transport: unexpected error: " + e.what());
        // Needed when something throws after the reply was judged, because delivered may already
        // be true by then.
        delivered = false;
    }
    co_return delivered;
}

}  // namespace km
