#pragma once

#include <optional>

#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

class QNetworkAccessManager;

namespace km {

// How much of a picture is taken: a larger one, or one that takes longer to arrive, is dropped.
struct PictureLimits {
    qint64 maxBytes = 4 << 20;
    int timeoutMs = 15'000;
};

// A round 48 by 48 avatar: the operator's picture, fetched once per address and cached for the
// run, or the initials as text while there is no picture.
class OperatorAvatar : public QWidget {
    Q_OBJECT
  public:
    OperatorAvatar(const QString& initials, const std::optional<std::string>& imageUrl,
                   QNetworkAccessManager* network, QWidget* parent = nullptr, PictureLimits limits = {});

    const QString& initials() const { return _initials; }
    bool hasPicture() const { return !_picture.isNull(); }

    // The address a picture is fetched from: an http or https address with a host, its user name
    // and password left out; none for anything else.
    static std::optional<QUrl> pictureUrl(const std::string& imageUrl);

    // Forgets the pictures fetched so far (tests).
    static void clearCacheForTests();

  signals:
    void pictureLoaded();

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    void fetch(const QUrl& url, QNetworkAccessManager* network, PictureLimits limits);

    QString _initials;
    QPixmap _picture;
};

}  // namespace km
