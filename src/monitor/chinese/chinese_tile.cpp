#include "chinese_tile.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimerEvent>
#include <QVBoxLayout>

#include "chinese_mode.h"
#include "link/state/work_process.h"
#include "model/orders/order_row_correction.h"
#include "model/orders/order_row_working_status.h"
#include "model/shop/terminal.h"
#include "monitor/app_scope.h"
#include "monitor/dialog_route.h"
#include "monitor/functions_ui.h"
#include "monitor/home/map_watch.h"
#include "monitor/home/waiting_changes.h"
#include "monitor/italian/italian_mode.h"
#include "monitor/theme.h"
#include "monitor/widgets/bounded_text.h"
#include "monitor/widgets/discard_later.h"
#include "monitor/widgets/drag_scroll.h"
#include "monitor/widgets/elided_line.h"
#include "monitor/widgets/material_icon.h"
#include "monitor/widgets/target_title.h"
#include "monitor/widgets/touch_guard.h"
#include "monitor/widgets/wrapped_label.h"
#include "monitor/working_status_helper.h"
#include "scroll_keeper.h"

namespace km {

namespace {

constexpr int kTileWidth = ChineseTile::kWidth;
constexpr int kBandHeight = 24;
// The height of the sign round the header's quantity while its dish's change waits.
constexpr int kWaitingSide = 40;
constexpr int kRadius = 8;
// The width of the header's texts: the tile less the header's margins and padding.
constexpr int kHeaderTextWidth = kTileWidth - 2 * 8 - 2 * 16;
// The lines of the variants that the eye's alert shows at most.
constexpr int kAlertLines = 40;

QColor cardSurface() {
    return Theme::dialogSurface();
}

// The colour of a status other than the waiting time: orange, green, deep purple; none else.
std::optional<QColor> statusColor(std::string_view status) {
    if (const auto c = workingStatusColor(status)) return c->base;
    return std::nullopt;
}

bool groupDone(const KitchenOrderGroup& group) {
    return group.finishedQuantity == group.quantity;
}

// Draws the label's text in the colour of texts on the cards.
void onSurfaceText(QLabel* label) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Theme::onSurface());
    label->setPalette(palette);
}

// A text of the header, on at most that many lines, each paragraph on one line where it does not
// wrap, cut with an ellipsis.
WrappedLabel* headerText(const QString& text, const QFont& font, TextShape shape, QWidget* parent) {
    auto* label = new WrappedLabel(text, parent);
    label->setFont(font);
    label->setShape(shape);
    label->setAccessibleName(text);
    onSurfaceText(label);
    return label;
}

QLabel* plainLabel(const QString& text, const QFont& font, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    return label;
}

// A card's line: too long for the card, it is drawn smaller down to the body's size, then cut.
ElidedLine* elidedLine(const QString& text, const QFont& font, QWidget* parent) {
    auto* label = new ElidedLine(text, parent);
    label->setFont(font);
    label->setLeastPixelSize(Theme::bodyMedium().pixelSize());
    return label;
}

// The row's quantity in a white circle of radius 24. A number too wide for the circle in the
// headline style takes a smaller font, down to the title style; a longer one a shape stretched to
// its length, as long as the card allows, in the largest font that fits it: every digit shows.
class QuantityCircle : public QWidget {
  public:
    QuantityCircle(std::int64_t quantity, QWidget* parent)
        : QWidget(parent), _text(QString::number(quantity)) {
        setObjectName(QStringLiteral("rowQuantity"));
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        setAccessibleName(_text);
    }

    QSize sizeHint() const override {
        return {std::max(kDiameter, lengthFor(Theme::titleLarge())), kDiameter};
    }
    QSize minimumSizeHint() const override { return {kDiameter, kDiameter}; }
    // Turns an arc along the shape's edge while the row's change waits for the server.
    void showWaitingFor(QString key) { _waiting.watch(this, std::move(key)); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        const qreal radius = kDiameter / 2.0;
        p.drawRoundedRect(QRectF(0, 0, width(), kDiameter), radius, radius);
        _waiting.paint(p, QRectF(0, 0, width(), kDiameter), 4);
        const QFont font = fittedFont(width());
        // The digits' ink, not their line, is centred in the shape.
        const QRectF ink = QFontMetricsF(font).tightBoundingRect(_text);
        p.setFont(font);
        p.setPen(Theme::onSurface());
        p.drawText(
            QPointF((width() - ink.width()) / 2 - ink.left(), (kDiameter - ink.height()) / 2 - ink.top()),
            _text);
    }

  private:
    static constexpr int kDiameter = 48;
    // The least room between the digits and the shape's edge.
    static constexpr qreal kMargin = 2;

    // The half-width that the shape of the length leaves inside its edge, less the margin, at the
    // half-height of the digits; negative when they are too tall for it.
    static qreal reach(int length, qreal halfHeight) {
        const qreal radius = kDiameter / 2.0 - kMargin;
        if (halfHeight >= radius) return -1;
        return length / 2.0 - kDiameter / 2.0 + std::sqrt(radius * radius - halfHeight * halfHeight);
    }
    // The length of the shape that holds the number in the font.
    int lengthFor(const QFont& font) const {
        const QRectF ink = QFontMetricsF(font).tightBoundingRect(_text);
        const qreal straight = ink.width() / 2 - reach(kDiameter, ink.height() / 2);
        return kDiameter + int(std::ceil(2 * std::max<qreal>(0, straight)));
    }
    // The largest font, at most the headline's, that holds the number in the shape of the length.
    QFont fittedFont(int length) const {
        QFont font = Theme::headlineLarge();
        for (int size = font.pixelSize(); size > 6; --size) {
            font.setPixelSize(size);
            const QRectF ink = QFontMetricsF(font).tightBoundingRect(_text);
            if (ink.width() / 2 <= reach(length, ink.height() / 2)) break;
        }
        return font;
    }

    QString _text;
    WaitingSign _waiting;
};

// The row's weight and scale joined by a blank; empty without a weight value.
QString weightText(const OrderRow& row) {
    if (!row.weight || !row.weight->weight) return {};
    QString text = QString::fromStdString(row.weight->weight->toString());
    if (row.weight->scale) text += QLatin1Char(' ') + QString::fromStdString(*row.weight->scale);
    return text;
}

// The table's description; empty without a table or description.
QString tableText(const OrderRow& row) {
    if (!row.parentLocation || !row.parentLocation->table || !row.parentLocation->table->descrizione)
        return {};
    return QString::fromStdString(*row.parentLocation->table->descrizione);
}

}  // namespace

// ---------------------------------------------------------------------------------------------

TouchCard::TouchCard(int elevation, QColor color, std::function<void()> onTap, QWidget* parent)
    : QFrame(parent), _elevation(elevation), _color(std::move(color)), _onTap(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
}

void TouchCard::setColor(const QColor& color) {
    if (color == _color) return;
    _color = color;
    update();
}

void TouchCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QRectF card = QRectF(rect()).adjusted(1, 0, -1, -_elevation);
    for (int i = _elevation; i > 0; --i) {
        p.setBrush(QColor(0, 0, 0, 18));
        p.drawRoundedRect(card.translated(0, i), kRadius, kRadius);
    }
    p.setBrush(_color);
    p.drawRoundedRect(card, kRadius, kRadius);
}

void TouchCard::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) _onTap();
}

// ---------------------------------------------------------------------------------------------

QString ChineseTileHeader::_getVariantDescription(bool moreThanThree, const KitchenOrderGroup& group) {
    QStringList first;
    // One line each: a note's own line breaks read as blanks here, and as written behind the eye.
    for (std::size_t i = 0; i < group.variants.size() && i < 3; ++i)
        first << QString::fromStdString(group.variants[i]).replace(QLatin1Char('\n'), QLatin1Char(' '));
    QString text = first.join(QLatin1Char('\n'));
    if (moreThanThree) text += QStringLiteral("...");
    return text;
}

std::int64_t ChineseTileHeader::_getMinutes(const DateTime& time, const DateTime& now) {
    const std::int64_t us = now.microsecondsSinceEpoch() - time.toLocal().microsecondsSinceEpoch();
    return std::max<std::int64_t>(0, us / 60'000'000);
}

QColor ChineseTileHeader::bandColor(std::string_view filterStatus, const KitchenOrderGroup& group,
                                    const DateTime& now) {
    if (filterStatus == OrderRowWorkingStatus::kPending) {
        const bool urgent = !group.rows.empty() && group.rows.front().block == -1;
        return Theme::toQColor(
            Functions::getWaitingTimeColor(groupDone(group), urgent, _getMinutes(group.createdAt, now)));
    }
    return statusColor(ItalianMode::getOrderRowListStatus(group.rows))
        .value_or(Theme::toQColor(Colors::blue400));
}

QString ChineseTileHeader::bannerText(const KitchenOrderGroup& group) {
    if (!group.isNew) return {};
    return group.rows.size() < 2 ? QStringLiteral("NUOVO") : QStringLiteral("CAMBIATO");
}

void ChineseTileHeader::refresh(std::string_view filterStatus, const KitchenOrderGroup& group,
                                const DateTime& now) {
    const QColor band = bandColor(filterStatus, group, now);
    const QString banner = bannerText(group);
    if (band == _band && banner == _banner) return;
    _band = band;
    _banner = banner;
    update();
}

ChineseTileHeader::ChineseTileHeader(std::string filterStatus, const KitchenOrderGroup& group,
                                     std::function<void()> onTap, QWidget* parent)
    : TouchCard(3, cardSurface(), std::move(onTap), parent),
      _band(bandColor(filterStatus, group)),
      _banner(bannerText(group)) {
    setObjectName(QStringLiteral("chineseTileHeader"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, kBandHeight + 3 + 8);
    layout->setSpacing(4);
    auto* description =
        headerText(QString::fromStdString(group.description), Theme::headlineSmall(), {.maxLines = 2}, this);
    description->setObjectName(QStringLiteral("description"));
    layout->addWidget(description);
    const bool more = group.variants.size() > 3;
    const QString summary = _getVariantDescription(more, group);
    bool cut = false;
    if (!summary.isEmpty()) {
        auto* variants = headerText(summary, Theme::titleMedium(), {.maxLines = 3, .wraps = false}, this);
        variants->setObjectName(QStringLiteral("variants"));
        layout->addWidget(variants);
        // A variant too long for its line, as a long note is, is read whole behind the eye too.
        cut = variants->isCut(kHeaderTextWidth);
    }
    auto* bottom = new QHBoxLayout;
    if (more || cut) {
        auto* eye = new QPushButton(this);
        eye->setObjectName(QStringLiteral("allVariants"));
        eye->setAccessibleName(QStringLiteral("Varianti"));
        eye->setFixedSize(40, 40);
        eye->setStyleSheet(
            QStringLiteral("QPushButton { background: %1; border: none; border-radius: 20px; }")
                .arg(Theme::primary().lighter(260).name()));
        auto* glyph = new IconView(MaterialIcon::visibility, Theme::black87(), 24, eye);
        glyph->move(8, 8);
        QStringList all;
        for (const std::string& v : group.variants) all << QString::fromStdString(v);
        // As much of them as the alert can show.
        const QString text = boundedText(all.join(QStringLiteral("\n\n")), kAlertLines);
        connect(eye, &QPushButton::clicked, this, [this, text] {
            auto alert = [](QPointer<QWidget> context, QString body) -> QCoro::Task<> {
                try {
                    if (!context) co_return;
                    auto shown = Functions::showAlert(context, body, QStringLiteral("Varianti"));
                    co_await shown;
                } catch (...) {
                }
            };
            alert(this, text);
        });
        bottom->addWidget(eye);
    }
    bottom->addStretch(1);
    auto* quantity = _quantity = plainLabel(QString::number(group.quantity), Theme::titleLarge(), this);
    quantity->setObjectName(QStringLiteral("quantity"));
    quantity->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    bottom->addWidget(quantity);
    layout->addLayout(bottom);
}

void ChineseTileHeader::showWaitingFor(QString key) {
    _waiting.watch(this, std::move(key));
}

void ChineseTileHeader::paintEvent(QPaintEvent* event) {
    TouchCard::paintEvent(event);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(1, 0, -1, -_elevation);
    QPainterPath clip;
    clip.addRoundedRect(card, kRadius, kRadius);
    p.setClipPath(clip);
    p.fillRect(QRectF(card.left(), card.bottom() - kBandHeight, card.width(), kBandHeight), _band);
    if (_waiting.shown()) {
        // Round the quantity, at the right of the bottom line.
        const QRect line = _quantity->geometry();
        const qreal text = _quantity->fontMetrics().horizontalAdvance(_quantity->text());
        const qreal across = std::max<qreal>(kWaitingSide, text + 16);
        _waiting.paint(p, QRectF(line.right() + 1 - text / 2 - across / 2,
                                 line.center().y() + 0.5 - kWaitingSide / 2.0, across, kWaitingSide));
    }
    if (_banner.isEmpty()) return;
    // A ribbon across the bottom start corner.
    const QColor ribbon = _banner == QLatin1String("NUOVO") ? QColor(0xF57C00) : QColor(0x1976D2);
    p.translate(card.left(), card.bottom());
    p.rotate(45);
    const QRectF strip(-60, -(40 + 12), 120, 14);
    p.fillRect(strip, ribbon);
    QFont font = QApplication::font();
    font.setPixelSize(10);
    font.setWeight(QFont::Black);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(strip, Qt::AlignCenter, _banner);
}

// ---------------------------------------------------------------------------------------------

std::optional<QColor> ChineseTileBody::cardColor(std::string_view filterStatus,
                                                 const KitchenOrderGroup& group, const OrderRow& row,
                                                 const DateTime& now) {
    if (filterStatus == OrderRowWorkingStatus::kPending)
        return Theme::toQColor(Functions::getWaitingTimeColor(
            groupDone(group), row.block == -1, ChineseTileHeader::_getMinutes(row.createdAt, now)));
    return statusColor(row.kmWorkingStatus.workingStatus());
}

QString ChineseTileBody::timeText(const OrderRow& row) {
    return QDateTime::fromMSecsSinceEpoch(row.createdAt.microsecondsSinceEpoch() / 1000, Qt::LocalTime)
        .toString(QStringLiteral("HH:mm"));
}

QString ChineseTileBody::minutesText(const OrderRow& row, const DateTime& now) {
    return QString::number(ChineseTileHeader::_getMinutes(row.createdAt, now)) + QStringLiteral(" MINUTI FA");
}

ChineseTileBody::ChineseTileBody(std::string filterStatus, const KitchenOrderGroup& group,
                                 std::function<void(const OrderRow&)> onRowTap, QWidget* parent)
    : QWidget(parent) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = _scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    DragScroll::enable(scroll);
    scroll->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* list = new QWidget;
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(16, 8, 16, 8);
    column->setSpacing(16);
    // The rows as they are when the body is built.
    const std::vector<OrderRow> rows = group.rows;
    for (const OrderRow& row : rows) {
        auto* card = new TouchCard(
            1, cardColor(filterStatus, group, row).value_or(cardSurface()),
            [onRowTap, row] { onRowTap(row); }, list);
        card->setObjectName(QStringLiteral("rowCard"));
        auto* inner = new QVBoxLayout(card);
        inner->setContentsMargins(16, 16, 16, 16 + 1);
        inner->setSpacing(0);
        auto* top = new QHBoxLayout;
        top->setSpacing(0);
        top->addWidget(plainLabel(timeText(row), Theme::titleMedium(), card));
        top->addSpacing(8);
        // The age whole, in a smaller font where it must, before any cut: the oldest matter most.
        // Down to the small body's size, at which "9999 MINUTI FA" (a week) fits beside the time.
        auto* minutes = elidedLine(minutesText(row), Theme::titleMedium(), card);
        minutes->setLeastPixelSize(Theme::bodySmall().pixelSize());
        minutes->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        onSurfaceText(minutes);
        minutes->setObjectName(QStringLiteral("minutes"));
        _minutes.push_back(minutes);
        top->addWidget(minutes, 1);
        inner->addLayout(top);
        inner->addSpacing(16);
        auto* quantity = new QuantityCircle(row.quantity, card);
        quantity->showWaitingFor(WaitingChanges::rowKey(row.id));
        inner->addWidget(quantity, 0, Qt::AlignHCenter);
        inner->addSpacing(16);
        // The texts below are cut with an ellipsis: the card keeps its tile's width.
        if (const QString weight = weightText(row); !weight.isEmpty()) {
            auto* label = elidedLine(weight, Theme::titleLarge(), card);
            label->setObjectName(QStringLiteral("weight"));
            label->setAlignment(Qt::AlignCenter);
            inner->addWidget(label);
        }
        if (const QString table = tableText(row); !table.isEmpty()) {
            auto* line = new QHBoxLayout;
            line->addWidget(new IconView(MaterialIcon::tableRestaurant, Theme::black87(), 24, card));
            line->addSpacing(8);
            auto* label = elidedLine(table, Theme::titleLarge(), card);
            label->setObjectName(QStringLiteral("table"));
            line->addWidget(label, 1);
            inner->addLayout(line);
        }
        column->addWidget(card);
        TouchGuard::mark(card, QStringLiteral("card:") + QString::fromStdString(row.id));
        _cards.push_back(card);
        _rowIds.push_back(row.id);
    }
    column->addStretch(1);
    scroll->setWidget(list);
    outer->addWidget(scroll);
}

QScrollBar* ChineseTileBody::scrollBar() const {
    return _scroll->verticalScrollBar();
}

bool ChineseTileBody::shows(const std::vector<OrderRow>& rows) const {
    return std::equal(rows.begin(), rows.end(), _rowIds.begin(), _rowIds.end(),
                      [](const OrderRow& row, const std::string& id) { return row.id == id; });
}

void ChineseTileBody::refresh(std::string_view filterStatus, const KitchenOrderGroup& group,
                              const DateTime& now) {
    for (std::size_t i = 0; i < _cards.size() && i < group.rows.size(); ++i) {
        const OrderRow& row = group.rows[i];
        _cards[i]->setColor(cardColor(filterStatus, group, row, now).value_or(cardSurface()));
        static_cast<ElidedLine*>(_minutes[i])->setText(minutesText(row, now));
    }
}

// ---------------------------------------------------------------------------------------------

// What a touch needs after its awaits: the screen it runs on (the mode, or the tile alone), the
// tile's group and the rows as received.
struct ChineseTile::Touch {
    std::string filterStatus;
    std::shared_ptr<KitchenOrderGroup> group;
    std::shared_ptr<const ReceivedRows> received;
    QPointer<QWidget> screen;
    // Where the cook is told of a failure when the screen has gone meanwhile.
    QPointer<QWidget> window;

    // The correction type of the row's next status; none when the cook chose nothing or the
    // screen has gone.
    QCoro::Task<std::optional<std::string>> newType(const OrderRow& row) const {
        if (filterStatus == OrderRowWorkingStatus::kPending)
            co_return std::string(ItalianMode::getNewCorrectionStatus(row.kmWorkingStatus.workingStatus()));
        if (!screen) co_return std::nullopt;
        // The dialog closes once the row has left the monitor's map; the cook is told.
        MapWatch watch(screen, {row.id});
        std::optional<std::string> chosen;
        auto keep = [&chosen](const std::string& type) { chosen = type; };
        // Its title names the row's table, order and dish.
        const KitchenOrder* holding = MapWatch::orderHolding(screen, row.id);
        const std::optional<std::string> counter =
            holding && holding->order ? holding->order->orderCounter : std::nullopt;
        auto asking = WorkingStatusHelper::askForStatusAction(
            screen, Terminal::me()->deliveredEnabled, keep, filterStatus, std::nullopt, false,
            targetParts(row.parentLocation ? &*row.parentLocation : nullptr, counter, group->description));
        watch.closesDialog();
        // It opens where the finger is: a bounce of the touch that opened it chooses nothing.
        if (DialogRoute* route = DialogRoute::top(QStringLiteral("WorkingStatusAction"));
            route && route->content())
            TouchGuard::markNew(route->content());
        co_await asking;
        auto gone = watch.toldLeft(screen ? screen : window);
        if (co_await gone) co_return std::nullopt;
        co_return chosen;
    }

    // Sends the row as it was received, its views (and `alsoWaiting`) showing meanwhile that they
    // wait; none when the server took it, else what to tell the cook.
    QCoro::Task<std::optional<std::string>> send(const OrderRow& shown, const std::string& type,
                                                 std::vector<QString> alsoWaiting = {}) const {
        alsoWaiting.push_back(WaitingChanges::rowKey(shown.id));
        const WaitingChanges::Hold held = WaitingChanges::current().hold(std::move(alsoWaiting));
        OrderRow row = received ? received->received(shown) : shown;
        if (!row.parentLocation) row.parentLocation = shown.parentLocation;
        const int quantity = type == OrderRowCorrection::kNotWorkingOnRow ? 0 : int(row.quantity);
        auto sending = ChineseMode::addOrRemoveKitchenOrderRow(std::move(row), quantity, type,
                                                               AppScope::current().get<WorkProcess>());
        co_return co_await sending;
    }

    // Tells the cook, over the screen, what became of a row that the server did not take.
    QCoro::Task<> tellNotSent(const std::string& message) const {
        QWidget* context = screen ? screen.data() : window.data();
        if (!context) co_return;
        auto shown = Functions::showAlert(context, QString::fromStdString(message));
        co_await shown;
    }
};

ChineseTile::ChineseTile(std::string filterStatus, KitchenOrderGroup group,
                         std::shared_ptr<const ReceivedRows> received, QWidget* parent, bool built)
    : ChineseTile(std::move(filterStatus), GroupSource{}, std::move(received), parent, false) {
    _group = std::make_shared<KitchenOrderGroup>(std::move(group));
    if (built) redraw();
}

ChineseTile::ChineseTile(std::string filterStatus, GroupSource source,
                         std::shared_ptr<const ReceivedRows> received, QWidget* parent, bool built)
    : QWidget(parent),
      _filterStatus(std::move(filterStatus)),
      _source(std::move(source)),
      _received(std::move(received)) {
    setObjectName(QStringLiteral("chineseTile"));
    setFixedWidth(kTileWidth);
    // A tile away from the view is an empty slot: its layout comes with its first drawing.
    if (built) redraw();
}

void ChineseTile::setGroup(GroupSource source, std::shared_ptr<const ReceivedRows> received) {
    // A touch under way keeps the group and the rows it was given.
    _group.reset();
    _source = std::move(source);
    _received = std::move(received);
    if (isBuilt()) redraw();
}

const std::shared_ptr<KitchenOrderGroup>& ChineseTile::_shown() const {
    if (!_group) {
        _group = std::make_shared<KitchenOrderGroup>(_source ? _source() : KitchenOrderGroup{});
        _source = nullptr;
    }
    return _group;
}

void ChineseTile::setNearView(bool near) {
    if (near == isBuilt()) return;
    if (near) {
        redraw();
        if (isVisible()) _refreshTimer.start(int(refreshInterval.count()), this);
        return;
    }
    _refreshTimer.stop();
    _release();
}

void ChineseTile::_release() {
    for (QWidget* old : {static_cast<QWidget*>(_header), static_cast<QWidget*>(_body)})
        if (old) discardLater(old, this);
    _header = nullptr;
    _body = nullptr;
    if (_layout)
        while (QLayoutItem* item = _layout->takeAt(0)) delete item;
}

void ChineseTile::redraw() {
    const int scrolled = _body ? _body->scrollBar()->value() : 0;
    _release();
    if (!_layout) {
        _layout = new QVBoxLayout(this);
        _layout->setContentsMargins(0, 0, 0, 0);
        _layout->setSpacing(0);
    }
    _header = new ChineseTileHeader(
        _filterStatus, *_shown(), [this] { touchHeader(); }, this);
    _header->showWaitingFor(WaitingChanges::tileKey(_shown()->id));
    const std::vector<OrderRow>& rows = _shown()->rows;
    TouchGuard::mark(_header, QStringLiteral("tile:") +
                                  QString::fromStdString(rows.empty() ? _shown()->id : rows.front().id));
    _body = new ChineseTileBody(
        _filterStatus, *_shown(), [this](const OrderRow& row) { touchRow(row); }, this);
    auto* headerRow = new QHBoxLayout;
    headerRow->setContentsMargins(8, 0, 8, 0);
    headerRow->addWidget(_header);
    _layout->addLayout(headerRow);
    _layout->addWidget(_body, 1);
    restoreScrollPosition(_body->scrollBar(), scrolled);
}

void ChineseTile::refresh() {
    if (!isBuilt()) return;
    const KitchenOrderGroup& group = *_shown();
    if (!_body->shows(group.rows)) {
        redraw();
        return;
    }
    const DateTime now = clock();
    _header->refresh(_filterStatus, group, now);
    _body->refresh(_filterStatus, group, now);
}

void ChineseTile::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (isBuilt()) _refreshTimer.start(int(refreshInterval.count()), this);
}

void ChineseTile::timerEvent(QTimerEvent* event) {
    if (event->timerId() != _refreshTimer.timerId()) return QWidget::timerEvent(event);
    refresh();
}

void ChineseTile::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    _refreshTimer.stop();
}

namespace {
QWidget* screenOf(QWidget* tile) {
    for (QWidget* w = tile; w; w = w->parentWidget())
        if (qobject_cast<ChineseMode*>(w)) return w;
    return tile;
}
}  // namespace

QCoro::Task<> ChineseTile::touchRow(OrderRow row) {
    const Touch touch{_filterStatus, _shown(), _received, screenOf(this), window()};
    try {
        auto asking = touch.newType(row);
        const std::optional<std::string> type = co_await asking;
        if (!touch.screen || !type) co_return;
        auto sending = touch.send(row, *type);
        const std::optional<std::string> failure = co_await sending;
        if (!failure) co_return;
        auto telling = touch.tellNotSent(*failure);
        co_await telling;
    } catch (const std::exception&) {
        // A row in a status without a next step, or a dialog that failed: nothing is sent.
    }
}

QCoro::Task<> ChineseTile::touchHeader() {
    const Touch touch{_filterStatus, _shown(), _received, screenOf(this), window()};
    QPointer<ChineseTile> self(this);
    try {
        std::vector<OrderRow>& rows = touch.group->rows;
        while (!rows.empty()) {
            const OrderRow first = rows.front();
            auto asking = touch.newType(first);
            const std::optional<std::string> type = co_await asking;
            if (!touch.screen) co_return;
            // The rows taken leave the tile at once.
            std::vector<OrderRow> taken;
            std::erase_if(rows, [&](const OrderRow& r) {
                if (r.id != first.id) return false;
                taken.push_back(r);
                return true;
            });
            if (self && self->isBuilt()) self->redraw();
            if (!type) co_return;
            auto sending = touch.send(first, *type, {WaitingChanges::tileKey(touch.group->id)});
            const std::optional<std::string> failure = co_await sending;
            if (failure) {
                // The rows not sent come back; the cook has been told and may touch again.
                rows.insert(rows.begin(), taken.begin(), taken.end());
                if (self && self->isBuilt()) self->redraw();
                auto telling = touch.tellNotSent(*failure);
                co_await telling;
                co_return;
            }
        }
    } catch (const std::exception&) {
        // A row in a status without a next step, or a dialog that failed: the loop ends.
    }
}

}  // namespace km
