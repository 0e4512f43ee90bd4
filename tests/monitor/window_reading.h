// What the real window shows, read from the screen's pixels: a text that may be drawn in one of
// several fonts, the times and ages of the demo shop's orders, the chinese cards and where each
// mode's strip stands. The real-window tests share them.
#pragma once

#include <QDateTime>
#include <QFontMetrics>
#include <QPainter>

#include "model/orders/order.h"
#include "monitor/real_window.h"
#include "monitor/widgets/notice_strip.h"

namespace {

// The pills of the pending rows, in the picture.
std::vector<QRect> pendingPills(const QImage& s, QRect within = {}) {
    return sized(patches(s, km::Theme::toQColor(km::StatusColors::primaryContainer), 6, within), {60, 26},
                 {130, 38});
}

// The correction types of an order the server received; `rowId` receives the row they change.
std::vector<std::string> correctionTypes(const km::test::PosFrame& request, std::string* rowId = nullptr) {
    const km::Order sent = km::Order::fromJson(request.params().at("order"));
    std::vector<std::string> types;
    for (const auto& [id, corrections] : sent.corrections)
        for (const auto& c : corrections) {
            types.push_back(c->type);
            if (rowId) *rowId = id;
        }
    return types;
}

// The text among `candidates` that the screen shows in `area`, which holds that text alone, drawn
// in any of the fonts (a text the monitor draws smaller where it must); empty when none looks like
// it.
QString textIn(const QImage& s, const QRect& area, const std::vector<QFont>& fonts,
               const QStringList& candidates) {
    const InkMask shown = inkWithin(s, area);
    const QColor background = s.pixelColor(area.topLeft());
    QString best;
    double nearest = 0.3;  // a text read shares at least 70 % of its ink with the one drawn
    for (const QFont& font : fonts)
        for (const QString& text : candidates)
            // Where a text starts between two pixels decides where each of its letters falls: it is
            // drawn from a few such starts.
            for (const qreal start : {0.0, 0.25, 0.5, 0.75}) {
                QImage drawn(QSize(area.width() + 40, area.height() + 40), QImage::Format_RGB32);
                drawn.fill(background);
                {
                    QPainter p(&drawn);
                    p.setFont(font);
                    p.setPen(km::Theme::onSurface());
                    p.drawText(QRectF(drawn.rect()).translated(start, 0), Qt::AlignCenter, text);
                }
                const double distance = inkDistance(shown, inkWithin(drawn, drawn.rect()));
                if (distance < nearest) {
                    nearest = distance;
                    best = text;
                }
            }
    return best;
}

// Where an italian column of that waiting-time bar shows its age: at the right of the header's first
// line, which stands below the strip kept clear along the top.
QRect columnAgeArea(const QRect& bar) {
    return QRect(bar.left() + 120, km::kNoticeStripHeight - 6, bar.width() - 120, 34);
}

// What the cook reads of an order: its time "HH:mm" and its age.
struct Told {
    QString time;
    QStringList ages;  // its whole minutes now, or 10 s ago (the views redraw every 10 s)
};
Told toldOf(const km::DateTime& created) {
    const qint64 ms = created.microsecondsSinceEpoch() / 1000;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    Told told{QDateTime::fromMSecsSinceEpoch(ms).toLocalTime().toString(QStringLiteral("HH:mm")), {}};
    for (const qint64 at : {now, now - 11'000}) {
        const QString age =
            QString::number(std::max<qint64>(0, (at - ms) / 60'000)) + QStringLiteral(" MINUTI FA");
        if (!told.ages.contains(age)) told.ages << age;
    }
    return told;
}

// The colour of a card, band or bar found on screen, at its left, clear of its texts, by name.
std::string colourOf(const QImage& s, const QRect& patch) {
    return s.pixelColor(patch.left() + 3, patch.center().y()).name().toStdString();
}
std::string nameOf(const km::Color& colour) {
    return km::Theme::toQColor(colour).name().toStdString();
}

// The created time of the shop's n-th kitchen order (0: the first).
km::DateTime createdOf(const DemoShop& shop, std::size_t n) {
    return shop.kitchenOrders().at(n).createdAt;
}

// The time that the urgent orders are sorted under: the oldest order's, a minute earlier.
km::DateTime standInOf(const DemoShop& shop) {
    km::DateTime oldest = createdOf(shop, 0);
    for (const km::KitchenOrder& k : shop.kitchenOrders()) oldest = std::min(oldest, k.createdAt);
    return oldest.addMicroseconds(-60'000'000);
}

// The times and the ages that the cook may read: those of the shop's orders and those of the time
// the urgent orders are sorted under.
QStringList timesOf(const DemoShop& shop) {
    QStringList times;
    for (const km::KitchenOrder& k : shop.kitchenOrders()) times << toldOf(k.createdAt).time;
    times << toldOf(standInOf(shop)).time;
    return times;
}
QStringList agesOf(const DemoShop& shop) {
    QStringList ages;
    for (const km::KitchenOrder& k : shop.kitchenOrders()) ages << toldOf(k.createdAt).ages;
    ages << toldOf(standInOf(shop)).ages;
    return ages;
}

// The chip "Accorpa" at the right of the chinese mode's bar, and whether it is selected (filled).
struct MergeChip {
    QRect box;
    bool selected = false;
};
MergeChip mergeChipOf(const QImage& s) {
    const QRect bar(kWidth - 260, 30, 260, 80);
    const auto filled = sized(patches(s, km::Theme::primary(), 8, bar), {60, 20}, {160, 50});
    if (!filled.empty()) return {filled.back(), true};
    return {around(patches(s, km::Theme::outline(), 40, bar)), false};
}

// The cards of the chinese tiles in view at the left end of the strip, tile by tile from the left,
// each top to bottom: patches of the waiting colours the size of a card (runs between their texts
// join the rows above and below them), 16 in from their tile, which stands at 16 + 224 i.
std::vector<std::vector<QRect>> tileCardsOf(const QImage& s) {
    std::vector<std::vector<QRect>> tiles(std::size_t(kWidth / 224 + 1));
    for (const QColor& c : kWaitingColours)
        for (const QRect& r :
             sized(patches(s, c, 8, QRect(0, 100, kWidth, kHeight - 100)), {120, 80}, {200, 400}))
            if ((r.left() - 33) % 224 == 0) tiles[std::size_t((r.left() - 33) / 224)].push_back(r);
    for (auto& cards : tiles)
        std::sort(cards.begin(), cards.end(),
                  [](const QRect& a, const QRect& b) { return a.top() < b.top(); });
    return tiles;
}

// Where the strips stand: the chinese one at its left end, the first header's band 25 from the
// screen's edge, the italian one at its right end, the last column 8 from it; the scroll bar's handle
// at that end.
bool chineseAtLeftEnd(const QImage& s) {
    const std::vector<QRect> bands = barsOf(s, 200);
    return !bands.empty() && std::abs(bands.front().left() - 25) <= 1 && handleOf(s).left() <= 1;
}
bool italianAtRightEnd(const QImage& s) {
    const std::vector<QRect> bars = barsOf(s);
    const QRect handle = handleOf(s);
    return !bars.empty() && std::abs(bars.back().right() - (kWidth - 9)) <= 1 && bars.back().width() == 280 &&
           (handle.isNull() || handle.right() >= kWidth - 2);
}

}  // namespace
