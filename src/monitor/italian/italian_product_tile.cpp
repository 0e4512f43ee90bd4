/*
 * Draws one order row of an Italian column with its nested rows and turns touches on it into
 * callbacks. The tile first decides whether the row belongs to this monitor, which sets its
 * background, how it is displayed and whether callbacks are passed down. A recursive part then
 * lays out the lead, the title, an optional weight line and the pill, and builds another part
 * below for each child. The lead button and the pill handle their own touches, while one they
 * leave alone climbs to the tile, which reports the top row. Status, colours and pill width are
 * read during construction, so a changed row needs a new tile.
 */
#include "italian_product_tile.h"

#include <algorithm>
#include <chrono>

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "model/catalogue/menu_texts.h"
#include "model/shop/terminal.h"
#include "monitor/italian/italian_mode.h"
#include "monitor/theme.h"
#include "monitor/widgets/composed_item_avatar.h"
#include "monitor/widgets/elided_line.h"
#include "monitor/widgets/fitted_text.h"
#include "monitor/widgets/quantity_block.h"
#include "monitor/widgets/quantity_block_row.h"
#include "monitor/widgets/stop_watch_timer.h"
#include "monitor/widgets/touch_guard.h"
#include "monitor/widgets/trail_layout.h"
#include "monitor/widgets/wrapped_label.h"

namespace km {

namespace {

constexpr int kIndentPerLevel = 16;
constexpr int kTopLinePadding = 16;
constexpr int kLeadTitleGap = 8;
constexpr int kTrailRightGap = 4;
constexpr int kPillHeight = 32;
constexpr int kPillWorkingWidth = 112;
constexpr int kPillWidth = 72;
// The quantity keeps this much of the pill's colour at either side; a longer one is drawn smaller,
// down to the size of the stopwatch's text, and past that widens the pill.
constexpr int kPillPadding = 6;
constexpr const char* kNoDescription = "senza descrizione";

// Also sets the floor for shrinking a long quantity, so digits never get smaller than the
// stopwatch's text.
QFont titleSmall() {
    QFont f = Theme::titleMedium();
    f.setPixelSize(14);
    return f;
}

// A terminal without a kitchen monitor counts as having start and stop disabled.
bool startStopEnabledHere() {
    const auto me = Terminal::me();
    return me->kitchenMonitor && me->kitchenMonitor->startStopEnabled;
}

// A message mark: a speech bubble.
class MessageIcon : public QWidget {
  public:
    MessageIcon(const QColor& color, QWidget* parent) : QWidget(parent), _color(color) {
        setFixedSize(24, 24);
    }

  protected:
    // The body ends at y = 17, where the tail begins; simplified() merges the two shapes into one
    // outline before filling.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath bubble;
        bubble.addRoundedRect(QRectF(2, 2, 20, 15), 2, 2);
        bubble.moveTo(6, 17);
        bubble.lineTo(6, 22);
        bubble.lineTo(11, 17);
        p.fillPath(bubble.simplified(), _color);
        p.setPen(QPen(Qt::white, 1.5));
        for (int y : {7, 10, 13}) p.drawLine(QPointF(6, y), QPointF(18, y));
    }

  private:
    QColor _color;
};

// Picks the widget at the left of a row, or null when the type has none, in which case the caller
// adds nothing. The widget is returned without a parent and gets one when the caller's layout is
// installed, so a caller that doesn't lay it out has to delete it.
QWidget* leadPart(const std::shared_ptr<const OrderRow>& shared, ProductTypes type,
                  const RowCallback& onRowTap, const QColor& leadColor) {
    const OrderRow& row = *shared;
    const std::string& status = row.kmWorkingStatus.workingStatus();
    switch (type) {
        case ProductTypes::Product: {
            // A nested product gets a plus badge instead of a button, so it has no row touch of
            // its own.
            if (row.level > 0) return new BadgeIcon(BlockText::Content::plusIcon, 24, nullptr);
            LeadButton* button = nullptr;
            // With start and stop disabled the lead is a checkbox, ticked when the row is stopped:
            // a started row shows an empty box, a stopped one a ticked box. A delivered row shows
            // its status icon in either mode.
            if (startStopEnabledHere() || status == OrderRowWorkingStatus::kDelivered)
                button =
                    new LeadButton(LeadButton::Kind::icon, ItalianMode::getIcon(status), false, leadColor);
            else
                button = new LeadButton(LeadButton::Kind::checkBox, MaterialIcon::checkBox,
                                        status == OrderRowWorkingStatus::kStopped, leadColor);
            // The lambda holds copies of the callback and of the shared pointer, so the row stays
            // alive as long as the button can be clicked.
            QObject::connect(button, &QAbstractButton::clicked, button, [onRowTap, shared] {
                if (onRowTap) onRowTap(*shared);
            });
            button->showWaitingFor(WaitingChanges::rowKey(row.id));
            return button;
        }
        case ProductTypes::Variant:
        case ProductTypes::Ingredient:
            return new QuantityBlock(quantityBlockRow(row),
                                     TextStyle{Theme::titleMedium(), Theme::black87()});
        case ProductTypes::Message:
            return new MessageIcon(leadColor, nullptr);
        case ProductTypes::FromOtherPrinter:
            // The status of another printer's row is still shown, but as a plain icon rather than
            // a button.
            return new IconView(ItalianMode::getIcon(status, true), leadColor, 24);
        default:
            return nullptr;
    }
}

}  // namespace

namespace KitchenRows {

// One shared printer is enough: a row using A and B belongs to a monitor that serves only B. A row
// that uses no printers, a terminal without a monitor and a monitor without printer names all give
// false.
bool belongsToMonitor(const OrderRow& row) {
    const auto me = Terminal::me();
    if (!me->kitchenMonitor) return false;
    const auto names = me->kitchenMonitor->virtualPrinterNames();
    if (!names) return false;
    const auto used = row.usedPrinters();
    return std::any_of(used.begin(), used.end(), [&](const std::string& n) { return names->contains(n); });
}

// In minutes. The row's own time wins over its item's even when it is zero: a row with 0 and an
// item with 12 gives 0.
std::int64_t productionTime(const OrderRow& row) {
    if (row.prodTime) return *row.prodTime;
    if (row.item && row.item->prodTime) return *row.item->prodTime;
    return 0;
}

}  // namespace KitchenRows

LeadButton::LeadButton(Kind kind, MaterialIcon icon, bool checked, const QColor& color, QWidget* parent)
    : QAbstractButton(parent), _kind(kind), _icon(icon), _shownChecked(checked), _color(color) {
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
}

void LeadButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (_background.isValid()) {
        p.setPen(Qt::NoPen);
        p.setBrush(_background);
        p.drawEllipse(rect());
    }
    // The icon sits in a 24 by 24 box placed 8 pixels in. The shift must be undone before the
    // waiting mark is painted, because that is measured against the whole button.
    p.save();
    p.translate(8, 8);
    if (_kind == Kind::icon || _shownChecked) {
        paintMaterialIcon(p, _kind == Kind::icon ? _icon : MaterialIcon::checkBox, 24, _color);
    } else {
        // The empty checkbox is drawn by hand, a 16 pixel square centred in the same 24 pixel box,
        // in a fixed grey instead of the status colour.
        p.setPen(QPen(Theme::black54(), 2));
        p.drawRoundedRect(QRectF(4, 4, 16, 16), 2, 2);
    }
    p.restore();
    _waiting.paint(p, QRectF(rect()));
}

// Chooses between stopwatch and quantity once, from the row's status at this moment. The width has
// to be final before the size is fixed at the end, since sizeHint() reads it.
ItalianOrderTileTrailing::ItalianOrderTileTrailing(std::shared_ptr<const OrderRow> row,
                                                   const QColor& trailColor, RowCallback onProductionTime,
                                                   QWidget* parent)
    : QWidget(parent),
      _row(std::move(row)),
      _trailColor(trailColor),
      _onProductionTime(std::move(onProductionTime)) {
    // An undrawn pill gets no layout or children and takes no room.
    if (!isDrawn()) {
        setFixedSize(0, 0);
        return;
    }
    _width = isWorking() ? kPillWorkingWidth : kPillWidth;
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setAlignment(Qt::AlignCenter);
    if (isWorking()) {
        layout->addWidget(new StopWatchTimer(_row->kmWorkingStatus.updatedAt,
                                             std::chrono::minutes(KitchenRows::productionTime(*_row)),
                                             TextStyle{titleSmall(), Theme::black87()}, this));
    } else {
        // On a menu's colour the digits take the label colour chosen for that background;
        // elsewhere they are the usual dark text.
        const auto menu = menuColor();
        const QColor text =
            menu ? Theme::toQColor(ComposedItemAvatar::labelColorOn(*menu)) : Theme::black87();
        auto* block = new QuantityBlock(quantityBlockRow(*_row), TextStyle{Theme::titleMedium(), text}, this);
        // Every digit shows: a quantity too long for the pill is drawn smaller, then widens it.
        const FittedText fitted = FittedText::fit(block->blockText()->text(), Theme::titleMedium(),
                                                  kPillWidth, kPillPadding, titleSmall().pixelSize());
        // Font and width come from the same fit and belong together. With 6 pixels kept at either
        // side, the 72 pixel pill leaves 60 for the digits before they shrink.
        block->blockText()->setTextFont(fitted.font);
        _width = fitted.width;
        layout->addWidget(block);
    }
    setFixedSize(sizeHint());
    if (_onProductionTime) setCursor(Qt::PointingHandCursor);
}

bool ItalianOrderTileTrailing::isWorking() const {
    return _row->kmWorkingStatus.workingStatus() == OrderRowWorkingStatus::kStarted;
}

// The top-level product of a composed item, as opposed to the rows nested in it.
bool ItalianOrderTileTrailing::isMenuDish() const {
    return _row->isComposedItemRow() && _row->productType == ProductTypes::Product && _row->level == 0;
}

// Inside a composed item only the dish itself shows a quantity; rows outside one always do.
bool ItalianOrderTileTrailing::showsQuantityBlock() const {
    return !_row->isComposedItemRow() || isMenuDish();
}

// None for rows nested in a composed item, even if they carry a reference. For the others the
// colour follows the composed item's index, so rows with the same index match.
std::optional<Color> ItalianOrderTileTrailing::menuColor() const {
    if (_row->isComposedItemRow() && !isMenuDish()) return std::nullopt;
    if (_row->composedItemReference)
        return ComposedItemAvatar::colorFor(_row->composedItemReference->composedItemIndex);
    return std::nullopt;
}

// The menu's colour takes precedence over the status colour, also while the dish is being worked
// on.
QColor ItalianOrderTileTrailing::pillColor() const {
    const auto menu = menuColor();
    return menu ? Theme::toQColor(*menu) : _trailColor;
}

QSize ItalianOrderTileTrailing::sizeHint() const {
    if (!isDrawn()) return {0, 0};
    return {_width, kPillHeight};
}

void ItalianOrderTileTrailing::paintEvent(QPaintEvent*) {
    if (!isDrawn()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(pillColor());
    // A radius of half the height, 16 for a height of 32, makes both ends half circles.
    p.drawRoundedRect(rect(), height() / 2.0, height() / 2.0);
}

// Without a callback the press is ignored, so that it travels up to the tile and counts as a touch
// on the row.
void ItalianOrderTileTrailing::mousePressEvent(QMouseEvent* event) {
    if (_onProductionTime && isDrawn())
        event->accept();
    else
        event->ignore();
}

// The row's status isn't checked here: the callback receives whichever row the pill shows.
void ItalianOrderTileTrailing::mouseReleaseEvent(QMouseEvent* event) {
    if (_onProductionTime && isDrawn() && rect().contains(event->position().toPoint())) {
        event->accept();
        _onProductionTime(*_row);
        return;
    }
    // QWidget's handler ignores the release, which passes it on to the parents. This also covers a
    // finger lifted outside the pill; the tile then checks the position against its own area.
    QWidget::mouseReleaseEvent(event);
}

// The text follows the display type, not the row's own type, so a row shown as another printer's
// still gets its menu description.
QString RecursiveTilePart::title(const OrderRow& row, ProductTypes displayType) {
    std::string description;
    switch (displayType) {
        case ProductTypes::Product:
        case ProductTypes::Variant:
        case ProductTypes::Ingredient:
        case ProductTypes::FromOtherPrinter:
            description =
                Functions::getMenuDescription(row.item ? &*row.item : nullptr, ItemDescriptionContext::Order);
            break;
        case ProductTypes::Message:
            description = row.message ? *row.message : kNoDescription;
            break;
        default:
            description = kNoDescription;
    }
    std::string prefix;
    if (row.composedItemReference) {
        prefix = row.composedItemReference->expandedDescriptionPrefix();
        // Adds a separating space only where needed: "A" before "Pizza" gives "A Pizza", while an
        // empty prefix adds nothing.
        if (!prefix.empty() && prefix.back() != ' ') prefix += ' ';
    }
    return QString::fromStdString(prefix + description);
}

// Builds this row's line, then one part per child below it. The shades are handed down unchanged,
// so nested rows wear the top row's status colours, while their lead icons follow their own
// status.
RecursiveTilePart::RecursiveTilePart(const std::shared_ptr<const OrderRow>& shared, ProductTypes displayType,
                                     std::optional<StatusShades> shades, const RowCallback& onRowTap,
                                     const RowCallback& onProductionTime, QWidget* parent)
    : QWidget(parent) {
    const OrderRow& row = *shared;
    const QColor leadColor = shades ? Theme::toQColor(shades->shade900) : Theme::black54();
    const QColor trailColor = Theme::toQColor(shades ? shades->shade300 : StatusColors::primaryContainer);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* line = new QHBoxLayout;
    const int padding = row.level == 0 ? kTopLinePadding : 0;
    // Each level indents by 16 pixels, so level 2 starts at 32. Only level 0 has space above and
    // below, which keeps nested rows close to their dish.
    line->setContentsMargins(int(row.level) * kIndentPerLevel, padding, kTrailRightGap, padding);
    line->setSpacing(kLeadTitleGap);
    if (QWidget* lead = leadPart(shared, displayType, onRowTap, leadColor)) {
        lead->setObjectName("lead");
        line->addWidget(lead, 0, Qt::AlignVCenter);
    }

    // A word too wide for the line beside the pill is drawn smaller, down to the body's size; where
    // it is too wide even then, the title takes the whole line and the pill goes under it, at the
    // right; only a word wider than the whole line breaks: every letter of a dish or a note shows.
    auto* titleLabel = new WrappedLabel(title(row, displayType), this);
    auto* trailed = new TrailLayout([titleLabel](int width) { return titleLabel->keepsWordsWhole(width); });
    trailed->setSpacing(kLeadTitleGap);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    titleLabel->setObjectName("title");
    titleLabel->setFont(Theme::titleMedium());
    titleLabel->setShape(
        {.maxLines = WrappedLabel::kMaxLines, .leastPixelSize = Theme::bodyMedium().pixelSize()});
    texts->addWidget(titleLabel);
    if (row.weight && row.weight->weight) {
        auto* subtitle = new ElidedLine(
            QString::fromStdString(row.weight->weight->toString() + " " + row.weight->scale.value_or("")),
            this);
        subtitle->setObjectName("subtitle");
        subtitle->setTextFormat(Qt::PlainText);
        subtitle->setFont(titleSmall());
        texts->addWidget(subtitle);
    }
    trailed->addLayout(texts);
    // Variants and ingredients have no pill because their quantity is already in the lead.
    if (displayType == ProductTypes::Product || displayType == ProductTypes::FromOtherPrinter) {
        auto* pill = new ItalianOrderTileTrailing(shared, trailColor, onProductionTime, this);
        pill->setObjectName("pill");
        trailed->addWidget(pill);
    }
    line->addLayout(trailed, 1);
    column->addLayout(line);

    // Each child pointer shares ownership of the whole parent row while pointing at the element
    // inside it. Nothing is copied, and the child stays valid even if its part is the last holder.
    if (row.child)
        for (const auto& child : *row.child)
            column->addWidget(new RecursiveTilePart(std::shared_ptr<const OrderRow>(shared, &child),
                                                    child.productType, shades, onRowTap, onProductionTime,
                                                    this));
}

// The row is moved into its member before belongsToMonitor() reads it, so _row must stay declared
// ahead of _belongs. The parameter is empty afterwards; the body uses the member.
ItalianProductTile::ItalianProductTile(std::shared_ptr<const OrderRow> shared, RowCallback onRowTap,
                                       RowCallback onProductionTime, QWidget* parent)
    : QWidget(parent),
      _row(std::move(shared)),
      _belongs(KitchenRows::belongsToMonitor(*_row)),
      _onRowTap(std::move(onRowTap)) {
    const OrderRow& row = *_row;
    // The mark is made from the row's id, so a tile built again for the same row carries the same
    // one.
    TouchGuard::mark(this, QStringLiteral("row:") + QString::fromStdString(row.id));
    const auto shades = statusShades(row.kmWorkingStatus.workingStatus());
    if (_belongs)
        _background = shades ? Theme::toQColor(shades->shade100) : QColor(Qt::transparent);
    else
        _background = QColor(0, 0, 0, qRound(255 * 0.12));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // A row of another printer is drawn as such; the row itself keeps the type the server sent.
    const ProductTypes type = _belongs ? row.productType : ProductTypes::FromOtherPrinter;
    // An empty callback turns touches off below: the pill tests it before acting, and so does the
    // lead button.
    const RowCallback noTouch;
    layout->addWidget(new RecursiveTilePart(_row, type, shades, _belongs ? _onRowTap : noTouch,
                                            _belongs ? onProductionTime : noTouch, this));
}

// Accepting the press keeps it from reaching the widgets behind the tile.
void ItalianProductTile::mousePressEvent(QMouseEvent* event) {
    event->accept();
}

void ItalianProductTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), _background);
}

void ItalianProductTile::mouseReleaseEvent(QMouseEvent* event) {
    // A row of another printer takes the touch and does nothing with it.
    event->accept();
    // A finger that slides off the tile before lifting cancels the touch. A touch that comes up
    // from a nested row reports the top row, not the nested one.
    if (_belongs && _onRowTap && rect().contains(event->position().toPoint())) _onRowTap(*_row);
}

}  // namespace km
