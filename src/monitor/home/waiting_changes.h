#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <QHash>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QTimer>

class QPainter;
class QWidget;

namespace km {

// The cooks' changes on their way to the server. A touch that sends holds the keys of what it was
// made on (its rows, its course, its dish tile) until the server has answered or the change is
// given up; the views that stand for those keys, in either display mode and however often they are
// built anew meanwhile, show that they wait.
class WaitingChanges : public QObject {
    Q_OBJECT
  public:
    // Keys held while it lives; it can be moved.
    class Hold {
      public:
        Hold() = default;
        Hold(Hold&& other) noexcept;
        Hold& operator=(Hold&& other) noexcept;
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        ~Hold();

      private:
        friend class WaitingChanges;
        void _release();
        QPointer<WaitingChanges> _owner;
        std::vector<QString> _keys;
    };

    WaitingChanges();

    // The waits of the running application.
    static WaitingChanges& current();

    static QString rowKey(const std::string& rowId);
    static QString courseKey(const QString& orderKey, std::int64_t block);
    static QString tileKey(const std::string& groupId);

    Hold hold(std::vector<QString> keys);
    bool waits(const QString& key) const;
    // Where the sign's arc stands, in degrees; it turns while anything waits.
    int angle() const { return _angle; }

    // The pause between two steps of the arc, and a step: a turn a second.
    static constexpr int kStepMs = 50;
    static constexpr int kStepDegrees = 18;

  signals:
    // A key was held or let go.
    void changed();
    // The arc took a step.
    void turned();

  private:
    void _release(const std::vector<QString>& keys);

    QHash<QString, int> _held;
    QTimer _turn;
    int _angle = 0;
};

// The sign of a view whose change waits: an arc that turns round the view's outline. The view
// calls paint at the end of its own painting; the sign repaints the view as its change comes, goes
// and turns.
class WaitingSign {
  public:
    // Follows the changes held under the key for the view.
    void watch(QWidget* view, QString key);
    bool shown() const { return _shown; }
    // The arc, while shown, along the outline (a circle or a rounded bar), `stroke` wide inside it.
    void paint(QPainter& painter, const QRectF& outline, qreal stroke = 3) const;

  private:
    void _follow(QWidget* view);

    QString _key;
    bool _shown = false;
    QMetaObject::Connection _turning;
};

}  // namespace km
