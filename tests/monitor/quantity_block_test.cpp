/*
 * Checks the quantity badge in two stages: selectBlockType picks a type from the place, the sale
 * by weight and the row, then BlockText turns row and type into a text, an icon or a slice pie.
 * Each stage has a table of cases run through one loop, with the case's name in the failure
 * message. The last test builds whole QuantityBlock widgets, where the type is no longer passed in
 * but follows from the row.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLayout>

#include "monitor/widgets/quantity_block.h"
#include "monitor/widgets/slice_painter.h"

using km::BlockText;
using km::ProductTypes;
using km::QuantityBlock;
using km::QuantityBlockRow;
using km::QuantityBlockType;
using Content = km::BlockText::Content;

namespace {

// Sets type and quantity alone; a case then adds just the field it is about, so a changed result
// can be traced to that field.
QuantityBlockRow blockRow(ProductTypes type, std::int64_t quantity = 1) {
    QuantityBlockRow r;
    r.productType = type;
    r.quantity = quantity;
    return r;
}

// Takes and returns the row by value, so it can wrap blockRow inside the case tables.
QuantityBlockRow quantified(QuantityBlockRow r) {
    r.quantificabile = true;
    return r;
}

// The long label is filled in even when shortLabel is empty, so that the fallback from one to the
// other has something to show.
km::Dose dose(km::DoseKind kind, std::optional<std::string> shortLabel) {
    km::Dose d;
    d.id = "d1";
    d.label = "Doppia dose";
    d.shortLabel = std::move(shortLabel);
    d.kind = kind;
    return d;
}

km::TextStyle blockStyle() {
    QFont font;
    // A size in pixels, unlike one in points, does not depend on the screen's resolution. The
    // label's font and the sides of the pie are compared with this 16 below.
    font.setPixelSize(16);
    return {font, QColor(0xFF, 0xFF, 0xFF)};
}

}  // namespace

TEST(QuantityBlock, SelectBlockType) {
    struct Case {
        const char* name;
        // The sale by weight reaches selectBlockType as an argument of its own; the rows in this
        // table leave their soldByWeight field unset.
        bool forMonitor, soldByWeight;
        QuantityBlockRow row;
        QuantityBlockType type;
    };
    // On the monitor a product or a message gets the monitor type, and for a product this wins
    // over weight. Variants and ingredients there need quantificabile to get the quantity type.
    // Elsewhere a plain product has it without the flag, while a tag stays at noQuantity even with
    // it.
    const Case cases[] = {
        {"monitor product", true, false, blockRow(ProductTypes::Product), QuantityBlockType::monitor},
        {"monitor product by weight", true, true, blockRow(ProductTypes::Product),
         QuantityBlockType::monitor},
        {"monitor message", true, false, blockRow(ProductTypes::Message), QuantityBlockType::monitor},
        {"monitor quantified variant", true, false, quantified(blockRow(ProductTypes::Variant)),
         QuantityBlockType::quantity},
        {"monitor variant", true, false, blockRow(ProductTypes::Variant), QuantityBlockType::noQuantity},
        {"monitor ingredient", true, false, blockRow(ProductTypes::Ingredient),
         QuantityBlockType::noQuantity},
        {"monitor quantified ingredient", true, false, quantified(blockRow(ProductTypes::Ingredient)),
         QuantityBlockType::quantity},
        {"monitor variant by weight", true, true, blockRow(ProductTypes::Variant), QuantityBlockType::weight},
        {"product by weight", false, true, blockRow(ProductTypes::Product), QuantityBlockType::weight},
        {"product", false, false, blockRow(ProductTypes::Product), QuantityBlockType::quantity},
        {"quantified tag", false, false, quantified(blockRow(ProductTypes::Tag)),
         QuantityBlockType::noQuantity},
        {"message", false, false, blockRow(ProductTypes::Message), QuantityBlockType::noQuantity},
        {"composition member", false, false, blockRow(ProductTypes::CompositionMember),
         QuantityBlockType::noQuantity},
    };
    // EXPECT lets the loop go on after a mismatch, so one run names each failing case.
    for (const auto& c : cases)
        EXPECT_EQ(QuantityBlock::selectBlockType(c.forMonitor, c.soldByWeight, c.row), c.type) << c.name;
}

TEST(BlockText, ContentByType) {
    struct Case {
        const char* name;
        QuantityBlockRow row;
        QuantityBlockType type;
        Content content;
        QString text;
    };
    auto finished = blockRow(ProductTypes::Product, 3);
    // One piece done of three must read "1 / 3": finished first, then the row's quantity.
    finished.finishedQuantity = 1;
    auto scaleDose = blockRow(ProductTypes::Variant);
    scaleDose.selectedDose = dose(km::DoseKind::scale, "x2");
    auto scaleDoseWithoutShortLabel = blockRow(ProductTypes::Variant);
    // With no short label the text must fall back to the long one, "Doppia dose".
    scaleDoseWithoutShortLabel.selectedDose = dose(km::DoseKind::scale, std::nullopt);
    auto addDose = blockRow(ProductTypes::Variant, -1);
    // An add dose does not show its label. The icon follows the sign of the quantity, here -1, so
    // the minus icon must appear and not the "+".
    addDose.selectedDose = dose(km::DoseKind::add, "+");
    auto weighed = blockRow(ProductTypes::Product);
    weighed.weight = QuantityBlockRow::Weight{*km::Decimal::parse("1.25"), "kg"};
    auto weighedWithoutScale = blockRow(ProductTypes::Product);
    // With an empty scale the text is the bare "0.5", without the space that parts value and unit
    // in "1.25 kg".
    weighedWithoutScale.weight = QuantityBlockRow::Weight{*km::Decimal::parse("0.5"), ""};
    auto sliced = blockRow(ProductTypes::Product, 2);
    // The quantity of 2 must not show: slices take the place of the count, even under the monitor
    // type.
    sliced.slices = QuantityBlockRow::Slices{1, 8};

    // Under noQuantity without a dose only the sign matters: 1 and 2 both give the plus icon, -1
    // the minus icon. Content other than text goes with an empty text().
    const Case cases[] = {
        {"monitor", finished, QuantityBlockType::monitor, Content::text, "1 / 3"},
        {"quantity", blockRow(ProductTypes::Product, 12), QuantityBlockType::quantity, Content::text, "12"},
        {"removed ingredient", blockRow(ProductTypes::Ingredient, -1), QuantityBlockType::noQuantity,
         Content::minusIcon, ""},
        {"added variant", blockRow(ProductTypes::Variant, 1), QuantityBlockType::noQuantity,
         Content::plusIcon, ""},
        {"variant added twice", blockRow(ProductTypes::Variant, 2), QuantityBlockType::noQuantity,
         Content::plusIcon, ""},
        {"scale dose", scaleDose, QuantityBlockType::noQuantity, Content::text, "x2"},
        {"scale dose without short label", scaleDoseWithoutShortLabel, QuantityBlockType::noQuantity,
         Content::text, "Doppia dose"},
        {"add dose of a removed entry", addDose, QuantityBlockType::noQuantity, Content::minusIcon, ""},
        {"weight", weighed, QuantityBlockType::weight, Content::text, "1.25 kg"},
        {"weight without scale", weighedWithoutScale, QuantityBlockType::weight, Content::text, "0.5"},
        {"weight without value", blockRow(ProductTypes::Product), QuantityBlockType::weight,
         Content::scaleIcon, ""},
        {"slices whatever the type", sliced, QuantityBlockType::monitor, Content::slices, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The view has no parent and lives on the stack, so its child widgets go with it at the
        // end of each round and cannot be found in the next case.
        BlockText view(c.row, c.type, blockStyle());
        EXPECT_EQ(view.content(), c.content);
        EXPECT_EQ(view.text(), c.text);
        // findChild searches the whole tree below the view and gives null when nothing matches,
        // which also proves that icons and slices come without a label.
        auto* label = view.findChild<QLabel*>();
        if (c.content == Content::text) {
            // ASSERT, because the pointer is used right after; a failure leaves the whole test, so
            // later cases do not run.
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->text(), c.text);
            EXPECT_EQ(label->alignment(), Qt::AlignCenter);
            EXPECT_EQ(label->font().pixelSize(), 16);
            EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::white));
        } else {
            EXPECT_EQ(label, nullptr);
        }
        if (c.content == Content::slices) {
            auto* pie = view.findChild<km::SliceView*>();
            ASSERT_NE(pie, nullptr);
            EXPECT_EQ(pie->size(), QSize(16, 16));
            EXPECT_EQ(pie->painter().numerator(), 1);
            EXPECT_EQ(pie->painter().denominator(), 8);
        }
        if (c.content == Content::plusIcon || c.content == Content::minusIcon ||
            c.content == Content::scaleIcon) {
            // One widget class serves the three icons. Which of them is meant was checked through
            // content(); here it is their presence and size.
            auto* icon = view.findChild<km::BadgeIcon*>();
            ASSERT_NE(icon, nullptr);
            EXPECT_EQ(icon->size(), QSize(24, 24));
        }
    }
}

TEST(QuantityBlock, ShowsTheMonitorTypeOfTheRow) {
    auto product = blockRow(ProductTypes::Product, 4);
    product.finishedQuantity = 2;
    // The temporary badge lives until the end of the full expression, so its blockText() can still
    // be read here.
    EXPECT_EQ(QuantityBlock(product, blockStyle()).blockText()->text(), QStringLiteral("2 / 4"));

    auto weighedVariant = blockRow(ProductTypes::Variant);
    // Here the sale by weight is read from the row. The variant gets the weight type, and having
    // no weight value yet it shows the scale icon.
    weighedVariant.soldByWeight = true;
    EXPECT_EQ(QuantityBlock(weighedVariant, blockStyle()).blockText()->content(), Content::scaleIcon);

    QuantityBlock badge(quantified(blockRow(ProductTypes::Variant, 3)), blockStyle());
    EXPECT_EQ(badge.blockText()->text(), QStringLiteral("3"));
    // A default QMargins is zero on all sides: the badge must add no space of its own around the
    // text, where a layout would otherwise take the style's margins.
    EXPECT_EQ(badge.layout()->contentsMargins(), QMargins());
}
