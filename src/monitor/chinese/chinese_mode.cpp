#include "chinese_mode.h"

#include <algorithm>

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
#include "scroll_keeper.h"

namespace km {

namespace {

using WS = OrderRowWorkingStatus;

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
    merge->setEnabled(filterStatus == WS::kPending);
    connect(merge, &QPushButton::clicked, this, [action = actions.switchMerging](bool selected) {
        if (action) action(selected);
    });
    layout->addWidget(merge);
    _chips.push_back(merge);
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
    layout->addWidget(_strip, 1);
    _rebuild();
}

void ChineseMode::setGroups(std::vector<KitchenOrderGroup> groups) {
    _groups = std::move(groups);
    _rebuild();
}

std::vector<ChineseTile*> ChineseMode::tiles() const {
    std::vector<ChineseTile*> result;
    if (!_tileRow) return result;
    for (int i = 0; i < _tileRow->count(); ++i)
        if (auto* tile = qobject_cast<ChineseTile*>(_tileRow->itemAt(i)->widget())) result.push_back(tile);
    return result;
}

void ChineseMode::_rebuild() {
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    if (_bar) {
        layout->removeWidget(_bar);
        _bar->hide();
        _bar->deleteLater();
    }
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
    if (layout->count() > 1) delete layout->takeAt(0);
    layout->insertLayout(0, barRow);

    // The rows as given, kept for the touches.
    auto received = std::make_shared<ReceivedRows>();
    for (const KitchenOrderGroup& g : _groups)
        for (const OrderRow& row : g.rows) received->byId.try_emplace(row.id, row);

    const int scrolled = _strip->horizontalScrollBar()->value();
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("chineseTiles"));
    _tileRow = new QHBoxLayout(content);
    _tileRow->setContentsMargins(16, 0, 16, 0);
    _tileRow->setSpacing(0);
    for (KitchenOrderGroup& g :
         shownGroups(_groups, _filterStatus, _groupingTime, KitchenOrder::monitorPrinterNames()))
        _tileRow->addWidget(new ChineseTile(_filterStatus, std::move(g), received, content));
    _tileRow->addStretch(1);
    _strip->setWidget(content);  // deletes the previous tiles
    restoreScrollPosition(_strip->horizontalScrollBar(), scrolled);
}

}  // namespace km
