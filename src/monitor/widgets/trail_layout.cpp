/*
 * Lays out two items, side by side or with the second under the first, by asking a callback at
 * which widths the first keeps its shape. trailUnder() makes that choice for both heightForWidth()
 * and setGeometry(), so the height promised to the parent layout is the height the placing needs.
 * The size hints describe the side-by-side form only. Items are told apart by their position in
 * the list, so the order of adding matters.
 */
#include "trail_layout.h"

#include <algorithm>

namespace km {

TrailLayout::TrailLayout(Keeps keeps, QWidget* parent) : QLayout(parent), _keeps(std::move(keeps)) {}

TrailLayout::~TrailLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void TrailLayout::addItem(QLayoutItem* item) {
    _items.append(item);
    invalidate();
}

// addChildLayout() makes this the parent, so that widgets inside the sub-layout belong to the
// right widget; addItem() alone would only list it.
void TrailLayout::addLayout(QLayout* layout) {
    addChildLayout(layout);
    addItem(layout);
}

int TrailLayout::count() const {
    return int(_items.size());
}

QLayoutItem* TrailLayout::itemAt(int index) const {
    return _items.value(index);
}

// The caller owns the item it gets. Null past the end is what stops the destructor's loop, and
// taking item 0 makes the trail the main item.
QLayoutItem* TrailLayout::takeAt(int index) {
    if (index < 0 || index >= _items.size()) return nullptr;
    QLayoutItem* item = _items.takeAt(index);
    invalidate();
    return item;
}

// A hidden widget's item reports itself empty, so hiding the trail gives the main item the whole
// width.
QSize TrailLayout::trailSize() const {
    QLayoutItem* t = trail();
    if (!t || t->isEmpty()) return {};
    const QSize size = t->sizeHint();
    return size.width() > 0 ? size : QSize();
}

int TrailLayout::gap() const {
    return std::max(0, spacing());
}

int TrailLayout::mainHeight(int width) const {
    QLayoutItem* m = main();
    if (!m) return 0;
    return m->hasHeightForWidth() ? m->heightForWidth(width) : m->sizeHint().height();
}

// Takes the outer width, margins included. With no margins, width 200, a trail of 60 and a gap of
// 8, the callback is asked at 132 and then at 200: only "no" and then "yes" puts the trail under.
// If 200 fails too, going under would gain nothing and the trail stays beside.
bool TrailLayout::trailUnder(int width) const {
    const QMargins margins = contentsMargins();
    const int inner = width - margins.left() - margins.right();
    const QSize t = trailSize();
    if (t.isEmpty() || !main() || !_keeps) return false;
    return !_keeps(inner - t.width() - gap()) && _keeps(inner);
}

int TrailLayout::contentsHeight(int width) const {
    const QMargins margins = contentsMargins();
    const QSize t = trailSize();
    if (t.isEmpty()) return mainHeight(width);
    // The margins go back on because trailUnder() takes them off again.
    if (trailUnder(width + margins.left() + margins.right())) return mainHeight(width) + gap() + t.height();
    return std::max(mainHeight(width - t.width() - gap()), t.height());
}

int TrailLayout::heightForWidth(int width) const {
    const QMargins margins = contentsMargins();
    return contentsHeight(width - margins.left() - margins.right()) + margins.top() + margins.bottom();
}

QSize TrailLayout::besideTrail(QSize main) const {
    // Without a trail its height is -1, so the main item's height wins below.
    const QSize t = trailSize();
    const int width = main.width() + (t.isEmpty() ? 0 : gap() + t.width());
    return QSize(width, std::max(main.height(), t.height())).grownBy(contentsMargins());
}

QSize TrailLayout::sizeHint() const {
    return besideTrail(main() ? main()->sizeHint() : QSize(0, 0));
}

QSize TrailLayout::minimumSize() const {
    // As wide as the main item and the trail side by side need, as a row of them would be.
    return besideTrail(main() ? main()->minimumSize() : QSize(0, 0));
}

Qt::Orientations TrailLayout::expandingDirections() const {
    return main() ? main()->expandingDirections() : Qt::Orientations();
}

void TrailLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const QRect area = rect.marginsRemoved(contentsMargins());
    QLayoutItem* m = main();
    const QSize t = trailSize();
    if (t.isEmpty()) {
        if (m) m->setGeometry(area);
        if (QLayoutItem* hidden = trail()) hidden->setGeometry(QRect(area.topRight(), QSize(0, 0)));
        return;
    }
    if (trailUnder(rect.width())) {
        const int height = mainHeight(area.width());
        if (m) m->setGeometry(QRect(area.left(), area.top(), area.width(), height));
        // QRect::right() is left + width - 1, hence the + 1: in an area from 0 and 200 wide, a
        // trail of 60 starts at 140.
        trail()->setGeometry(QRect(QPoint(area.right() + 1 - t.width(), area.top() + height + gap()), t));
        return;
    }
    // Side by side, the trail centred on the whole height, as a row aligns it.
    const int mainWidth = area.width() - t.width() - gap();
    if (m) m->setGeometry(QRect(area.left(), area.top(), mainWidth, area.height()));
    trail()->setGeometry(
        QRect(QPoint(area.right() + 1 - t.width(), area.top() + (area.height() - t.height()) / 2), t));
}

}  // namespace km
