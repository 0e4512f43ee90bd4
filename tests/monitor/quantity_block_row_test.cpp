/*
 * Checks how quantityBlockRow turns an order row into the values a quantity badge is drawn from.
 * One test converts a row without an item, where the optional parts must stay off; the other fills
 * item, dose and weight, then alters that row step by step and converts it again after each
 * change. Its end passes the result on to QuantityBlock, so conversion and display are tried
 * together.
 */
#include <gtest/gtest.h>

#include "model/catalogue/item.h"
#include "model/orders/order_row.h"
#include "monitor/widgets/quantity_block_row.h"

using km::OrderRow;
using km::ProductTypes;
using km::quantityBlockRow;

namespace {

OrderRow row(ProductTypes type, std::int64_t quantity) {
    OrderRow r = OrderRow::create(1, 0, quantity);
    r.productType = type;
    return r;
}

TEST(QuantityBlockRowOfOrderRow, RowWithoutItem) {
    OrderRow r = row(ProductTypes::Ingredient, -1);
    r.kmWorkingStatus.finishedQuantity = 0;
    r.weight = km::OrderRowWeight{};  // a weight record without value counts as none
    const auto q = quantityBlockRow(r);
    EXPECT_EQ(q.productType, ProductTypes::Ingredient);
    // The sign must survive the conversion: the badge picks its minus icon by it.
    EXPECT_EQ(q.quantity, -1);
    EXPECT_FALSE(q.quantificabile);
    EXPECT_FALSE(q.soldByWeight);
    EXPECT_FALSE(q.slices);
    EXPECT_FALSE(q.selectedDose);
    EXPECT_FALSE(q.weight);
}

TEST(QuantityBlockRowOfOrderRow, ItemPropertiesSlicesDoseAndWeight) {
    OrderRow r = row(ProductTypes::Product, 3);
    r.kmWorkingStatus.finishedQuantity = 1;
    km::Item item = km::Item::create();
    item.extraProps.emplace();
    item.extraProps->quantificabile = true;
    item.extraProps->aPeso = true;
    km::Dose dose;
    dose.id = "d2";
    dose.label = "Doppia";
    item.extraProps->dosi = std::vector<km::Dose>{dose};
    item.slDen = 8;
    r.item = item;
    // The row names its dose by id alone, so this must match the id in the item's dosi for
    // selectedDose to be filled.
    r.doseId = "d2";
    r.weight = km::OrderRowWeight{*km::Decimal::parse("1.25"), "Hg"};

    auto q = quantityBlockRow(r);
    EXPECT_EQ(q.finishedQuantity, 1);
    EXPECT_TRUE(q.quantificabile);
    EXPECT_TRUE(q.soldByWeight);
    EXPECT_FALSE(q.slices) << "only an item with the flag f11 is sold in slices";
    ASSERT_TRUE(q.selectedDose);
    EXPECT_EQ(q.selectedDose->label, "Doppia");
    ASSERT_TRUE(q.weight);
    EXPECT_EQ(q.weight->weight.toString(), "1.25");
    EXPECT_EQ(q.weight->scale, "Hg");

    // slDen has been 8 all along, so the flag alone brings the slices. An unset slNum counts as 1,
    // giving 1/8 here and 3/8 once it is 3.
    r.item->setBoolFlag("f11", true);
    q = quantityBlockRow(r);
    ASSERT_TRUE(q.slices);
    EXPECT_EQ(q.slices->numerator, 1);
    EXPECT_EQ(q.slices->denominator, 8);
    r.item->slNum = 3;
    EXPECT_EQ(quantityBlockRow(r).slices->numerator, 3);

    // The badge on the monitor shows the pieces done of the row's quantity.
    km::QuantityBlock block(quantityBlockRow(r), km::TextStyle{});
    EXPECT_EQ(block.blockText()->content(), km::BlockText::Content::slices);
    // Without the flag the row falls back to its counts, 1 finished of 3. Its weight stays hidden,
    // since a product on the monitor keeps the monitor type even when sold by weight.
    r.item->setBoolFlag("f11", false);
    km::QuantityBlock plain(quantityBlockRow(r), km::TextStyle{});
    EXPECT_EQ(plain.blockText()->text(), QStringLiteral("1 / 3"));
}

}  // namespace
