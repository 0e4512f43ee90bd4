/*
 * Checks how an order row is read from JSON, written back, copied, compared, searched and sorted.
 * Rows come from fixture text through readAs, and most checks compare whole serialized texts, so a
 * lost key, a changed key order or a different number format shows up as a plain string
 * difference. Two local helpers splice item and child JSON into a small row, which the tests then
 * alter field by field. The configuration is not touched here, so each test stands on its own.
 */
#include "model/orders/order_row.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "order_fixtures.h"
#include "support/read_errors.h"
#include "support/record_property.h"
#include "support/record_text.h"

namespace json = km::json;
using km::OrderRow;
using km::test::asWritten;
using km::test::readAs;
using km::test::textOf;

namespace {

// Being a namespace-scope constant, the string keeps its buffer for the whole run, so the pointer
// that c_str() hands to KM_RECORD_PROPERTY stays valid. It must be spelled exactly as the writer
// spells a row, because the round trip compares it character by character.
const std::string kRowOrderRow = km::test::rowFixture();

// A plain product row of the item, with the given extra keys.
OrderRow productRow(const std::string& id, const std::string& extra = "",
                    const std::string& item = km::test::itemFixture()) {
    // Pure text splicing without escaping: id must need no JSON escapes, item must be a complete
    // JSON object, and extra must start with its own comma, as in ,"doseId":"add". A mistake here
    // shows up as a parse error in the test that calls it.
    return readAs<OrderRow>(R"({"id":")" + id +
                            R"(","block":1,"level":0,"quantity":2,"priceListId":"L1","item":)" + item +
                            extra + "}");
}

// Despite the parameter's name, children holds complete JSON objects of child rows, not ids. Two
// of them, A and B, become ,"child":[A,B]; an empty vector gives ,"child":[], which is a present
// but empty list, unlike a plain productRow that has no such key.
OrderRow rowWithChildIds(const std::string& id, const std::vector<std::string>& children) {
    std::string list;
    // The comma goes in front of every element but the first, decided by whether list is still
    // empty, so no trailing comma can spoil the JSON.
    for (const auto& c : children) list += (list.empty() ? "" : ",") + c;
    return productRow(id, R"(,"child":[)" + list + "]");
}

}  // namespace

KM_RECORD_PROPERTY(km::OrderRow, kRowOrderRow.c_str());
KM_RECORD_PROPERTY(km::OrderRowWeight, R"({"weight":"1.25","scale":"Hg"})");

// Compares the full text first, then looks at two nested values, since a record that carried
// unread JSON straight through could pass the text check without filling its fields.
TEST(OrderRow, RichRecordRoundTripsExactly) {
    const OrderRow r = readAs<OrderRow>(kRowOrderRow);
    EXPECT_EQ(textOf(r), kRowOrderRow);
    EXPECT_EQ(r.child->at(0).id, "row-1a");
    EXPECT_EQ(r.kmWorkingStatus.workingStatus(), "started");
}

// Only block, level and quantity are given, so whatever else the row holds is a default. The clock
// is read before and after the row, which pins createdAt between two moments instead of to an
// exact value.
TEST(OrderRow, MinimalRowTakesTheDefaults) {
    const km::DateTime before = km::DateTime::nowUtc();
    const OrderRow r = readAs<OrderRow>(R"({"block":1,"level":0,"quantity":2})");
    EXPECT_EQ(r.id.size(), 36u);
    // Reading the same text twice must give two ids: a missing id is generated on each read, not
    // taken from a constant.
    EXPECT_NE(readAs<OrderRow>(R"({"block":1,"level":0,"quantity":2})").id, r.id);
    EXPECT_EQ(r.version, 1);
    EXPECT_EQ(r.productType, km::ProductTypes::Invalid);
    EXPECT_FALSE(r.isOffered || r.isReadOnly || r.isSplitBill);
    EXPECT_EQ(r.kmWorkingStatus.workingStatus(), "pending");
    EXPECT_EQ(r.kmWorkingStatus.finishedQuantity, 0);
    EXPECT_TRUE(r.createdAt.isUtc());
    EXPECT_GE(r.createdAt, before);
    EXPECT_LE(r.createdAt, km::DateTime::nowUtc());
    // The written form tells two kinds of absence apart: notes, statTags and child come out as
    // empty lists, while messagePrinters and parentLocation come out as null. Anything that
    // consumes the JSON sees that difference.
    const boost::json::value written = r.toJson();
    for (const char* key : {"notes", "statTags", "child"})
        EXPECT_EQ(json::serialize(written.at(key)), "[]") << key;
    EXPECT_EQ(written.at("rowType"), "OrderRow");
    EXPECT_TRUE(written.at("messagePrinters").is_null());
    EXPECT_TRUE(written.at("parentLocation").is_null());
    // An unreadable time or amount takes the default.
    const OrderRow odd =
        readAs<OrderRow>(R"({"block":1,"level":0,"quantity":2,"createdAt":"ieri",)"
                         R"("imposedPrice":"otto","unitPrice":"7,5","productType":"pizza"})");
    // The bad date has to fall back to the current time, so the lower bound taken at the start of
    // the test still holds for this second row.
    EXPECT_GE(odd.createdAt, before);
    EXPECT_FALSE(odd.imposedPrice);
    // A decimal comma is accepted for this amount: "7,5" is read as 7.5 and does not fall back,
    // unlike "otto" just above.
    EXPECT_EQ(odd.unitPrice, km::Decimal::parse("7.5"));
    EXPECT_EQ(odd.productType, km::ProductTypes::Invalid);
    // The weight record is stricter than the row's prices: the same comma notation leaves weight
    // empty here.
    EXPECT_EQ(readAs<km::OrderRowWeight>(R"({"weight":"0,5"})").weight, std::nullopt);
}

// Guards against silent loss of precision. The 45-digit value does not fit a 64-bit integer, and a
// double keeps only about 17 significant digits, so the number form has to be an error while the
// text form has to survive digit for digit.
TEST(OrderRow, AmountsBeyond64BitIntegersAreRefusedUnlessTheyComeAsText) {
    const std::string big = "123456789012345678901234567890123456789012345";
    // As a JSON number it is held only as its nearest double: refused by its key path, never rounded.
    const std::string number =
        R"({"block":1,"level":0,"quantity":1,"computedPrice":1,"unitPrice":-)" + big + "}";
    // The unary plus turns each captureless lambda into a plain function pointer. Without it the
    // two lambdas would have different types and the braced list could not be deduced. Both ways
    // of reading must give the same message.
    for (const auto& read : {+[](const std::string& t) { readAs<OrderRow>(t); },
                             +[](const std::string& t) { json::readRecordText<OrderRow>(t); }})
        EXPECT_EQ(km::test::jsonErrorOf([&] { read(number); }),
                  "unitPrice: expected number within 64-bit integer range");
    // As text it keeps every digit, from a tree of its own and from the text on the reading arena.
    const std::string text = R"({"block":1,"level":0,"quantity":1,"computedPrice":")" + big + R"("})";
    for (const OrderRow& r : {readAs<OrderRow>(text), json::readRecordText<OrderRow>(text)}) {
        EXPECT_EQ(r.computedPrice->toString(), big);
        EXPECT_NE(textOf(r).find(R"("computedPrice":")" + big + R"(")"), std::string::npos);
    }
}

TEST(OrderRow, WrongValuesFailByKeyPath) {
    km::test::expectReadErrors<OrderRow>({
        {R"({"level":0,"quantity":1})", "block: required key missing"},
        {R"({"block":1,"quantity":1})", "level: required key missing"},
        {R"({"block":1,"level":0})", "quantity: required key missing"},
        {R"({"block":1,"level":0,"quantity":null})", "quantity: required key missing"},
        {R"({"block":1.5,"level":0,"quantity":1})", "block: expected integer, got number"},
        {R"({"block":"1","level":0,"quantity":1})", "block: expected integer, got text"},
        {R"({"block":1,"level":0,"quantity":1,"notes":[3]})", "notes[0]: expected text, got number"},
        {R"({"block":1,"level":0,"quantity":1,"tipPercentageBase":"sempre"})",
         R"(tipPercentageBase: unknown value, expected one of "beforeDiscounts", "afterDiscounts")"},
        {R"({"block":1,"level":0,"quantity":1,"child":[{"block":1,"level":1}]})",
         "child[0].quantity: required key missing"},
        {R"({"block":1,"level":0,"quantity":1,"child":{}})", "child: expected list, got object"},
        {R"({"block":1,"level":0,"quantity":1,"kmWorkingStatus":{"updatedAt":"ora"}})",
         "kmWorkingStatus.updatedAt: expected ISO-8601 date"},
        {R"({"block":1,"level":0,"quantity":1,"payment":{"receiptLines":[{"width":4}]}})",
         "payment.receiptLines[0].text: required key missing"},
        {R"({"block":1,"level":0,"quantity":1,"isOffered":"no"})", "isOffered: expected boolean, got text"},
        {R"({"block":1,"level":0,"quantity":1,"item":[]})", "item: expected object, got list"},
    });
}

// The two directions differ on purpose in the checks: a location in the input is dropped, while
// one set in code appears in the output. Reading a written row back therefore loses its
// parentLocation.
TEST(OrderRow, ParentLocationIsWrittenButNeverRead) {
    const std::string location = km::test::locationFixture();
    std::string text = kRowOrderRow;
    // Searches from the end because nested rows may write the same key; the outer row's one is the
    // last. The length 21 is that of "parentLocation":null, quotes included, so changing the
    // searched text means changing the number too. If nothing matched, replace would throw
    // std::out_of_range.
    text.replace(text.rfind(R"("parentLocation":null)"), 21, R"("parentLocation":)" + location);
    EXPECT_FALSE(readAs<OrderRow>(text).parentLocation);
    OrderRow r = readAs<OrderRow>(kRowOrderRow);
    r.parentLocation = readAs<km::OrderLocation>(location);
    EXPECT_EQ(textOf(r), text);
}

// Every change below goes through a different nested part of the copy: lists, child rows, the
// item, the payment, the status, the location and the magnetic context. Comparing the source's
// whole text afterwards catches any part still shared, so a new nested field deserves a change of
// its own here.
TEST(OrderRow, CopySharesNothing) {
    OrderRow source = readAs<OrderRow>(kRowOrderRow);
    source.parentLocation = readAs<km::OrderLocation>(km::test::locationFixture());
    const std::string before = textOf(source);
    OrderRow copy = source.copy();
    EXPECT_EQ(copy.id, "row-1");
    EXPECT_EQ(textOf(copy), before);
    copy.notes->push_back("altro");
    copy.statTags->clear();
    copy.messagePrinters->push_back("Cucina");
    copy.child->at(0).quantity = 9;
    copy.item->stampante->push_back("Bar");
    copy.payment->receiptLines->clear();
    copy.kmWorkingStatus.setWorkingStatus("stopped");
    copy.parentLocation->table->descrizione = "Tavolo 9";
    copy.magneticItemContext->accumulate(km::Decimal::fromInt64(3));
    EXPECT_EQ(textOf(source), before);
}

// The expected order shows how the list is gathered: the child's "Cucina" comes first, then the
// row's own "Pizzeria", and the item's second "Cucina" is dropped as already seen.
TEST(OrderRow, UsedPrintersInFirstSeenOrder) {
    const std::string child = km::test::childRowFixture("c1", "olive");  // item printer "Cucina"
    OrderRow r = rowWithChildIds("r1", {child});
    r.item->stampante = std::vector<std::string>{"Pizzeria", "Cucina"};
    EXPECT_EQ(r.usedPrinters(), (std::vector<std::string>{"Cucina", "Pizzeria"}));
    r.messagePrinters = std::vector<std::string>{"Bar"};
    // Message printers count only when there is a message to print, so "Bar" is held back until
    // r.message is set and then goes to the end.
    EXPECT_EQ(r.usedPrinters(), (std::vector<std::string>{"Cucina", "Pizzeria"}));
    r.message = "senza sale";
    EXPECT_EQ(r.usedPrinters(), (std::vector<std::string>{"Cucina", "Pizzeria", "Bar"}));
    EXPECT_TRUE(readAs<OrderRow>(R"({"block":1,"level":0,"quantity":1})").usedPrinters().empty());
}

// Three levels are needed to see where the binding stops: the row and its child take "o9", while
// the grandchild keeps the "old" it was read with.
TEST(OrderRow, BindOrderIdReachesDirectChildrenOnly) {
    const std::string grandChild = km::test::childRowFixture("g1", "sale", 1, R"(,"orderId":"old")");
    OrderRow r = rowWithChildIds(
        "r1", {km::test::childRowFixture("c1", "olive", 1, R"(,"child":[)" + grandChild + "]")});
    r.bindOrderId("o9");
    EXPECT_EQ(r.orderId, "o9");
    EXPECT_EQ(r.child->at(0).orderId, "o9");
    EXPECT_EQ(r.child->at(0).child->at(0).orderId, "old");
}

TEST(OrderRow, KindsAndDose) {
    OrderRow r = productRow("r1", R"(,"doseId":"add")");
    ASSERT_NE(r.selectedDose(), nullptr);  // the item's default doses hold "add"
    EXPECT_EQ(r.selectedDose()->label, "+");
    // A dose id that matches none of the item's doses gives null, the same result as no dose id at
    // all, so callers have to check the pointer before use.
    r.doseId = "remove";
    EXPECT_EQ(r.selectedDose(), nullptr);
    r.doseId.reset();
    EXPECT_EQ(r.selectedDose(), nullptr);

    EXPECT_FALSE(r.isComposedItem() || r.isComposedItemRow() || r.isRowRelatedToOther() || r.isTip());
    r.composedItemReference = km::ComposedItemReference{.itemId = "menu-1"};
    EXPECT_TRUE(r.isComposedItemRow());
    EXPECT_TRUE(r.isRowRelatedToOther());
    // The reference set above is still there, yet the row now counts as a composed item and no
    // longer as a row of one: composedItem takes precedence over composedItemReference.
    r.composedItem = km::ComposedItem();
    EXPECT_TRUE(r.isComposedItem());
    EXPECT_FALSE(r.isComposedItemRow());
    r.composedItem.reset();
    r.composedItemReference.reset();
    // A magnetic context alone does not relate the row to another one; it does so only once its
    // rowId is set.
    r.magneticItemContext = km::MagneticItemContext{};
    EXPECT_FALSE(r.isRowRelatedToOther());
    r.magneticItemContext->rowId = "m1";
    EXPECT_TRUE(r.isRowRelatedToOther());
}

// Each case changes one thing in a copy of the base row and states whether the two still match,
// first with quantities compared and then without. Only a different quantity gives two different
// answers; the other differences block the match either way. A new field that must keep rows apart
// needs a line in this table.
TEST(OrderRow, MergeableRows) {
    const OrderRow base = productRow("a");
    struct Case {
        const char* name;
        std::function<void(OrderRow&)> change;
        bool withQuantity;
        bool withoutQuantity;
    };
    const Case cases[] = {
        {"equal", [](OrderRow&) {}, true, true},
        {"quantity", [](OrderRow& r) { r.quantity = 5; }, false, true},
        {"block", [](OrderRow& r) { r.block = 2; }, false, false},
        {"version", [](OrderRow& r) { r.version = 2; }, false, false},
        {"item", [](OrderRow& r) { r.item->id = "other"; }, false, false},
        {"payment", [](OrderRow& r) { r.payment = km::BillPayment::create(); }, false, false},
        {"measure unit", [](OrderRow& r) { r.measureUnit = "kg"; }, false, false},
        {"imposed price", [](OrderRow& r) { r.imposedPrice = km::Decimal::fromInt64(1); }, false, false},
        {"price list", [](OrderRow& r) { r.priceListId = "L2"; }, false, false},
        {"forced description", [](OrderRow& r) { r.forcedDescription = "x"; }, false, false},
        {"message", [](OrderRow& r) { r.message = "x"; }, false, false},
        {"composed reference", [](OrderRow& r) { r.composedItemReference = km::ComposedItemReference{}; },
         false, false},
        {"magnetic context",
         [](OrderRow& r) { r.magneticItemContext = km::MagneticItemContext{.rowId = "m"}; }, false, false},
        {"sold by weight", [](OrderRow& r) { r.item->extraProps->aPeso = true; }, false, false},
        {"magnet", [](OrderRow& r) { r.item->extraProps->magnet = true; }, false, false},
        {"flag f11", [](OrderRow& r) { r.item->setBoolFlag("f11", true); }, false, false},
        {"other price", [](OrderRow& r) { r.item->prezzo->at(0).prezzop = km::Decimal::fromInt64(9); }, false,
         false},
        {"children", [](OrderRow& r) { r.child = std::vector<OrderRow>{OrderRow::create(1, 1, 1)}; }, false,
         false},
    };
    for (const auto& c : cases) {
        OrderRow other = base.copy();
        // The ids differ in every case, including "equal", which proves that the id takes no part
        // in the comparison.
        other.id = "b";
        c.change(other);
        EXPECT_EQ(base.compareTo(other, true), c.withQuantity) << c.name;
        // Asked in both directions, because a check that looked only at one side's optional fields
        // would pass one way and fail the other.
        EXPECT_EQ(other.compareTo(base, true), c.withQuantity) << c.name;
        EXPECT_EQ(base.compareTo(other, false), c.withoutQuantity) << c.name;
    }
    OrderRow referenced = base.copy();
    referenced.composedItemReference = km::ComposedItemReference{};
    // With the third argument set, a row that holds a composed reference still matches itself.
    EXPECT_TRUE(referenced.compareTo(referenced, true, true));
    // Rows without item, and rows whose item has no price for the row's price list, never merge.
    const OrderRow bare = readAs<OrderRow>(R"({"block":1,"level":0,"quantity":1})");
    // The comparison is not reflexive: such a row does not even match itself, so compareTo cannot
    // serve as a general equality test.
    EXPECT_FALSE(bare.compareTo(bare, true));
    OrderRow unpriced = base.copy();
    unpriced.priceListId = "L9";
    EXPECT_FALSE(unpriced.compareTo(unpriced, true));
}

// Children are matched as a set of rows, not by position, and a different number of children is
// enough to fail. The same test covers sortedVariants, which orders children by item id.
TEST(OrderRow, ChildrenMatchInAnyOrder) {
    const std::string olive = km::test::childRowFixture("c1", "olive");
    const std::string funghi = km::test::childRowFixture("c2", "funghi");
    const OrderRow a = rowWithChildIds("a", {olive, funghi});
    const OrderRow b = rowWithChildIds("b", {funghi, olive});
    EXPECT_TRUE(a.compareChild(b));
    EXPECT_TRUE(a.compareTo(b, true));
    EXPECT_FALSE(a.compareChild(rowWithChildIds("c", {olive})));
    // The same two items as in a, but funghi comes as another row with quantity 2, and the match
    // fails.
    EXPECT_FALSE(a.compareChild(rowWithChildIds("d", {olive, km::test::childRowFixture("c3", "funghi", 2)})));
    EXPECT_FALSE(a.compareChild(productRow("e")));
    // A row without a child key and a row with an empty child list count as equal.
    EXPECT_TRUE(productRow("f").compareChild(rowWithChildIds("g", {})));

    std::vector<std::string> ids;
    for (const auto& r : b.sortedVariants()) ids.push_back(*r.item->id);
    EXPECT_EQ(ids, (std::vector<std::string>{"funghi", "olive"}));
    // sortedVariants hands back a sorted result and leaves the row's own children in the order
    // they were read.
    EXPECT_EQ(b.child->at(0).item->id, "funghi");
    // A child without item counts as "invalid", between "funghi" and "olive"; equal keys keep order.
    const std::string bare1 = R"({"id":"x1","block":1,"level":1,"quantity":1})";
    const std::string bare2 = R"({"id":"x2","block":1,"level":1,"quantity":1})";
    ids.clear();
    for (const auto& r : rowWithChildIds("h", {olive, bare1, funghi, bare2}).sortedVariants())
        ids.push_back(r.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"c2", "x1", "x2", "c1"}));
}

// The id "r3" is used twice on purpose, once for a child of r2 and once for a top-level row, so
// that the result shows the search order.
TEST(OrderRow, DeepSearchAndApply) {
    std::vector<OrderRow> rows{
        productRow("r1"),
        rowWithChildIds("r2",
                        {km::test::childRowFixture("r2a", "olive"), km::test::childRowFixture("r3", "sale")}),
        productRow("r3"),
    };
    auto found = km::deepSearchRowById(rows, "r3");
    ASSERT_TRUE(found);
    // The nested r3 wins because r2's children are searched before the next top-level row. The
    // result points at the vector that holds the row, plus an index into it, so it is usable only
    // while that vector is alive and unchanged.
    EXPECT_EQ(found->rows, &*rows[1].child);
    EXPECT_EQ(found->index, 1u);
    EXPECT_EQ(found->row().item->id, "sale");
    found = km::deepSearchRowById(rows, "r1");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->rows, &rows);
    EXPECT_EQ(found->index, 0u);
    EXPECT_FALSE(km::deepSearchRowById(rows, "nessuno"));

    std::vector<std::string> seen;
    rows[1].apply([&](OrderRow& r) { seen.push_back(r.id); });
    // The row itself is visited first, then its children in list order.
    EXPECT_EQ(seen, (std::vector<std::string>{"r2", "r2a", "r3"}));
    OrderRow& parent = rows[1];
    // The callback leaves the parent alone on the first visit and grows its child list on the
    // next, while apply is walking that same list. A push_back may move the elements and leave the
    // walk on dead references, so apply has to notice the change and throw.
    EXPECT_THROW(parent.apply([&](OrderRow& r) {
        if (&r != &parent) parent.child->push_back(OrderRow::create(1, 1, 1));
    }),
                 std::logic_error);
}

TEST(OrderRow, StableSortByItemKey) {
    std::vector<OrderRow> rows{productRow("a"), productRow("b"), productRow("c"),
                               readAs<OrderRow>(R"({"id":"d","block":1,"level":0,"quantity":1})")};
    rows[0].item->orderOrdering = 5;
    rows[1].item->orderOrdering = std::nullopt;
    rows[2].item->orderOrdering = -2;
    // compareBy builds a three-way comparator from a key getter: negative, zero or positive. A row
    // whose key is empty and a row without item give the same key, hence the 0 for b against d.
    const auto byOrdering = OrderRow::compareBy([](const km::Item& i) { return i.orderOrdering; });
    EXPECT_LT(byOrdering(rows[2], rows[0]), 0);
    EXPECT_EQ(byOrdering(rows[1], rows[3]), 0);
    // Subtracting these two keys would overflow a signed 64-bit integer, so the comparator has to
    // compare them instead of returning their difference.
    rows[0].item->billOrdering = std::numeric_limits<std::int64_t>::max();
    rows[2].item->billOrdering = std::numeric_limits<std::int64_t>::min();
    const auto byBill = OrderRow::compareBy([](const km::Item& i) { return i.billOrdering; });
    EXPECT_GT(byBill(rows[0], rows[2]), 0);  // no overflow at the limits

    km::stableSort(rows, byOrdering);
    std::string order;
    for (const auto& r : rows) order += r.id;
    // c has -2 and a has 5; b has no key and d has no item, and both land between the two. As b
    // and d compare equal, they keep their original order.
    EXPECT_EQ(order, "cbda");
    // A comparator that finds everything equal must leave the rows untouched, which is what makes
    // the sort stable.
    km::stableSort(rows, [](const OrderRow&, const OrderRow&) { return 0; });
    order.clear();
    for (const auto& r : rows) order += r.id;
    EXPECT_EQ(order, "cbda");
}
