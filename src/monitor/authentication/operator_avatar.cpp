/*
 * Shows an operator's picture in a circle, or the initials until there is one. The constructor
 * checks the address with pictureUrl() and looks in a cache shared by all avatars; on a miss,
 * fetch() starts a download and returns at once. When the reply finishes, the picture goes into
 * the cache and, if the avatar still lives, into _picture, followed by a repaint and
 * pictureLoaded. A failed download leaves the initials in place.
 */
#include "operator_avatar.h"

#include <QAuthenticator>
#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>
#include <memory>

#include "foundation/logger.h"
#include "monitor/theme.h"

namespace km {

namespace {

// Made at the first use rather than at program start, when no QGuiApplication may exist yet for
// pixmaps.
QHash<QString, QPixmap>& pictureCache() {
    static QHash<QString, QPixmap> cache;
    return cache;
}

}  // namespace

OperatorAvatar::OperatorAvatar(const QString& initials, const std::optional<std::string>& imageUrl,
                               QNetworkAccessManager* network, QWidget* parent, PictureLimits limits)
    : QWidget(parent), _initials(initials) {
    setFixedSize(48, 48);
    setAccessibleName(initials);
    if (!imageUrl) return;
    const auto url = pictureUrl(*imageUrl);
    if (!url) return;
    const QString key = url->toString();
    // A picture found here is set before anyone can connect to the avatar, so no pictureLoaded
    // follows; hasPicture() tells.
    if (auto cached = pictureCache().constFind(key); cached != pictureCache().constEnd()) {
        _picture = *cached;
        return;
    }
    // Without a network manager nothing is fetched and the initials stay.
    if (network) fetch(*url, network, limits);
}

std::optional<QUrl> OperatorAvatar::pictureUrl(const std::string& imageUrl) {
    QUrl url(QString::fromStdString(imageUrl), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return std::nullopt;
    // Removed before the address serves as cache key and request, so addresses that differ only in
    // their log-in share one picture.
    url.setUserInfo(QString());
    return url;
}

void OperatorAvatar::clearCacheForTests() {
    pictureCache().clear();
}

void OperatorAvatar::fetch(const QUrl& url, QNetworkAccessManager* network, PictureLimits limits) {
    QNetworkRequest request(url);
    // A picture is public: no stored cookies or log-ins go with it, and a redirect may not leave
    // https for http.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = network->get(request);
    // A server asking for a log-in gets none.
    QObject::connect(network, &QNetworkAccessManager::authenticationRequired, reply,
                     [reply](QNetworkReply* asking, QAuthenticator*) {
                         // The manager is shared between avatars, so its signal also arrives for
                         // other replies; each handler aborts only its own.
                         if (asking == reply) reply->abort();
                     });
    // A picture too large or too slow is dropped whole; why is logged once it has finished.
    auto dropped = std::make_shared<std::string>();
    const auto drop = [reply, dropped](std::string why) {
        // Only the first reason counts, and a reply already finished is left alone.
        if (!dropped->empty() || reply->isFinished()) return;
        *dropped = std::move(why);
        // abort() makes the reply emit finished, whose handler reads the reason, so the reason has
        // to be stored before this call.
        reply->abort();
    };
    const auto checkSize = [drop, limits](qint64 bytes) {
        // The limit itself is still allowed: with the default, 4194304 bytes pass and 4194305 are
        // dropped.
        if (bytes > limits.maxBytes) drop("larger than " + std::to_string(limits.maxBytes) + " bytes");
    };
    // A declared length over the limit ends the download as soon as the headers arrive. Without
    // that header, known stays false and the progress check below decides.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, checkSize] {
        bool known = false;
        const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known) checkSize(length);
    });
    // total is -1 while the size is unknown, and the larger value is then the bytes received: 5000
    // of -1 checks 5000.
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [checkSize](qint64 received, qint64 total) { checkSize(std::max(received, total)); });
    // The time runs from the start of the request and progress does not extend it. With the reply
    // as context, the timer does nothing once the reply is deleted.
    QTimer::singleShot(limits.timeoutMs, reply, [drop, limits] {
        drop("not received within " + std::to_string(limits.timeoutMs) + " ms");
    });
    QPointer<OperatorAvatar> self(this);
    const QString key = url.toString();
    // The reply, not the avatar, is the context: a picture that arrives after its avatar has gone
    // is still cached for later ones.
    QObject::connect(reply, &QNetworkReply::finished, reply, [self, reply, key, dropped] {
        reply->deleteLater();
        // Tested before the error, because a dropped reply also reports one, that of the abort.
        if (!dropped->empty()) {
            Logging::logger().w("Operator picture dropped: " + *dropped);
            return;
        }
        if (reply->error() != QNetworkReply::NoError) {
            // The address may carry a key in its query: only the error's code is logged.
            Logging::logger().w("Operator picture not loaded, network error " +
                                std::to_string(int(reply->error())));
            return;
        }
        QPixmap picture;
        if (!picture.loadFromData(reply->readAll())) {
            Logging::logger().w("Operator picture not readable");
            return;
        }
        // Stored under the address asked for, even after a redirect, as the constructor looks it
        // up by that. Failures are not stored, so an avatar made later tries again.
        pictureCache().insert(key, picture);
        if (!self) return;
        self->_picture = picture;
        self->update();
        emit self->pictureLoaded();
    });
}

void OperatorAvatar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath circle;
    circle.addEllipse(QRectF(rect()));
    if (!_picture.isNull()) {
        // The clip keeps the picture's corners outside the circle unpainted.
        p.setClipPath(circle);
        p.drawPixmap(rect(),
                     _picture.scaled(size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
        return;
    }
    p.fillPath(circle, Theme::primary());
    p.setPen(Theme::onPrimary());
    QFont f = Theme::titleMedium();
    p.setFont(f);
    p.drawText(rect(), Qt::AlignCenter, _initials);
}

}  // namespace km
