/*
 * Decides what an order row's badge shows and draws it. QuantityBlock picks a type with
 * selectBlockType and hands it to BlockText with the row. BlockText settles its content in its
 * constructor: a slice pie, a line of text in a label, or a glyph painted by BadgeIcon. The row is
 * read during construction and not kept, so a changed row needs a new badge.
 */
#include "quantity_block.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "bounded_text.h"
#include "slice_painter.h"

namespace km {

// The order of the tests sets the precedence: on the monitor a weighed product still gives
// monitor, while a weighed variant gives weight even if quantificabile is set.
QuantityBlockType QuantityBlock::selectBlockType(bool forMonitor, bool soldByWeight,
                                                 const QuantityBlockRow& row) {
    const bool variantOrIngredient = row.isVariantOrIngredient();
    if (forMonitor && !variantOrIngredient) return QuantityBlockType::monitor;
    if (soldByWeight) return QuantityBlockType::weight;
    if (row.productType == ProductTypes::Product || (variantOrIngredient && row.quantificabile))
        return QuantityBlockType::quantity;
    return QuantityBlockType::noQuantity;
}

QuantityBlock::QuantityBlock(const QuantityBlockRow& row, const TextStyle& style, QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // With forMonitor true, only variants and ingredients get past the first test to weight,
    // quantity or noQuantity.
    _blockText = new BlockText(row, selectBlockType(true, row.soldByWeight, row), style, this);
    layout->addWidget(_blockText);
}

BlockText::BlockText(const QuantityBlockRow& row, QuantityBlockType type, const TextStyle& style,
                     QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Slices win over the type: the return skips the switch and leaves _text empty and _label
    // null.
    if (row.slices) {
        _content = Content::slices;
        auto* pie = new SliceView(SlicePainter(row.slices->numerator, row.slices->denominator), this);
        pie->setFixedSize(16, 16);
        layout->addWidget(pie, 0, Qt::AlignCenter);
        return;
    }
    switch (type) {
        case QuantityBlockType::quantity:
            _text = QString::number(row.quantity);
            break;
        case QuantityBlockType::noQuantity:
            // Only a scale dose is written out; with another kind of dose, or none, the sign is
            // chosen by quantity: 3 or 0 gives a plus, -1 a minus.
            if (row.selectedDose && row.selectedDose->kind == DoseKind::scale) {
                _text =
                    QString::fromStdString(row.selectedDose->shortLabel.value_or(row.selectedDose->label));
            } else {
                // Only a removed entry (a quantity below zero) takes the minus sign, as in the
                // row's variant description; an entry added more than once is still an addition.
                _content = row.quantity < 0 ? Content::minusIcon : Content::plusIcon;
            }
            break;
        case QuantityBlockType::weight:
            if (row.weight) {
                _text = QString::fromStdString(row.weight->weight.toString());
                // An empty scale adds nothing, so the weight has no trailing space.
                if (!row.weight->scale.empty())
                    _text += QLatin1Char(' ') + QString::fromStdString(row.weight->scale);
            } else {
                _content = Content::scaleIcon;
            }
            break;
        case QuantityBlockType::monitor:
            _text = QStringLiteral("%1 / %2").arg(row.finishedQuantity).arg(row.quantity);
            break;
    }
    // Still text unless a case above chose an icon; an icon needs no label, so _label stays null.
    if (_content != Content::text) {
        layout->addWidget(new BadgeIcon(_content, 24, this), 0, Qt::AlignCenter);
        return;
    }
    // A dose's label or a weight's scale comes from the server: no more than a line of it.
    _text = boundedText(_text, 1);
    _label = new QLabel(_text, this);
    // Left to detect the format itself, the label could render a text containing tags as markup.
    _label->setTextFormat(Qt::PlainText);
    _label->setAlignment(Qt::AlignCenter);
    _label->setFont(style.font);
    QPalette palette = _label->palette();
    palette.setColor(QPalette::WindowText, style.color);
    _label->setPalette(palette);
    layout->addWidget(_label, 0, Qt::AlignCenter);
}

QFont BlockText::textFont() const {
    // Without a label, for the pie or an icon, this is the widget's own font, and setTextFont does
    // nothing.
    return _label ? _label->font() : font();
}

void BlockText::setTextFont(const QFont& font) {
    if (_label) _label->setFont(font);
}

BadgeIcon::BadgeIcon(BlockText::Content glyph, int size, QWidget* parent) : QWidget(parent), _glyph(glyph) {
    setFixedSize(size, size);
}

void BadgeIcon::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The shapes below are laid out on a 24 by 24 grid; at size 48 each unit covers two pixels.
    p.scale(width() / 24.0, height() / 24.0);
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::black54());
    switch (_glyph) {
        case BlockText::Content::plusIcon:
            p.drawRect(QRectF(5, 11, 14, 2));
            p.drawRect(QRectF(11, 5, 2, 14));
            break;
        case BlockText::Content::minusIcon:
            p.drawRect(QRectF(5, 11, 14, 2));
            break;
        case BlockText::Content::scaleIcon: {
            // A balance: post on a foot, beam, and a pan hanging from each end of the beam.
            p.drawRect(QRectF(11, 4, 2, 15));
            p.drawRect(QRectF(7, 19, 10, 2));
            p.drawRect(QRectF(3, 6, 18, 2));
            // The pen is on for the pans' cords only; the filled shapes are drawn without an
            // outline.
            p.setPen(QPen(Theme::black54(), 1));
            p.drawLine(QPointF(5, 8), QPointF(2.5, 14));
            p.drawLine(QPointF(5, 8), QPointF(7.5, 14));
            p.drawLine(QPointF(19, 8), QPointF(16.5, 14));
            p.drawLine(QPointF(19, 8), QPointF(21.5, 14));
            p.setPen(Qt::NoPen);
            // Angles are in sixteenths of a degree. A span of -180 runs clockwise from three
            // o'clock, filling the lower half of the ellipse, with its flat side at y 14, where
            // the cords end.
            p.drawChord(QRectF(1.5, 11, 7, 6), 0, -180 * 16);
            p.drawChord(QRectF(15.5, 11, 7, 6), 0, -180 * 16);
            break;
        }
        case BlockText::Content::text:
        case BlockText::Content::slices:
            break;
    }
}

}  // namespace km
