#include "wrapped_label.h"

#include <algorithm>
#include <cmath>

#include <QPainter>
#include <QTextLayout>

namespace km {

namespace {

// Lays the text out on lines of the width, one under the other; gives the height they take.
qreal layOutWrapped(QTextLayout& layout, int width) {
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(1, width));
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return y;
}

}  // namespace

WrappedLabel::WrappedLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setTextFormat(Qt::PlainText);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QString WrappedLabel::laidOutText() const {
    QString laidOut = text();
    laidOut.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return laidOut;
}

int WrappedLabel::heightForWidth(int width) const {
    const int inner = width - contentsMargins().left() - contentsMargins().right();
    if (inner != _measuredWidth || text() != _measuredText || font() != _measuredFont) {
        _measuredText = text();
        _measuredFont = font();
        _measuredWidth = inner;
        QTextLayout layout(laidOutText(), font());
        const qreal height = layOutWrapped(layout, inner);
        _measuredHeight = std::max(fontMetrics().height(), int(std::ceil(height)));
    }
    return _measuredHeight + contentsMargins().top() + contentsMargins().bottom();
}

QSize WrappedLabel::sizeHint() const {
    // The text on lines as long as its paragraphs, measured as it is laid out.
    QTextLayout layout(laidOutText(), font());
    layOutWrapped(layout, 1000000);  // no line breaks but its own
    qreal widest = 0;
    for (int i = 0; i < layout.lineCount(); ++i)
        widest = std::max(widest, layout.lineAt(i).naturalTextWidth());
    const int width = int(std::ceil(widest)) + 1 + contentsMargins().left() + contentsMargins().right();
    return {width, heightForWidth(width)};
}

QSize WrappedLabel::minimumSizeHint() const {
    int widest = 0;
    for (const QChar c : text()) widest = std::max(widest, fontMetrics().horizontalAdvance(c));
    const int width = widest + contentsMargins().left() + contentsMargins().right();
    return {width, fontMetrics().height() + contentsMargins().top() + contentsMargins().bottom()};
}

QStringList WrappedLabel::lines(int width) const {
    const QString laidOut = laidOutText();
    QTextLayout layout(laidOut, font());
    layOutWrapped(layout, width);
    QStringList result;
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        result << laidOut.mid(line.textStart(), line.textLength()).remove(QChar::LineSeparator);
    }
    return result;
}

void WrappedLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(font());
    p.setPen(palette().color(foregroundRole()));
    const QRect area = contentsRect();
    QTextLayout layout(laidOutText(), font());
    layOutWrapped(layout, area.width());
    layout.draw(&p, area.topLeft());
}

}  // namespace km
