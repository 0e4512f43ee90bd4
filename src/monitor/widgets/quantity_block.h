#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <QWidget>

#include "foundation/decimal.h"
#include "model/catalogue/dose.h"
#include "model/catalogue/product_types.h"
#include "monitor/theme.h"

class QLabel;

namespace km {

// How an order row's quantity badge is written.
enum class QuantityBlockType { quantity, noQuantity, weight, monitor };

// What the quantity badge reads of an order row and of the catalogue item it carries.
struct QuantityBlockRow {
    // The share of an item sold in slices (item flag "f11"): "slNum" (1 when unset) of the
    // item's effective slice denominator.
    struct Slices {
        std::int64_t numerator = 1;
        std::int64_t denominator = 1;
    };
    // A weighed row's weight record, when it holds a value.
    struct Weight {
        Decimal weight;
        std::string scale;
    };

    ProductTypes productType = ProductTypes::Invalid;
    std::int64_t quantity = 0;
    // The pieces done: the working status's "finishedQuantity".
    std::int64_t finishedQuantity = 0;
    // The item's extra properties "quantificabile" and "a_peso" (false without item or properties).
    bool quantificabile = false;
    bool soldByWeight = false;
    std::optional<Slices> slices;
    // The dose of the item whose id is the row's dose id.
    std::optional<Dose> selectedDose;
    std::optional<Weight> weight;

    bool isVariantOrIngredient() const {
        return productType == ProductTypes::Variant || productType == ProductTypes::Ingredient;
    }
};

// The content of a quantity badge, centred: the slice pie (16 by 16) of an item sold in slices;
// otherwise by type the quantity, the "finished / quantity" pair, the weight and its scale, or a
// scale dose's short label (its label when it has none); a plus or minus sign for a row without
// quantity and dose, a balance icon for a weighed row without weight.
class BlockText : public QWidget {
    Q_OBJECT
  public:
    enum class Content { text, slices, plusIcon, minusIcon, scaleIcon };

    BlockText(const QuantityBlockRow& row, QuantityBlockType type, const TextStyle& style,
              QWidget* parent = nullptr);

    Content content() const { return _content; }
    // The text shown (empty for an icon or the pie).
    QString text() const { return _text; }
    // The font the text is drawn in; another one for a text that a smaller font lets show whole.
    QFont textFont() const;
    void setTextFont(const QFont& font);

  private:
    Content _content = Content::text;
    QString _text;
    QLabel* _label = nullptr;
};

// The quantity badge of an order row on the monitor: its content (BlockText) of the type chosen
// for the monitor and the row's sale by weight, without padding. Touches pass to the view below.
class QuantityBlock : public QWidget {
    Q_OBJECT
  public:
    QuantityBlock(const QuantityBlockRow& row, const TextStyle& style, QWidget* parent = nullptr);

    BlockText* blockText() const { return _blockText; }

    // The badge's type: `monitor` on the monitor for rows other than variants and ingredients,
    // else `weight` for a row sold by weight, else `quantity` for a product or a variant or
    // ingredient that carries a quantity, else `noQuantity`.
    static QuantityBlockType selectBlockType(bool forMonitor, bool soldByWeight, const QuantityBlockRow& row);

  private:
    BlockText* _blockText;
};

// A 24-unit icon drawn in black at 54 % opacity: a plus, a minus or a balance.
class BadgeIcon : public QWidget {
    Q_OBJECT
  public:
    BadgeIcon(BlockText::Content glyph, int size, QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    BlockText::Content _glyph;
};

}  // namespace km
