#include "chinese_mode.h"

#include <algorithm>
#include <unordered_map>

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "chinese_tile.h"
#include "foundation/logger.h"
#include "link/state/work_process.h"
#include "model/orders/order.h"
#include "model/orders/order_row_working_status.h"
#include "model/shop/terminal.h"
#include "monitor/theme.h"
#include "monitor/widgets/discard_later.h"
#include "monitor/widgets/drag_scroll.h"
#include "monitor/widgets/strip_reach.h"
#include "scroll_keeper.h"

namespace km {

namespace {

using WS = OrderRowWorkingStatus;

constexpr int kStripMargin = 16;

QPushButton* makeChip(const QString& label, bool selected, QWidget* parent) {
    auto* chip = new QPushButton(label, parent);
    chip->setObjectName(label);
    chip->setCheckable(true);
    chip->setChecked(selected);
    chip->setFont(Theme::labelLarge());
    chip->setMinimumHeight(32);
    chip->setCursor(Qt::PointingHandCursor);
    chip->setStyleSheet(
        QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 8px; padding: 4px 12px;"
                       " background: transparent; color: %2; }"
                       "QPushButton:checked { background: %3; border-color: %3; color: %5; }"
                       "QPushButton:disabled { color: %4; }")
            .arg(Theme::outline().name(), Theme::onSurface().name(), Theme::primary().name(),
                 Theme::black54().name(QColor::HexArgb), Theme::onPrimary().name()));
    return chip;
}

}  // namespace

// The strip's content: the tiles side by side from the left, each its width and the full height.
// It places them itself, so that a new list moves only the tiles that change place.
class TileStrip : public QWidget {
  public:
    TileStrip() { setObjectName(QStringLiteral("chineseTiles")); }
    const std::vector<ChineseTile*>& tiles() const { return _tiles; }
    void setTiles(std::vector<ChineseTile*> tiles) {
        _tiles = std::move(tiles);
        setMinimumWidth(2 * kStripMargin + int(_tiles.size()) * ChineseTile::kWidth);
        place();
    }

  protected:
    void resizeEvent(QResizeEvent*) override { place(); }

  private:
    void place() {
        int x = kStripMargin;
        for (ChineseTile* tile : _tiles) {
            tile->setGeometry(x, 0, ChineseTile::kWidth, height());
            x += ChineseTile::kWidth;
        }
    }
    std::vector<ChineseTile*> _tiles;
};

ChineseActionBar::ChineseActionBar(std::string_view filterStatus, bool merging, Actions actions,
                                   QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("chineseActionBar"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(8);
    struct Filter {
        const char* label;
        const char* status;
        std::function<void()> action;
    };
    const Filter filters[] = {{"Ordinato", WS::kPending, actions.showPending},
                              {"Pronto", WS::kStopped, actions.showStopped},
                              {"Consegnato", WS::kDelivered, actions.showDelivered}};
    for (const Filter& f : filters) {
        QPushButton* chip = makeChip(QString::fromUtf8(f.label), filterStatus == f.status, this);
        // The selected chip stays selected when touched again.
        connect(chip, &QPushButton::clicked, this, [action = f.action] {
            if (action) action();
        });
        layout->addWidget(chip);
        _chips.push_back(chip);
    }
    layout->addStretch(1);
    QPushButton* merge = makeChip(QStringLiteral("Accorpa"), merging, this);
    connect(merge, &QPushButton::clicked, this, [action = actions.switchMerging](bool selected) {
        if (action) action(selected);
    });
    layout->addWidget(merge);
    _chips.push_back(merge);
    setState(filterStatus, merging);
}

void ChineseActionBar::setState(std::string_view filterStatus, bool merging) {
    constexpr std::string_view statuses[] = {WS::kPending, WS::kStopped, WS::kDelivered};
    for (std::size_t i = 0; i < std::size(statuses); ++i) _chips[i]->setChecked(filterStatus == statuses[i]);
    _chips.back()->setChecked(merging);
    _chips.back()->setEnabled(filterStatus == WS::kPending);
}

QPushButton* ChineseActionBar::chip(const QString& label) const {
    for (QPushButton* c : _chips)
        if (c->text() == label) return c;
    return nullptr;
}

void ChineseActionBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::dialogSurface());
    p.drawRoundedRect(QRectF(rect()), 12, 12);
}

// ---------------------------------------------------------------------------------------------

std::vector<KitchenOrderGroup> ChineseMode::_aggregateKitchenOrders(
    const std::optional<DateTime>& groupingTime, const std::vector<KitchenOrderGroup>& groups) {
    std::vector<KitchenOrderGroup> result;
    for (const KitchenOrderGroup& g : groups) {
        if (g.rows.empty()) continue;
        const OrderRow& r = g.rows.front();
        // The same dish: the same description and the same variants, one by one (texts that hold a
        // comma must not pass for two variants).
        const auto same = std::find_if(result.rbegin(), result.rend(), [&](const KitchenOrderGroup& t) {
            return t.description == g.description && t.variants == g.variants;
        });
        const bool mayMerge = groupingTime && r.createdAt < *groupingTime;
        if (same != result.rend() && mayMerge) {
            KitchenOrderGroup& t = *same;
            t.quantity += r.quantity;
            t.finishedQuantity += r.kmWorkingStatus.finishedQuantity;
            t.createdAt = (r.createdAt <= t.createdAt ? r.createdAt : t.createdAt).toLocal();
            t.isNew = t.isNew || r.kmWorkingStatus.isNew;
            t.rows.push_back(r);
        } else {
            result.push_back({g.description,
                              g.variants,
                              r.quantity,
                              r.kmWorkingStatus.finishedQuantity,
                              {r},
                              r.createdAt,
                              r.kmWorkingStatus.isNew,
                              g.id});
        }
    }
    return result;
}

std::vector<KitchenOrderGroup> ChineseMode::shownGroups(const std::vector<KitchenOrderGroup>& groups,
                                                        std::string_view filterStatus,
                                                        const std::optional<DateTime>& groupingTime,
                                                        const std::set<std::string>& printerNames) {
    std::vector<KitchenOrderGroup> shown;
    for (const KitchenOrderGroup& g : groups) {
        if (g.rows.empty()) continue;
        const OrderRow& first = g.rows.front();
        if (first.kmWorkingStatus.workingStatus() != filterStatus) continue;
        const std::vector<std::string> printers = first.usedPrinters();
        if (std::none_of(printers.begin(), printers.end(),
                         [&](const std::string& p) { return printerNames.contains(p); }))
            continue;
        KitchenOrderGroup copy = g;
        for (OrderRow& row : copy.rows) row.createdAt = g.createdAt;
        shown.push_back(std::move(copy));
    }
    std::stable_sort(shown.begin(), shown.end(), [](const KitchenOrderGroup& a, const KitchenOrderGroup& b) {
        return a.createdAt < b.createdAt;
    });
    if (filterStatus == WS::kPending) return _aggregateKitchenOrders(groupingTime, shown);
    return shown;
}

QCoro::Task<bool> ChineseMode::addOrRemoveKitchenOrderRow(OrderRow row, int finishedQuantity,
                                                          std::string correctionType, WorkProcess& work) {
    try {
        // The location is the order's; the row travels as the server gave it.
        std::optional<OrderLocation> location;
        if (row.parentLocation) location = std::move(*row.parentLocation);
        row.parentLocation.reset();
        Order order = Order::create(std::move(location));
        order.setWorkQuantityAndStatus(finishedQuantity, row, correctionType);
        const std::shared_ptr<const Terminal> terminal = Terminal::me();
        auto sending = work.addOrder(*terminal, order);
        co_await sending;
        co_return true;
    } catch (const OrderSubmissionError&) {
        Logging::logger().w("Kitchen row correction not sent: the link stayed closed");
    } catch (const std::exception&) {
        Logging::logger().w("Kitchen row correction not sent: the server did not take it");
    }
    co_return false;
}

// ---------------------------------------------------------------------------------------------

ChineseMode::ChineseMode(std::vector<KitchenOrderGroup> groups, QWidget* parent)
    : QWidget(parent), _groups(std::move(groups)), _filterStatus(WS::kPending) {
    setObjectName(QStringLiteral("chineseMode"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 32, 0, 0);
    layout->setSpacing(16);
    _strip = new QScrollArea(this);
    _strip->setObjectName(QStringLiteral("chineseStrip"));
    _strip->setFrameShape(QFrame::NoFrame);
    _strip->setWidgetResizable(true);
    _strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    DragScroll::enable(_strip);
    _strip->horizontalScrollBar()->setStyleSheet(Theme::stripScrollBarStyle());
    layout->addWidget(_strip, 1);
    connect(_strip->horizontalScrollBar(), &QScrollBar::valueChanged, this, &ChineseMode::_buildNearView);
    _rebuild();
}

void ChineseMode::setGroups(std::vector<KitchenOrderGroup> groups) {
    _groups = std::move(groups);
    _rebuild();
}

std::vector<ChineseTile*> ChineseMode::tiles() const {
    return _content ? _content->tiles() : std::vector<ChineseTile*>{};
}

void ChineseMode::_makeBar() {
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    ChineseActionBar::Actions actions{
        [this] {
            _filterStatus = WS::kPending;
            _rebuild();
        },
        [this] {
            _filterStatus = WS::kStopped;
            _rebuild();
        },
        [this](bool selected) {
            if (selected)
                _groupingTime = clock();
            else
                _groupingTime.reset();
            _rebuild();
        },
        [this] {
            _filterStatus = WS::kDelivered;
            _rebuild();
        },
    };
    _bar = new ChineseActionBar(_filterStatus, _groupingTime.has_value(), std::move(actions), this);
    auto* barRow = new QHBoxLayout;
    barRow->setContentsMargins(16, 0, 16, 0);
    barRow->addWidget(_bar);
    _bar->show();
    layout->insertLayout(0, barRow);
}

void ChineseMode::_rebuild() {
    if (!_bar) _makeBar();
    // A touch on a chip toggles it: the bar shows the state again after every touch.
    _bar->setState(_filterStatus, _groupingTime.has_value());

    if (!_content) {
        _content = new TileStrip;
        _strip->setWidget(_content);
    }
    // A tile is kept while its rows come from the same revisions of their kitchen orders and it
    // shows them at the same time under the same filter and grouping; the others are made anew.
    if (_builtFor != std::make_pair(_filterStatus, _groupingTime)) {
        for (auto& [key, tile] : _built) discardLater(tile, this);
        _built.clear();
        _builtFor = {_filterStatus, _groupingTime};
    }
    // Each row as given, with the revision of the kitchen order it comes from.
    struct Given {
        const OrderRow* row;
        std::uint64_t revision;
    };
    std::unordered_map<std::string, Given> givenByRow;
    for (const KitchenOrderGroup& g : _groups)
        for (const OrderRow& row : g.rows) givenByRow.try_emplace(row.id, Given{&row, g.revision});

    std::vector<ChineseTile*> shown;
    std::vector<std::string> placed;  // the first row of each tile, from the left
    std::unordered_multimap<std::string, ChineseTile*> kept;
    for (KitchenOrderGroup& g :
         shownGroups(_groups, _filterStatus, _groupingTime, KitchenOrder::monitorPrinterNames())) {
        placed.push_back(g.rows.empty() ? std::string() : g.rows.front().id);
        std::string key = std::to_string(g.createdAt.microsecondsSinceEpoch()) + (g.isNew ? "+" : "-");
        for (const OrderRow& row : g.rows) {
            key += "|" + row.id;
            const auto given = givenByRow.find(row.id);
            if (given != givenByRow.end()) key += "@" + std::to_string(given->second.revision);
        }
        ChineseTile* tile = nullptr;
        const auto built = _built.find(key);
        if (built != _built.end()) {
            tile = built->second;
            _built.erase(built);
        } else {
            // The rows as given, kept for the touches.
            auto received = std::make_shared<ReceivedRows>();
            for (const OrderRow& row : g.rows) {
                const auto given = givenByRow.find(row.id);
                if (given != givenByRow.end()) received->byId.try_emplace(row.id, *given->second.row);
            }
            tile = new ChineseTile(_filterStatus, std::move(g), std::move(received), _content, false);
        }
        shown.push_back(tile);
        kept.emplace(std::move(key), tile);
    }
    for (auto& [key, tile] : _built) discardLater(tile, this);
    _built = std::move(kept);
    // Tiles added or taken away outside the view move it by their width, so that the tiles in view
    // stay under the cook's finger.
    QScrollBar* bar = _strip->horizontalScrollBar();
    const int from = bar->value();
    const int target = kStripMargin + keptViewStart(_placed, placed, ChineseTile::kWidth, from - kStripMargin,
                                                    _strip->viewport()->width());
    _placed = std::move(placed);
    _content->setTiles(shown);
    for (ChineseTile* tile : shown) tile->show();
    if (target != from) {
        if (target > 0)
            restoreScrollPosition(bar, target);
        else
            bar->setValue(0);
    }
    _buildNearView();
}

void ChineseMode::_buildNearView() {
    if (!_content) return;
    const int view = std::max(width(), 4 * ChineseTile::kWidth);
    const int from = _strip->horizontalScrollBar()->value();
    int left = kStripMargin;
    for (ChineseTile* tile : _content->tiles()) {
        const int right = left + ChineseTile::kWidth;
        const StripReach reach = stripReach(left, right, from, view);
        if (reach != StripReach::keep) tile->setNearView(reach == StripReach::build);
        left = right;
    }
}

void ChineseMode::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _buildNearView();
}

}  // namespace km
