#include "target_title.h"

#include <algorithm>

#include <QFontMetrics>
#include <QPainter>

#include "bounded_text.h"
#include "model/orders/order_location.h"
#include "monitor/theme.h"

namespace km {

namespace {

// The bytes of UTF-8 read at most for each character a title keeps: a title reads only the start
// of a text, however long.
constexpr std::size_t kBytesPerCharacter = 32;

// Control characters as blanks, format characters left out, white space collapsed.
QString cleaned(const QString& raw) {
    QString out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        char32_t c = raw[i].unicode();
        qsizetype units = 1;
        if (QChar::isHighSurrogate(c) && i + 1 < raw.size() && raw[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(raw[i], raw[i + 1]);
            units = 2;
        }
        switch (QChar::category(c)) {
            case QChar::Other_Control:
            case QChar::Separator_Line:
            case QChar::Separator_Paragraph:
                out += QLatin1Char(' ');
                break;
            case QChar::Other_Format:
                break;
            default:
                out += QStringView(raw).mid(i, units);
        }
        i += units - 1;
    }
    return out.simplified();
}

}  // namespace

QString titleLine(std::string_view text, int characters) {
    characters = std::max(characters, 1);
    // Only what the title can show is read: a cut inside a UTF-8 sequence steps back to its start.
    const std::size_t most = std::size_t(characters) * kBytesPerCharacter;
    bool cut = text.size() > most;
    if (cut) {
        std::size_t end = most;
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
        text = text.substr(0, end);
    }
    QString out = boundedText(cleaned(QString::fromUtf8(text.data(), qsizetype(text.size()))), 1, characters);
    if (cut && !out.isEmpty() && !out.endsWith(QChar(0x2026))) out += QChar(0x2026);
    return out;
}

QStringList targetParts(const OrderLocation* location, const std::optional<std::string>& orderCounter,
                        std::string_view what) {
    QStringList parts;
    if (location && location->table && location->table->descrizione)
        if (const QString table = titleLine(*location->table->descrizione).toUpper(); !table.isEmpty())
            parts << table;
    if (orderCounter)
        if (const QString counter = titleLine(*orderCounter, 16); !counter.isEmpty())
            parts << QStringLiteral("ORDINE ") + counter;
    if (const QString shown = titleLine(what); !shown.isEmpty()) parts << shown;
    return parts;
}

namespace {

// The lines of the parts at the width (see TargetTitle).
QStringList laidOut(const QStringList& parts, const QFontMetrics& metrics, int width) {
    QStringList lines;
    const QString separator = QString::fromUtf8(TargetTitle::kSeparator);
    const auto flush = [&](const QString& line) {
        if (line.isEmpty()) return;
        if (metrics.horizontalAdvance(line) <= width) {
            lines << line;
            return;
        }
        // One part too long for the line: broken at the last blank that lets its start fit, the rest
        // cut on the second line.
        for (qsizetype blank = line.lastIndexOf(QLatin1Char(' ')); blank > 0;
             blank = line.lastIndexOf(QLatin1Char(' '), blank - 1)) {
            const QString first = line.left(blank);
            if (metrics.horizontalAdvance(first) > width) continue;
            lines << first << metrics.elidedText(line.mid(blank + 1), Qt::ElideRight, width);
            return;
        }
        lines << metrics.elidedText(line, Qt::ElideRight, width);
    };
    QString line;
    for (const QString& part : parts) {
        if (!line.isEmpty() && metrics.horizontalAdvance(line + separator + part) <= width) {
            line += separator + part;
            continue;
        }
        flush(line);
        line = part;
    }
    flush(line);
    return lines;
}

}  // namespace

TargetTitle::TargetTitle(QStringList parts, int width, const QFont& font, QWidget* parent)
    : QWidget(parent), _parts(std::move(parts)) {
    setObjectName(QStringLiteral("targetTitle"));
    setFont(font);
    _lines = laidOut(_parts, fontMetrics(), width);
    setAccessibleName(text());
    setFixedSize(width, int(_lines.size()) * fontMetrics().lineSpacing());
}

QString TargetTitle::text() const {
    return _parts.join(QString::fromUtf8(kSeparator));
}

void TargetTitle::paintEvent(QPaintEvent*) {
    // Left to right whatever a table's name is written in: the parts keep their order.
    QPainter p(this);
    p.setPen(Theme::onSurface());
    const int step = fontMetrics().lineSpacing();
    for (qsizetype i = 0; i < _lines.size(); ++i)
        p.drawText(QRect(0, int(i) * step, width(), step),
                   Qt::AlignCenter | Qt::TextSingleLine | Qt::TextForceLeftToRight, _lines[i]);
}

}  // namespace km
