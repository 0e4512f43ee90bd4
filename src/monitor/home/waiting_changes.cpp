/*
 * Counts how many unanswered changes hold each key, and draws a turning arc on the views whose key
 * is held. hold() raises the counts and returns a Hold that lowers them when it is destroyed or
 * assigned over. Both steps emit changed(), on which a watching WaitingSign asks waits() again.
 * One timer, running only while a key is held, moves the angle that the signs share.
 */
#include "waiting_changes.h"

#include <QPainter>
#include <QWidget>

#include "monitor/app_scope.h"
#include "monitor/theme.h"
#include "monitor/widgets/progress_indicator.h"

namespace km {

WaitingChanges::Hold::Hold(Hold&& other) noexcept
    : _owner(std::move(other._owner)), _keys(std::move(other._keys)) {
    // The source is left empty, or its destructor would lower the same counts a second time.
    other._owner = nullptr;
    other._keys.clear();
}

WaitingChanges::Hold& WaitingChanges::Hold::operator=(Hold&& other) noexcept {
    if (this != &other) {
        _release();
        _owner = std::move(other._owner);
        _keys = std::move(other._keys);
        other._owner = nullptr;
        other._keys.clear();
    }
    return *this;
}

WaitingChanges::Hold::~Hold() {
    _release();
}

void WaitingChanges::Hold::_release() {
    // The QPointer is null once the WaitingChanges is gone, so a hold may outlive it.
    if (_owner) _owner->_release(_keys);
    _owner = nullptr;
    _keys.clear();
}

WaitingChanges& WaitingChanges::current() {
    return AppScope::current().get<WaitingChanges>();
}

// The prefix keeps kinds with equal ids apart in the one table: id 7 is "row:7" here and "tile:7"
// as a tile.
QString WaitingChanges::rowKey(const std::string& rowId) {
    return QStringLiteral("row:") + QString::fromStdString(rowId);
}

QString WaitingChanges::courseKey(const QString& orderKey, std::int64_t block) {
    return QStringLiteral("course:%1:%2").arg(orderKey).arg(block);
}

QString WaitingChanges::tileKey(const std::string& groupId) {
    return QStringLiteral("tile:") + QString::fromStdString(groupId);
}

WaitingChanges::WaitingChanges() {
    _turn.setInterval(kStepMs);
    connect(&_turn, &QTimer::timeout, this, [this] {
        _angle = (_angle + kStepDegrees) % 360;
        emit turned();
    });
}

WaitingChanges::Hold WaitingChanges::hold(std::vector<QString> keys) {
    Hold hold;
    if (keys.empty()) return hold;
    // A key held by two changes counts 2 and waits until both let go.
    for (const QString& key : keys) ++_held[key];
    hold._owner = this;
    hold._keys = std::move(keys);
    if (!_turn.isActive()) _turn.start();
    emit changed();
    return hold;
}

void WaitingChanges::_release(const std::vector<QString>& keys) {
    for (const QString& key : keys) {
        const auto it = _held.find(key);
        // The entry goes when its count reaches zero, because waits() looks only at whether the
        // key is present.
        if (it != _held.end() && --it.value() <= 0) _held.erase(it);
    }
    if (_held.isEmpty()) _turn.stop();
    emit changed();
}

bool WaitingChanges::waits(const QString& key) const {
    return _held.contains(key);
}

void WaitingSign::watch(QWidget* view, QString key) {
    _key = std::move(key);
    WaitingChanges& changes = WaitingChanges::current();
    // The connection ends with the view but also captures the sign, which must therefore live as
    // long as the view.
    QObject::connect(&changes, &WaitingChanges::changed, view, [this, view] { _follow(view); });
    _follow(view);
}

void WaitingSign::_follow(QWidget* view) {
    WaitingChanges& changes = WaitingChanges::current();
    const bool shown = changes.waits(_key);
    // changed() comes for other keys too; stopping here avoids needless repaints and a second
    // connection to turned().
    if (shown == _shown) return;
    _shown = shown;
    // Only the views that wait follow the arc's steps.
    if (shown)
        _turning = QObject::connect(&changes, &WaitingChanges::turned, view, [view] { view->update(); });
    else
        QObject::disconnect(_turning);
    view->update();
}

void WaitingSign::paint(QPainter& painter, const QRectF& outline, qreal stroke) const {
    if (!_shown) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    paintTurningArc(painter, outline, WaitingChanges::current().angle(), stroke, Theme::primary());
    painter.restore();
}

}  // namespace km
