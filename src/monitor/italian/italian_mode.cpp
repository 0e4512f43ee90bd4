#include "italian_mode.h"

#include <algorithm>
#include <array>
#include <set>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "model/orders/order_row.h"
#include "model/orders/order_row_correction.h"
#include "model/shop/terminal.h"
#include "monitor/italian/italian_order_tile.h"
#include "monitor/theme.h"
#include "monitor/widgets/discard_later.h"
#include "monitor/widgets/drag_scroll.h"
#include "monitor/widgets/notice_strip.h"
#include "monitor/widgets/strip_reach.h"

namespace km {

namespace {

using WS = OrderRowWorkingStatus;

// The statuses in the order in which one of them stands for a whole list.
constexpr std::array<std::string_view, 4> kSummaryOrder = {WS::kPending, WS::kStarted, WS::kStopped,
                                                           WS::kDelivered};

bool startStopEnabledHere() {
    const auto terminal = Terminal::me();
    return terminal->kitchenMonitor && terminal->kitchenMonitor->startStopEnabled;
}

constexpr int kStripMargin = 16;
constexpr int kColumnGap = 8;
constexpr int kBarPadding = 16;
constexpr int kChipGap = 16;
constexpr int kInfoButtonSide = 56;

struct Chip {
    std::string_view filter;
    const char* label;
};
constexpr Chip kChips[] = {
    {WS::kPending, "Ordinato"}, {WS::kStopped, "Pronto"}, {WS::kDelivered, "Consegnato"}};

// The round action button with the information mark (info_outline) in the theme's primary colours.
class InfoButton : public QAbstractButton {
  public:
    explicit InfoButton(QWidget* parent) : QAbstractButton(parent) {
        setFixedSize(kInfoButtonSide, kInfoButtonSide);
        setCursor(Qt::PointingHandCursor);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::primary());
        p.drawEllipse(rect().adjusted(1, 1, -1, -1));
        const QColor ink = Theme::onPrimary();
        p.translate(width() / 2.0 - 12, height() / 2.0 - 12);
        p.setPen(QPen(ink, 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(3, 3, 18, 18));
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawRect(QRectF(11, 10.5, 2, 6.5));
        p.drawEllipse(QRectF(11, 7, 2, 2));
    }
};

// A filter chip: outlined, filled with a tick when its status is the selected filter.
class FilterChip : public QAbstractButton {
  public:
    FilterChip(const QString& label, QWidget* parent) : QAbstractButton(parent) {
        setText(label);
        setCheckable(true);
        setAutoExclusive(false);
        setFont(Theme::labelLarge());
        setCursor(Qt::PointingHandCursor);
    }
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(text()) + 2 * 12 + 26, 32}; }

  protected:
    // A touch never clears the selected chip: the mode sets the state from its filter.
    void nextCheckState() override {}
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(isChecked() ? Qt::NoPen : QPen(Theme::outline(), 1));
        p.setBrush(isChecked() ? QColor(0xFF, 0xDC, 0xC2) : QColor(Qt::transparent));
        p.drawRoundedRect(box, 8, 8);
        int x = 12;
        if (isChecked()) {
            p.setPen(QPen(Theme::black87(), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawPolyline(QVector<QPointF>{{8, 16}, {12, 20}, {20, 11}});
            x = 26;
        }
        p.setPen(Theme::black87());
        p.drawText(QRect(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }
};

// The bottom bar: the surface with a line along its top while the chips are shown.
class BottomBar : public QWidget {
  public:
    explicit BottomBar(QWidget* parent) : QWidget(parent) {}
    bool surface = false;

  protected:
    void paintEvent(QPaintEvent*) override {
        if (!surface) return;
        QPainter p(this);
        p.fillRect(rect(), Theme::dialogSurface());
        p.setPen(Theme::outline());
        p.drawLine(0, 0, width(), 0);
    }
};

// A column on the strip: always its width, and its header and courses only while it is near
// the view, so that a long strip costs the widgets of a few screens.
class OrderColumn : public QWidget {
  public:
    OrderColumn(std::shared_ptr<const KitchenOrder> order, std::string filter, QWidget* parent)
        : QWidget(parent), _order(std::move(order)), _filter(std::move(filter)) {
        setObjectName("orderColumn");
        setFixedWidth(ItalianMode::kColumnWidth);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, kColumnGap, 0);
        layout->setSpacing(0);
    }
    void build() {
        if (_content) return;
        _content = new QWidget(this);
        auto* content = new QVBoxLayout(_content);
        content->setContentsMargins(0, 0, 0, 0);
        content->setSpacing(0);
        content->addWidget(new ItalianOrderHeader(_order, _content));
        content->addWidget(new ItalianOrderBody(_order, _filter, _content), 1);
        layout()->addWidget(_content);
        _content->show();
    }
    void release() {
        if (!_content) return;
        discardLater(_content, this);
        _content = nullptr;
    }
    // A column is as tall as the strip, whatever its width: without this, every change of the strip
    // would ask each built column for the height of its texts.
    bool hasHeightForWidth() const override { return false; }

  private:
    std::shared_ptr<const KitchenOrder> _order;
    std::string _filter;
    QWidget* _content = nullptr;
};

}  // namespace

namespace {

ItalianMode::SharedOrders shared(std::vector<KitchenOrder> orders) {
    ItalianMode::SharedOrders kept;
    kept.reserve(orders.size());
    for (KitchenOrder& order : orders) kept.push_back(std::make_shared<const KitchenOrder>(std::move(order)));
    return kept;
}

}  // namespace

ItalianMode::ItalianMode(std::vector<KitchenOrder> orders, QWidget* parent)
    : ItalianMode(shared(std::move(orders)), parent) {}

ItalianMode::ItalianMode(SharedOrders orders, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _scroll = new QScrollArea(this);
    _scroll->setObjectName("strip");
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    DragScroll::enable(_scroll);
    layout->addWidget(_scroll);
    QScrollBar* bar = _scroll->horizontalScrollBar();
    bar->setStyleSheet(Theme::stripScrollBarStyle());
    // The view keeps its distance from the right end when the strip changes, and does not reach
    // into the room kept at the strip's left.
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int max) {
        const bool wasRestoring = _restoring;
        _restoring = true;
        _limitView();
        bar->setValue(std::max(0, max - _fromRightEnd));
        _restoring = wasRestoring;
    });
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) {
        if (_restoring) return;
        _fromRightEnd = bar->maximum() - value;
        _buildNearView();
    });

    _bar = new BottomBar(this);
    _bar->setObjectName("bottomBar");
    auto* barLayout = new QHBoxLayout(_bar);
    barLayout->setContentsMargins(kBarPadding, kBarPadding, kBarPadding, kBarPadding);
    barLayout->setSpacing(kChipGap);
    auto* info = new InfoButton(_bar);
    info->setObjectName("infoButton");
    connect(info, &QAbstractButton::clicked, this, &ItalianMode::_toggleChips);
    barLayout->addWidget(info);
    _chips = new QWidget(_bar);
    auto* chipLayout = new QHBoxLayout(_chips);
    chipLayout->setContentsMargins(0, 0, 0, 0);
    chipLayout->setSpacing(kChipGap);
    for (const Chip& chip : kChips) {
        auto* button = new FilterChip(QString::fromUtf8(chip.label), _chips);
        button->setObjectName(QStringLiteral("chip-") +
                              QString::fromUtf8(chip.filter.data(), chip.filter.size()));
        const std::string filter(chip.filter);
        connect(button, &QAbstractButton::clicked, this, [this, filter] { selectFilter(filter); });
        chipLayout->addWidget(button);
        _chipButtons.push_back(button);
    }
    barLayout->addWidget(_chips);
    barLayout->addStretch(1);
    _chips->setVisible(false);
    _scroll->viewport()->installEventFilter(this);

    setOrders(std::move(orders));
}

namespace {

// The one filter an order shows under.
std::string_view filterOf(const KitchenOrder& order, const std::set<std::string>& printers) {
    if (!order.orderFinished(printers)) return WS::kPending;
    return order.orderDelivered(printers) ? WS::kDelivered : WS::kStopped;
}

// Whether an order of that filter shows under the one chosen: any filter but the first two shows
// the delivered orders.
bool shownIn(std::string_view shown, std::string_view filter) {
    return filter == WS::kPending || filter == WS::kStopped ? shown == filter : shown == WS::kDelivered;
}

}  // namespace

bool ItalianMode::shownUnder(const KitchenOrder& order, std::string_view filter) {
    return shownIn(filterOf(order, KitchenOrder::monitorPrinterNames()), filter);
}

void ItalianMode::setOrders(std::vector<KitchenOrder> orders) {
    setOrders(shared(std::move(orders)));
}

void ItalianMode::setOrders(SharedOrders orders) {
    // Newest first by the time they are sorted under; of equal times (the urgent orders) the older
    // by its own time stands nearer the right end, and orders of the same times keep the order they
    // came in.
    std::stable_sort(orders.begin(), orders.end(), [](const auto& a, const auto& b) {
        const DateTime& aSorted = a->sortedAt.value_or(a->createdAt);
        const DateTime& bSorted = b->sortedAt.value_or(b->createdAt);
        return aSorted != bSorted ? aSorted > bSorted : a->createdAt > b->createdAt;
    });
    _orders = std::move(orders);
    _rebuild();
}

void ItalianMode::showOpeningEnd() {
    _fromRightEnd = 0;
    QScrollBar* bar = _scroll->horizontalScrollBar();
    bar->setValue(bar->maximum());
}

void ItalianMode::selectFilter(const std::string& filter) {
    if (filter != _filter) {
        _filter = filter;
        _rebuild();
    }
    for (std::size_t i = 0; i < _chipButtons.size(); ++i)
        _chipButtons[i]->setChecked(kChips[i].filter == _filter);
}

void ItalianMode::_rebuild() {
    // Changing the strip moves the view; the distance from the right end stays as it was.
    const bool wasRestoring = _restoring;
    _restoring = true;
    if (!_strip) {
        _strip = new QWidget;
        _strip->setObjectName("columns");
        _columns = new QHBoxLayout(_strip);
        // Above the columns the strip that the home screen's banner lies over.
        _columns->setContentsMargins(kStripMargin, kNoticeStripHeight, 0, 0);
        _columns->setSpacing(0);
        _scroll->setWidget(_strip);
    }
    // A column built for the same revision of an order with the same id, shown at the same time
    // under the same filter, is kept as it is; the others are built anew.
    if (_builtFilter != _filter) {
        for (auto& [revision, column] : _built) discardLater(column.widget, this);
        _built.clear();
        _builtFilter = _filter;
    }
    // The filter of each order, kept for the orders given again (they never change) while the
    // monitor's printers stay the same.
    std::set<std::string> printers = KitchenOrder::monitorPrinterNames();
    if (printers != _filedFor) {
        _filed.clear();
        _filedFor = std::move(printers);
    }
    std::unordered_map<const KitchenOrder*, Filed> filed;
    filed.reserve(_orders.size());
    const auto filterOfOrder = [&](const std::shared_ptr<const KitchenOrder>& order) {
        const auto known = _filed.find(order.get());
        const std::string_view filter =
            known != _filed.end() ? known->second.filter : filterOf(*order, _filedFor);
        filed.try_emplace(order.get(), Filed{order, filter});
        return filter;
    };
    std::vector<QWidget*> columns;
    std::unordered_multimap<std::uint64_t, BuiltColumn> kept;
    _shownIds.clear();
    std::vector<std::string> placed;  // the orders of the columns, from the left
    for (std::shared_ptr<const KitchenOrder>& order : _orders) {
        if (!shownIn(filterOfOrder(order), _filter)) continue;
        QWidget* column = nullptr;
        auto [from, to] = _built.equal_range(order->revision);
        const auto built = std::find_if(from, to, [&](const auto& entry) {
            return entry.second.order->id == order->id && entry.second.order->createdAt == order->createdAt;
        });
        if (built != to) {
            column = built->second.widget;
            order = built->second.order;  // the same order: the column's copy serves
            _built.erase(built);
        } else {
            column = _buildColumn(order);
        }
        columns.push_back(column);
        kept.emplace(order->revision, BuiltColumn{column, order});
        _shownIds.push_back(order->id);
        placed.push_back(order->order ? order->order->id : order->id);
    }
    for (auto& [revision, column] : _built) discardLater(column.widget, this);
    _built = std::move(kept);
    _filed = std::move(filed);
    _placeColumns(columns);
    _reserveRoom();
    _keepColumnsInView(std::vector<std::string>(placed.rbegin(), placed.rend()));
    _buildNearView();
    _restoring = wasRestoring;
    for (std::size_t i = 0; i < _chipButtons.size(); ++i)
        _chipButtons[i]->setChecked(kChips[i].filter == _filter);
    _bar->raise();
}

void ItalianMode::_placeColumns(const std::vector<QWidget*>& columns) {
    if (_columns->count() == 0)
        _columns->addStretch(1);  // columns that do not fill the width sit at the right
    // The columns no longer shown leave the layout; those kept stay in the order they stood in.
    const std::unordered_set<QWidget*> wanted(columns.begin(), columns.end());
    for (int i = _columns->count() - 1; i >= 1; --i) {
        QWidget* widget = _columns->itemAt(i)->widget();
        if (!widget || !wanted.contains(widget)) delete _columns->takeAt(i);
    }
    // Walking both in step, a column out of place is taken out and put where it belongs: new
    // columns go in, kept ones usually stand where they were.
    for (int i = 0; i < int(columns.size()); ++i) {
        QLayoutItem* at = _columns->itemAt(i + 1);
        if (at && at->widget() == columns[std::size_t(i)]) continue;
        const int index = _columns->indexOf(columns[std::size_t(i)]);
        if (index > 0) delete _columns->takeAt(index);
        _columns->insertWidget(i + 1, columns[std::size_t(i)]);
    }
}

namespace {
// The width that `count` columns take on the strip, its margin included.
int stripContentWidth(std::size_t count) {
    return kStripMargin + int(count) * ItalianMode::kColumnWidth;
}
}  // namespace

void ItalianMode::_reserveRoom() {
    // The columns stand at the right of the strip, so a strip as wide as before keeps them where
    // they are when columns come or go at its left: those in view are neither moved nor painted
    // again. A strip that overflows the view is given room for more columns at its left, which
    // the view never shows; it grows by half again when the columns outgrow it.
    const int content = stripContentWidth(_shownIds.size());
    if (content <= _scroll->width())
        _reservedWidth = 0;
    else if (content > _reservedWidth)
        _reservedWidth = content + std::max(8 * kColumnWidth, content / 2);
    if (_strip->minimumWidth() != _reservedWidth) _strip->setMinimumWidth(_reservedWidth);
    _limitView();
}

void ItalianMode::_limitView() {
    QScrollBar* bar = _scroll->horizontalScrollBar();
    const int content = stripContentWidth(_shownIds.size());
    const int strip = bar->maximum() + _scroll->viewport()->width();
    const int lowest = std::clamp(strip - content, 0, bar->maximum());
    if (bar->minimum() != lowest) bar->setMinimum(lowest);
}

void ItalianMode::_keepColumnsInView(std::vector<std::string> fromRight) {
    // At the right end, where the oldest and the urgent orders arrive, the view stays at the end so
    // that they show at once. Elsewhere columns added or taken away outside the view move it by their
    // width, so that the columns in view stay under the cook's finger. The distance kept is one the
    // new strip has: a strip narrower than the view stands at its right end.
    const int viewport = _scroll->viewport()->width();
    const int before = stripContentWidth(_placedFromRight.size());
    const int after = stripContentWidth(fromRight.size());
    const int from = std::clamp(_fromRightEnd, 0, std::max(0, before - viewport));
    const int kept =
        atOpeningEnd(from) ? 0 : keptViewStart(_placedFromRight, fromRight, kColumnWidth, from, viewport);
    _fromRightEnd = std::clamp(kept, 0, std::max(0, after - viewport));
    _placedFromRight = std::move(fromRight);
    // The strip's width may stay as it was, and then its range does not change.
    QScrollBar* bar = _scroll->horizontalScrollBar();
    bar->setValue(std::max(0, bar->maximum() - _fromRightEnd));
}

QWidget* ItalianMode::_buildColumn(const std::shared_ptr<const KitchenOrder>& order) {
    auto* column = new OrderColumn(order, _filter, _strip);
    column->show();  // on a strip already shown, at once rather than after the event
    return column;
}

void ItalianMode::_buildNearView() {
    // Positions are counted from the right end of the strip, where the last column ends, so they
    // hold before the strip's layout has run.
    const int view = std::max(width(), 4 * kColumnWidth);
    const int count = int(_shownIds.size());
    const int content = kStripMargin + count * kColumnWidth;
    const int from = std::clamp(_fromRightEnd, 0, std::max(0, content - width()));
    int index = 0;
    for (int i = _columns->count() - 1; i >= 0; --i) {
        auto* column = dynamic_cast<OrderColumn*>(_columns->itemAt(i)->widget());
        if (!column) continue;
        const int right = index * kColumnWidth;  // the column's distance from the right end
        ++index;
        const StripReach reach = stripReach(right, right + kColumnWidth, from, view);
        if (reach == StripReach::build)
            column->build();
        else if (reach == StripReach::release)
            column->release();
    }
}

std::vector<std::string> ItalianMode::shownOrderIds() const {
    return _shownIds;
}

QScrollBar* ItalianMode::horizontalScrollBar() const {
    return _scroll->horizontalScrollBar();
}

void ItalianMode::_toggleChips() {
    _chipsShown = !_chipsShown;
    _chips->setVisible(_chipsShown);
    static_cast<BottomBar*>(_bar)->surface = _chipsShown;
    _layoutBar();
    _bar->update();
}

void ItalianMode::_layoutBar() {
    const int height = _bar->sizeHint().height();
    // Without the chips the bar is the button alone, so that the columns beside it take touches.
    const int width = _chipsShown ? this->width() : kInfoButtonSide + 2 * kBarPadding;
    // It stands on the view of the strip, above the strip's scroll bar: the bar stays in reach of
    // a finger along its whole length, the chips shown or not.
    const QWidget* view = _scroll->viewport();
    const int bottom = view->mapTo(this, QPoint(0, view->height())).y();
    _bar->setGeometry(0, bottom - height, width, height);
    _bar->raise();
}

bool ItalianMode::eventFilter(QObject* watched, QEvent* event) {
    // The strip's scroll bar comes and goes with the strip's overflow, and the view changes height.
    if (watched == _scroll->viewport() && event->type() == QEvent::Resize) _layoutBar();
    return QWidget::eventFilter(watched, event);
}

void ItalianMode::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _layoutBar();
    if (_strip) _reserveRoom();
    _buildNearView();
}

namespace {

template <class Rows, class Get>
std::string summaryStatus(const Rows& rows, Get get) {
    std::array<bool, kSummaryOrder.size()> seen{};
    for (const auto& row : rows)
        for (std::size_t i = 0; i < kSummaryOrder.size(); ++i)
            if (get(row).kmWorkingStatus.workingStatus() == kSummaryOrder[i]) seen[i] = true;

    std::string_view summary = WS::kPending;
    for (std::size_t i = 0; i < kSummaryOrder.size(); ++i)
        if (seen[i]) {
            summary = kSummaryOrder[i];
            break;
        }
    if (summary == WS::kStarted && !startStopEnabledHere()) summary = WS::kPending;
    return std::string(summary);
}

}  // namespace

std::string ItalianMode::getOrderRowListStatus(const std::vector<OrderRow>& rows) {
    return summaryStatus(rows, [](const OrderRow& row) -> const OrderRow& { return row; });
}

std::string ItalianMode::getOrderRowListStatus(const std::vector<const OrderRow*>& rows) {
    return summaryStatus(rows, [](const OrderRow* row) -> const OrderRow& { return *row; });
}

std::string_view ItalianMode::getNewCorrectionStatus(std::string_view status, bool itsDone,
                                                     bool startStopEnabled) {
    using C = OrderRowCorrection;
    if (status == WS::kPending) {
        if (startStopEnabled) return C::kStartWorkingOnRow;
        return itsDone ? C::kStopWorkingOnRow : C::kNotWorkingOnRow;
    }
    if (status == WS::kStarted) return C::kStopWorkingOnRow;
    if (status == WS::kStopped) return C::kNotWorkingOnRow;
    if (status == WS::kDelivered) return C::kStopWorkingOnRow;
    throw std::invalid_argument("no correction type for this working status");
}

MaterialIcon ItalianMode::getIcon(std::string_view status, bool isFromAnotherPrinter) {
    if (status == WS::kPending)
        return isFromAnotherPrinter ? MaterialIcon::schedule : MaterialIcon::playArrow;
    if (status == WS::kStarted) return isFromAnotherPrinter ? MaterialIcon::schedule : MaterialIcon::stop;
    if (status == WS::kStopped) return MaterialIcon::checkBox;
    if (status == WS::kDelivered) return MaterialIcon::dinnerDining;
    return MaterialIcon::error;
}

}  // namespace km
