/*
 * Builds the header and the body of one order's column and turns touches on its courses and rows
 * into corrections sent over the link. The header states who and where the order is for and keeps
 * its age and coloured bar current by a timer. The body lays out a card per course with a tile per
 * row; a touch runs as a coroutine that first copies what it needs from the column, asks for a
 * status, a count or minutes where needed, and gathers the answers in a new order. `_submit` sends
 * that order and tells the cook if it fails. The column may be rebuilt during any wait, so a touch
 * depends on its screen, not on the column.
 */
#include "italian_order_tile.h"

#include <algorithm>

#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>
#include <stdexcept>

#include "foundation/logger.h"
#include "link/state/work_process.h"
#include "model/orders/order_row_correction.h"
#include "model/shop/terminal.h"
#include "monitor/app_scope.h"
#include "monitor/dialog_route.h"
#include "monitor/functions_ui.h"
#include "monitor/home/home_screen.h"
#include "monitor/home/map_watch.h"
#include "monitor/home/waiting_changes.h"
#include "monitor/italian/italian_mode.h"
#include "monitor/italian/italian_product_tile.h"
#include "monitor/theme.h"
#include "monitor/widgets/drag_scroll.h"
#include "monitor/widgets/elided_line.h"
#include "monitor/widgets/material_icon.h"
#include "monitor/widgets/modal_calculator.h"
#include "monitor/widgets/overlay_scroll_bar.h"
#include "monitor/widgets/status_shades.h"
#include "monitor/widgets/target_title.h"
#include "monitor/widgets/touch_guard.h"
#include "monitor/widgets/wrapped_label.h"
#include "monitor/working_status_helper.h"

namespace km {

namespace {

// The header shows whole minutes, so the text and the bar's colour lag a change of minute by about
// ten seconds at most.
constexpr int kRefreshMs = 10'000;
constexpr int kBarHeight = 24;
// The room at the end of a column's courses: its last course scrolls clear of the bars at the bottom
// of the screen (88 high), 24 to spare. It gives the courses back the height that the strip kept
// along the top for the banner takes from the column beyond the margin a strip leaves at its top.
constexpr int kListEndRoom = 112;

// Reads the terminal anew at each call, so a change of its printers counts from the next refresh
// or touch. The set is empty both without a kitchen-monitor section and with a section that names
// no printers; callers can't tell the two apart.
std::set<std::string> monitorPrinters() {
    const auto me = Terminal::me();
    if (!me->kitchenMonitor) return {};
    return me->kitchenMonitor->virtualPrinterNames().value_or(std::set<std::string>{});
}

QString upper(const std::string& text) {
    return QString::fromStdString(text).toUpper();
}

// Sets plain text because the lines carry names from the order's data: left to detect the format,
// Qt would render a name holding markup as rich text. `Label` can be any label type that is
// constructed from a text and a parent.
template <class Label = QLabel>
Label* textLine(const QString& text, const char* name, const QFont& font, QWidget* parent) {
    auto* label = new Label(text, parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    return label;
}

// A line of the header that wraps: on a few lines at most, so that the courses stay in view.
WrappedLabel* headerLine(const QString& text, const char* name, const QFont& font, QWidget* parent) {
    auto* label = textLine<WrappedLabel>(text, name, font, parent);
    label->setShape({.maxLines = 4});
    return label;
}

// The order a column shows, by which its views are known when the column is built anew.
QString orderKey(const KitchenOrder& kitchenOrder) {
    // Falls back to the kitchen order's own id when it carries no order. Header, course cards and
    // waiting signs must all build their keys from this one value, or a touch and its sign would
    // no longer match.
    return QString::fromStdString(kitchenOrder.order ? kitchenOrder.order->id : kitchenOrder.id);
}

// Qt counts in milliseconds, so the microseconds are divided by 1000 and the rest is dropped:
// 1,999 µs becomes 1 ms.
QDateTime localTime(const DateTime& t) {
    return QDateTime::fromMSecsSinceEpoch(t.microsecondsSinceEpoch() / 1000).toLocalTime();
}

// A course's title: "PORTATA" and its number, "PORTATA URGENTE" for the urgent one.
QString courseTitle(std::int64_t block) {
    // Block -1 stands for the urgent course, and any other number is shown as it is: 2 gives
    // "PORTATA 2".
    return QStringLiteral("PORTATA ") + (block == -1 ? QStringLiteral("URGENTE") : QString::number(block));
}

// The keys of the rows an order corrects, for the views that show their change waits.
std::vector<QString> waitingRows(const Order& order) {
    std::vector<QString> keys;
    for (const auto& [rowId, corrections] : order.corrections) keys.push_back(WaitingChanges::rowKey(rowId));
    return keys;
}

// Runs a touch started from a view without waiting for it: any failure ends there.
QCoro::Task<void> runTouch(QCoro::Task<void> touch) {
    // The caller drops the returned task, so an exception that got out would reach nobody; it is
    // logged here instead. The touch is taken by value, which keeps it in this coroutine's frame
    // until it has ended.
    try {
        co_await touch;
    } catch (const std::exception& e) {
        Logging::logger().w(std::string("Kitchen touch failed: ") + e.what());
    } catch (...) {
        Logging::logger().w("Kitchen touch failed");
    }
}

// A course title that reacts to a touch.
class TouchLabel : public QLabel {
  public:
    TouchLabel(const QString& text, std::function<void()> onTouch, QWidget* parent)
        : QLabel(text, parent), _onTouch(std::move(onTouch)) {
        setTextFormat(Qt::PlainText);
        setCursor(Qt::PointingHandCursor);
    }

  protected:
    // A plain label ignores the press and Qt would hand it to the parent; accepting it makes this
    // label the one that receives the release.
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override {
        e->accept();
        // A finger that slides off the title before lifting cancels the touch.
        if (rect().contains(e->position().toPoint())) _onTouch();
    }

  private:
    std::function<void()> _onTouch;
};

}  // namespace

// Lines whose data is missing are left out, except the time and the order number, which stay with
// empty text. `_elapsed` and `_bar` must both exist before the first `_refresh`, which writes to
// them.
ItalianOrderHeader::ItalianOrderHeader(std::shared_ptr<const KitchenOrder> kitchenOrder, QWidget* parent)
    : QWidget(parent), _kitchenOrder(std::move(kitchenOrder)) {
    TouchGuard::mark(this, QStringLiteral("order:") + orderKey(*_kitchenOrder));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    // Both pointers look into the shared kitchen order, which `_kitchenOrder` keeps alive; they
    // are null when the order or its location is missing.
    const Order* order = _kitchenOrder->order ? &*_kitchenOrder->order : nullptr;
    const OrderLocation* location = order && order->location ? &*order->location : nullptr;

    auto* first = new QHBoxLayout;
    const QString time = order ? localTime(order->createdAt).toString(QStringLiteral("HH:mm")) : QString();
    first->addWidget(textLine(time, "time", Theme::titleLarge(), this));
    _elapsed = new ElidedLine(QString(), this);
    _elapsed->setObjectName("elapsed");
    _elapsed->setTextFormat(Qt::PlainText);
    _elapsed->setFont(Theme::titleMedium());
    _elapsed->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    first->addWidget(_elapsed, 1);
    column->addLayout(first);

    // The table is shown only when the location also has a room; a table without a description
    // still gets its mark, beside an empty text. The places stand on the same line and therefore
    // need a table too.
    if (location && location->room && location->table) {
        auto* tableLine = new QHBoxLayout;
        auto* tableMark = new IconView(MaterialIcon::tableRestaurant, Theme::black87(), 24, this);
        tableMark->setObjectName("tableMark");
        tableLine->addWidget(tableMark);
        // A long table name wraps: the column keeps its width.
        tableLine->addWidget(
            headerLine(upper(location->table->descrizione.value_or("")), "table", Theme::titleLarge(), this));
        if (_kitchenOrder->busyPlaces && *_kitchenOrder->busyPlaces > 0) {
            tableLine->addSpacing(8);
            auto* placesMark = new IconView(MaterialIcon::people, Theme::black87(), 24, this);
            placesMark->setObjectName("placesMark");
            tableLine->addWidget(placesMark);
            tableLine->addWidget(
                textLine(QString::number(*_kitchenOrder->busyPlaces), "places", Theme::titleLarge(), this));
        }
        tableLine->addStretch(1);
        column->addLayout(tableLine);
    }
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);

    // Each line wraps, a word too long for the column across lines of its own.
    const auto addLine = [&](const QString& text, const char* name) {
        column->addWidget(headerLine(text, name, Theme::titleMedium(), this));
    };
    addLine(QStringLiteral("ORDINE ") + QString::fromStdString(order ? order->orderCounter.value_or("") : ""),
            "counter");
    if (location && location->room)
        addLine(upper("SALA " + location->room->description.value_or("")), "room");
    if (location && location->operator_)
        addLine(upper("Operatore " + location->operator_->fullName()), "operator");
    // The customer's line depends on the first name: a last name alone shows nothing, while a
    // first name alone is shown without the last.
    if (location && location->deliveryInformations && location->deliveryInformations->address &&
        location->deliveryInformations->address->firstName) {
        const auto& address = *location->deliveryInformations->address;
        std::string name = *address.firstName;
        if (address.lastName) name += " " + *address.lastName;
        addLine(upper("Cliente " + name), "customer");
    }
    _bar = new QWidget(this);
    _bar->setObjectName("bar");
    _bar->setFixedHeight(kBarHeight);
    // Without this the bar would not paint its palette's window colour, which is how `_refresh`
    // colours it.
    _bar->setAutoFillBackground(true);
    column->addWidget(_bar);

    _refreshTimer.setInterval(kRefreshMs);
    connect(&_refreshTimer, &QTimer::timeout, this, &ItalianOrderHeader::_refresh);
    _refreshTimer.start();
    // The timer first fires after a full interval, so this call fills in the age and the colour
    // for the column's first appearance.
    _refresh();
}

// Counts whole minutes, rounding down: 119 seconds give 1. A kitchen order without an order counts
// as 0 minutes old.
std::int64_t ItalianOrderHeader::minutesElapsed() const {
    if (!_kitchenOrder->order) return 0;
    const auto us = now().microsecondsSinceEpoch() - _kitchenOrder->order->createdAt.microsecondsSinceEpoch();
    // A server clock ahead of this PC's gives an order from the future: it has waited 0 minutes.
    return std::max<std::int64_t>(0, us / 60'000'000);
}

// Finished and delivered are judged for the same set of this monitor's printers, taken once, while
// urgency is a matter of the whole order. The colour depends on the current time, so it has to be
// asked for again as the order ages.
QColor ItalianOrderHeader::barColor() const {
    const auto names = monitorPrinters();
    return Theme::toQColor(Functions::getWaitingTimeColor(_kitchenOrder->orderFinished(names),
                                                          _kitchenOrder->orderUrgent(), minutesElapsed(),
                                                          _kitchenOrder->orderDelivered(names)));
}

// Runs every few seconds in each header, so text and palette are set only when they differ;
// otherwise each tick could cause a needless layout or repaint. The early return on an unchanged
// colour means that anything added after it would be skipped on most ticks.
void ItalianOrderHeader::_refresh() {
    const QString text = QString::number(minutesElapsed()) + QStringLiteral(" MINUTI FA");
    if (_elapsed->text() != text) _elapsed->setText(text);
    const QColor color = barColor();
    if (_bar->palette().color(QPalette::Window) == color) return;
    QPalette palette = _bar->palette();
    palette.setColor(QPalette::Window, color);
    _bar->setPalette(palette);
}

// Builds all cards at once from the orders and the terminal's settings as they are now.
// `startStop` and `timer` are fixed here and handed on to the touches, so a changed setting shows
// and takes effect only in a column built afterwards.
ItalianOrderBody::ItalianOrderBody(std::shared_ptr<const KitchenOrder> kitchenOrder,
                                   std::string selectedFilter, QWidget* parent)
    : QWidget(parent), _kitchenOrder(std::move(kitchenOrder)), _filter(std::move(selectedFilter)) {
    const auto me = Terminal::me();
    const bool startStop = me->kitchenMonitor && me->kitchenMonitor->startStopEnabled;
    const bool timer = me->kitchenMonitor && me->kitchenMonitor->startStopTimerEnabled;

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A long list's bar stands over the right edge of the courses: they keep the column's whole
    // width, and no dish name wraps otherwise once the list outgrows the column.
    OverlayScrollBar::install(scroll);
    DragScroll::enable(scroll);
    outer->addWidget(scroll);
    auto* content = new QWidget;
    // The courses take the column's width and never more: the list scrolls only up and down, and a
    // sideways drag on it moves the strip.
    content->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* list = new QVBoxLayout(content);
    list->setContentsMargins(0, 8, 0, kListEndRoom);
    list->setSpacing(8);

    // The handlers hold the body weakly and check it before they start a touch, since a touch
    // calls methods of the body.
    QPointer<ItalianOrderBody> self(this);
    // `shared` points at the single course but owns a share of the whole kitchen order, so a
    // handler or a tile that holds it keeps the course's memory valid without copying it.
    for (const KitchenBlock& block : _kitchenOrder->blocks) {
        // The touches of the course and the tiles of its rows share the kitchen order.
        const auto shared = std::shared_ptr<const KitchenBlock>(_kitchenOrder, &block);
        // A status may have no shades; each use below then has its own fallback: a transparent
        // card, a dark icon, a grey button.
        const auto shades = statusShades(block.status);
        auto* card = new QFrame(content);
        card->setObjectName("course");
        card->setProperty("block", qlonglong(block.block));
        TouchGuard::mark(card, QStringLiteral("course:%1:%2").arg(orderKey(*_kitchenOrder)).arg(block.block));
        card->setAutoFillBackground(true);
        QPalette palette = card->palette();
        palette.setColor(QPalette::Window,
                         shades ? Theme::toQColor(shades->shade100) : QColor(Qt::transparent));
        card->setPalette(palette);
        auto* cardLayout = new QVBoxLayout(card);
        cardLayout->setContentsMargins(0, 0, 0, 0);
        cardLayout->setSpacing(0);
        auto* head = new QHBoxLayout;
        head->setContentsMargins(8, 8, 8, 8);

        // `onTap` takes the course by value, so the running touch has its own copy, whatever
        // happens to this lambda. An empty row argument is what makes it a touch on the whole
        // course.
        const auto courseAction = [self, shared, startStop](std::optional<std::string> status) {
            if (self) runTouch(self->onTap(*shared, std::move(status), std::nullopt, startStop));
        };
        LeadButton* lead;
        // With start/stop the button shows the course's status and passes it on when touched.
        // Without it a check box, ticked only for a stopped course, passes no status, while a
        // touch on the title passes the status in both modes.
        if (startStop) {
            lead = new LeadButton(LeadButton::Kind::icon, ItalianMode::getIcon(block.status), false,
                                  shades ? Theme::toQColor(shades->shade900) : Theme::black54(), card);
            // A filled tonal button.
            lead->setBackground(shades ? Theme::toQColor(shades->shade300) : Theme::grey300());
            connect(lead, &QAbstractButton::clicked, card,
                    [courseAction, shared] { courseAction(shared->status); });
        } else {
            lead = new LeadButton(LeadButton::Kind::checkBox, MaterialIcon::checkBox,
                                  block.status == OrderRowWorkingStatus::kStopped,
                                  Theme::toQColor(StatusColors::green.shade900), card);
            connect(lead, &QAbstractButton::clicked, card, [courseAction] { courseAction(std::nullopt); });
        }
        lead->setObjectName("courseLead");
        // The same key is held by `_submit` after a touch on the course, so the two must be built
        // alike for the sign to appear here.
        lead->showWaitingFor(WaitingChanges::courseKey(orderKey(*_kitchenOrder), block.block));
        head->addWidget(lead);
        const QString title = courseTitle(block.block);
        auto* titleLabel = new TouchLabel(
            title, [courseAction, shared] { courseAction(shared->status); }, card);
        titleLabel->setObjectName("courseTitle");
        titleLabel->setFont(Theme::titleLarge());
        titleLabel->setWordWrap(true);  // a narrow column wraps the title instead of cutting the rows
        head->addWidget(titleLabel, 1);
        // The card opens and closes on its arrow; it is open whenever the column is built.
        auto* expand = new QToolButton(card);
        expand->setObjectName("courseExpand");
        expand->setArrowType(Qt::UpArrow);
        expand->setAutoRaise(true);
        head->addWidget(expand);
        cardLayout->addLayout(head);
        auto* rowsBox = new QWidget(card);
        rowsBox->setObjectName("courseRows");
        auto* rowsLayout = new QVBoxLayout(rowsBox);
        rowsLayout->setContentsMargins(0, 0, 0, 0);
        rowsLayout->setSpacing(0);
        cardLayout->addWidget(rowsBox);
        connect(expand, &QToolButton::clicked, rowsBox, [expand, rowsBox] {
            // Asks whether the rows would show if the card did, because `isVisible` is also false
            // whenever a parent is hidden. The first touch finds them shown, hides them and turns
            // the arrow down.
            const bool open = !rowsBox->isVisibleTo(rowsBox->parentWidget());
            rowsBox->setVisible(open);
            expand->setArrowType(open ? Qt::UpArrow : Qt::DownArrow);
        });

        for (const OrderRow& row : shared->rows) {
            RowCallback onRow = [self, shared, startStop](const OrderRow& r) {
                if (self) runTouch(self->onTap(*shared, std::nullopt, r, startStop));
            };
            // Stays empty unless the timer is enabled, the row is a product and its work has
            // started; only then can the tile ask for a production time.
            RowCallback onTime;
            if (timer && row.productType == ProductTypes::Product &&
                row.kmWorkingStatus.workingStatus() == OrderRowWorkingStatus::kStarted)
                onTime = [self](const OrderRow& r) {
                    if (self) runTouch(self->onProductionTime(r));
                };
            // The tile's pointer is to the row but shares ownership of the kitchen order through
            // `shared`, so the row stays valid as long as the tile holds it.
            rowsLayout->addWidget(new ItalianProductTile(std::shared_ptr<const OrderRow>(shared, &row), onRow,
                                                         onTime, rowsBox));
        }
        list->addWidget(card);
    }
    // Takes up the spare height, so that a few courses stay together at the top instead of
    // spreading over the column.
    list->addStretch(1);
    // The content was made without a parent; the scroll area takes ownership of it here, once its
    // layout is complete.
    scroll->setWidget(content);
}

// What a touch needs after its awaits, taken when it begins.
struct ItalianOrderBody::Touch {
    // The home screen the column stands on (the window of a column standing alone): while it
    // stands, the touch goes on and sends, whatever becomes of the column.
    QPointer<QWidget> screen;
    // The filter the column was built for, which decides whether a touch on a row asks for a
    // status or works it out.
    std::string filter;
    std::optional<OrderLocation> location;
    bool deliveredEnabled = false;
    // Copies of the body's two questions: they are called after waits too, and a copy in the
    // touch's frame outlives the column.
    AskStatus askStatus;
    AskNumber askNumber;
    // The key of the column's order, for the course's sign.
    QString orderKey;
};

// Walks up to the nearest home screen and falls back to the window if there is none. Must be
// called before the first wait, while the body and its parents surely exist.
ItalianOrderBody::Touch ItalianOrderBody::_touch() const {
    QWidget* screen = window();
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (qobject_cast<HomeScreen*>(w)) {
            screen = w;
            break;
        }
    std::optional<OrderLocation> location;
    if (_kitchenOrder->order) location = _kitchenOrder->order->location;
    return Touch{screen,    _filter,   std::move(location),     Terminal::me()->deliveredEnabled,
                 askStatus, askNumber, orderKey(*_kitchenOrder)};
}

// Handles a touch on a course (no row given) or on one row. A course asks once and gives the
// answer to each of its rows; a row asks for a status, or under the pending filter moves to its
// next status, perhaps after a count. Arguments are taken by value and no field is read after a
// wait, because the column may be gone by then. After each question the touch goes on only if the
// screen stands and the rows have not left the map.
QCoro::Task<void> ItalianOrderBody::onTap(KitchenBlock block, std::optional<std::string> blockStatus,
                                          std::optional<OrderRow> orderRowForUpdate, bool startStopEnabled) {
    const Touch touch = _touch();
    const QStringList target = orderRowForUpdate ? targetOf(*orderRowForUpdate) : targetOf(block);
    // A dialog or keypad of the touch closes once its rows have left the monitor's map.
    std::vector<std::string> touched;
    if (orderRowForUpdate)
        touched.push_back(orderRowForUpdate->id);
    else
        for (const OrderRow& r : block.rows) touched.push_back(r.id);
    MapWatch watch(this, std::move(touched));
    std::optional<std::string> courseType;
    if (!orderRowForUpdate) {
        // A QCoro task runs at once up to its first wait, so the question is already open when
        // `closesDialog` is called, and not yet answered. Awaiting it first would leave the watch
        // nothing to close.
        auto asked = touch.askStatus(touch.screen, touch.deliveredEnabled, touch.filter, blockStatus,
                                     startStopEnabled, target);
        watch.closesDialog();
        courseType = co_await asked;
        if (!touch.screen) co_return;
        auto gone = watch.toldLeft(touch.screen);
        if (co_await gone) co_return;
    }
    Order order = Order::create(touch.location);
    std::vector<OrderRow> rows;
    if (orderRowForUpdate) {
        rows.push_back(*orderRowForUpdate);
    } else {
        // A course touch corrects only the rows for this monitor's printers, although the card
        // shows all rows and the watch was given all of them.
        for (const OrderRow* r : block.rowListForPrinter(monitorPrinters())) rows.push_back(*r);
    }
    // For a touch on a row this loop runs just once, so leaving the coroutine from inside it
    // abandons no other row.
    for (const OrderRow& row : rows) {
        std::optional<std::string> type;
        std::optional<std::int64_t> pieces;  // the pieces counted on the keypad or by touch
        if (!orderRowForUpdate) {
            // If the question was closed without a choice this is empty for each row; all are
            // skipped below, no correction is gathered and nothing is sent.
            type = courseType;
        } else if (touch.filter != OrderRowWorkingStatus::kPending) {
            if (!touch.screen) co_return;
            auto asked = touch.askStatus(touch.screen, touch.deliveredEnabled, touch.filter, std::nullopt,
                                         false, target);
            watch.closesDialog();
            type = co_await asked;
            if (!touch.screen) co_return;
            auto gone = watch.toldLeft(touch.screen);
            if (co_await gone) co_return;
        } else {
            if (!touch.screen) co_return;
            // Only a row of several pieces without start/stop is counted. Otherwise `pieces` stays
            // empty, which means the whole row.
            if (row.quantity > 1 && !startStopEnabled) {
                auto counted = _piecesDone(row, touch.askNumber, touch.screen, target);
                watch.closesDialog();
                pieces = co_await counted;
                if (!touch.screen) co_return;
                auto gone = watch.toldLeft(touch.screen);
                if (co_await gone) co_return;
                // The keypad closed without a number: the cook changed nothing.
                if (!pieces) continue;
            }
            try {
                // The row counts as done if nothing was counted or the count reached the quantity:
                // 4 of 4 is done, 2 of 4 is not.
                type = std::string(ItalianMode::getNewCorrectionStatus(row.kmWorkingStatus.workingStatus(),
                                                                       !pieces || *pieces == row.quantity,
                                                                       startStopEnabled));
            } catch (const std::invalid_argument&) {
                co_return;  // a working status outside the known ones: nothing to send
            }
        }
        if (!type) continue;
        // A count wins over the status. Without one the row is either wholly undone or wholly
        // finished: for a quantity of 3 that is 0 for `kNotWorkingOnRow` and 3 for any other type.
        const std::int64_t finished =
            pieces ? *pieces : (*type == OrderRowCorrection::kNotWorkingOnRow ? 0 : row.quantity);
        // Skips a row that already has both this count and this status, so a course touch sends
        // only real changes. Both must match: a row of 3 with 3 finished is still sent if its
        // status differs.
        if (finished == row.kmWorkingStatus.finishedQuantity &&
            WorkingStatusHelper::statusOf(*type) == row.kmWorkingStatus.workingStatus())
            continue;
        order.setWorkQuantityAndStatus(finished, row, *type);
    }
    if (order.corrections.empty() || !touch.screen) co_return;
    // The keys are read from the corrections, so they must be taken before the order is moved into
    // `_submit`.
    std::vector<QString> waiting = waitingRows(order);
    if (!orderRowForUpdate) waiting.push_back(WaitingChanges::courseKey(touch.orderKey, block.block));
    auto submitting = _submit(touch.screen, std::move(order), std::move(waiting));
    co_await submitting;
}

QCoro::Task<std::optional<std::int64_t>> ItalianOrderBody::setOrderRowsQuantity(OrderRow row) {
    // Taken before the row is moved into the next call.
    QStringList target = targetOf(row);
    auto counting = _piecesDone(std::move(row), askNumber, _touch().screen, std::move(target));
    co_return co_await counting;
}

// Gives the new total of finished pieces, not the number added. A fully finished row starts again
// at 0; a row with one piece left, or of at most two pieces, advances by one; others ask. With a
// quantity of 5: 5 finished gives 0, 4 gives 5, and 1 opens the keypad. With a quantity of 2, 0
// finished gives 1. An empty result means the keypad was closed without a number.
QCoro::Task<std::optional<std::int64_t>> ItalianOrderBody::_piecesDone(OrderRow row, AskNumber askNumber,
                                                                       QPointer<QWidget> context,
                                                                       QStringList target) {
    const std::int64_t q = row.quantity;
    const std::int64_t d = row.kmWorkingStatus.finishedQuantity;
    if (d >= q) co_return 0;
    if (d + 1 < q && q > 2) {
        auto asked = askNumber(context, q, false, std::move(target));
        const auto n = co_await asked;
        if (!n) co_return std::nullopt;
        // A number above the row's quantity is cut to it: 7 typed for 5 pieces counts as 5.
        co_return std::min(*n, q);
    }
    co_return d + 1;
}

// Opens the keypad in its time mode on the row's present production time and sends the minutes as
// a correction of that row alone. It follows the same order as `onTap`: copy the touch, watch the
// row, ask, then check the screen and the map before sending.
QCoro::Task<void> ItalianOrderBody::onProductionTime(OrderRow row) {
    const Touch touch = _touch();
    MapWatch watch(this, {row.id});
    auto asked = touch.askNumber(touch.screen, KitchenRows::productionTime(row), true, targetOf(row));
    watch.closesDialog();
    const auto minutes = co_await asked;
    if (!touch.screen) co_return;
    auto gone = watch.toldLeft(touch.screen);
    if (co_await gone) co_return;
    if (!minutes) co_return;
    Order order = Order::create(touch.location);
    order.setProductTime(*minutes, row);
    auto submitting = _submit(touch.screen, std::move(order), {WaitingChanges::rowKey(row.id)});
    co_await submitting;
}

// Sends the order and shows an alert on failure; it ends normally in both cases, so callers don't
// learn the outcome. It works only from its arguments, as the column may be gone by now.
QCoro::Task<void> ItalianOrderBody::_submit(QPointer<QWidget> screen, Order order,
                                            std::vector<QString> waiting) {
    // The screen may go while the order waits for the link: the alert then opens on the window.
    QPointer<QWidget> window(screen ? screen->window() : nullptr);
    // Until the answer, or until the cook is told what became of the change.
    WaitingChanges::Hold held = WaitingChanges::current().hold(std::move(waiting));
    // C++ allows no `co_await` inside a catch block, so the failure is kept here and the alert is
    // shown after the handlers.
    std::exception_ptr failure;
    try {
        // A copy in the coroutine's frame, so the terminal stays the same and valid for the whole
        // wait even if the current one changes.
        const Terminal terminal = *Terminal::me();
        auto sending = AppScope::current().get<WorkProcess>().addOrder(terminal, order);
        co_await sending;
        co_return;
    } catch (const std::exception& e) {
        failure = std::current_exception();
        Logging::logger().w(std::string("Kitchen corrections not sent: ") + e.what());
    } catch (...) {
        failure = std::current_exception();
        Logging::logger().w("Kitchen corrections not sent");
    }
    // Lets go of the waiting signs before the alert opens; otherwise they would stay until the
    // cook closed it. On success they go when the coroutine returns.
    held = {};
    QWidget* context = screen ? screen.data() : window.data();
    // With both the screen and its window gone there is nowhere to show the alert, and the failure
    // stands only in the log.
    if (!context) co_return;
    try {
        auto alert = Functions::showAlert(context, QString::fromUtf8(orderFailureMessage(failure)));
        co_await alert;
    } catch (...) {
    }
}

// The callback writes to `chosen` in this coroutine's frame, which lives until the dialog has been
// awaited. The result stays empty if the dialog closes without a choice.
QCoro::Task<std::optional<std::string>> ItalianOrderBody::defaultAskStatus(
    QWidget* context, bool deliveredEnabled, std::string currentStatus,
    std::optional<std::string> blockStatus, bool startStopEnabled, QStringList target) {
    std::optional<std::string> chosen;
    auto dialog = WorkingStatusHelper::askForStatusAction(
        context, deliveredEnabled, [&chosen](const std::string& type) { chosen = type; },
        std::move(currentStatus), std::move(blockStatus), startStopEnabled, std::move(target));
    // It opens where the finger is: a bounce of the touch that opened it chooses nothing.
    if (DialogRoute* route = DialogRoute::top(QStringLiteral("WorkingStatusAction"));
        route && route->content())
        TouchGuard::markNew(route->content());
    co_await dialog;
    co_return chosen;
}

QCoro::Task<std::optional<std::int64_t>> ItalianOrderBody::defaultAskNumber(QWidget* context,
                                                                            std::int64_t value, bool isTime,
                                                                            QStringList target) {
    const CalculatorType type = isTime ? CalculatorType::time : CalculatorType::quantity;
    // The builder captures its values by copy, so it does not depend on this call's variables when
    // the dialog invokes it.
    auto dialog = Functions::showCustomDialog<std::int64_t>(
        [value, type, target](DialogRoute& route) {
            auto* keypad = new ModalCalculator(route, value, type);
            keypad->setTarget(target);
            return keypad;
        },
        context);
    co_return co_await dialog;
}

// Names what the touch is for in the dialogs: the order's location and number, then the course's
// title. Without an order the location is null and the number empty, and the title alone remains.
QStringList ItalianOrderBody::targetOf(const KitchenBlock& block) const {
    const Order* order = _kitchenOrder->order ? &*_kitchenOrder->order : nullptr;
    return targetParts(order && order->location ? &*order->location : nullptr,
                       order ? order->orderCounter : std::nullopt, courseTitle(block.block).toStdString());
}

// As for a course, but ends with the row's title. It reads the body's order, so touches call it
// before their first wait.
QStringList ItalianOrderBody::targetOf(const OrderRow& row) const {
    const Order* order = _kitchenOrder->order ? &*_kitchenOrder->order : nullptr;
    return targetParts(order && order->location ? &*order->location : nullptr,
                       order ? order->orderCounter : std::nullopt,
                       RecursiveTilePart::title(row, row.productType).toStdString());
}

}  // namespace km
