#include "stop_watch_timer.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>

namespace km {

namespace {

QLabel* styledLabel(const QString& text, const TextStyle& style, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(style.font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, style.color);
    label->setPalette(palette);
    return label;
}

}  // namespace

StopWatchTimer::StopWatchTimer(std::optional<DateTime> startTime, std::optional<std::chrono::seconds> target,
                               const TextStyle& style, QWidget* parent)
    : QWidget(parent) {
    if (startTime) {
        // A start a little ahead of this PC's clock (the server's clock runs ahead) shows zero.
        const std::int64_t elapsed =
            DateTime::nowUtc().microsecondsSinceEpoch() - startTime->microsecondsSinceEpoch();
        _duration = std::chrono::microseconds(std::max<std::int64_t>(elapsed, 0));
    }
    // As wide as its texts, so the target stays right beside the elapsed time.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _elapsed = styledLabel(getText(_duration), style, this);
    _elapsed->setObjectName(QStringLiteral("elapsed"));
    layout->addWidget(_elapsed);
    if (target) {
        _target = styledLabel(QStringLiteral(" / ") + getText(*target), style, this);
        _target->setObjectName(QStringLiteral("target"));
        layout->addWidget(_target);
    }
    _timer.setInterval(std::chrono::seconds(1));
    connect(&_timer, &QTimer::timeout, this, &StopWatchTimer::_tick);
    _timer.start();
}

QString StopWatchTimer::text() const {
    return _target ? _elapsed->text() + _target->text() : _elapsed->text();
}

void StopWatchTimer::_tick() {
    _duration = std::chrono::floor<std::chrono::seconds>(_duration) + std::chrono::seconds(1);
    _elapsed->setText(getText(_duration));
}

QString StopWatchTimer::getText(std::chrono::microseconds duration) {
    // A negative time (a target from a bad record) reads as zero.
    const auto total = std::max<std::int64_t>(std::chrono::floor<std::chrono::seconds>(duration).count(), 0);
    const auto minutes = total / 60;
    const auto seconds = total % 60;
    return QStringLiteral("%1:%2")
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(seconds, 2, 10, QLatin1Char('0'));
}

}  // namespace km
