/*
 * Checks the order as a whole: reading and writing, creation, copying, the filtered views of its
 * rows, and above all its corrections. Corrections are filed per row id, each holding the original
 * row and usually a changed one, and the rows in child stay as they are. Filing a second
 * correction of a kind the row already has merges or drops it instead of adding another entry, so
 * tests check the length and order of a row's list as well as its content.
 */
#include "model/orders/order.h"

#include <stdexcept>

#include <gtest/gtest.h>

#include "order_fixtures.h"
#include "support/log_capture.h"
#include "support/read_errors.h"
#include "support/record_property.h"
#include "support/record_text.h"

#include "foundation/logger.h"
#include "model/config/configuration.h"

namespace json = km::json;
using km::Order;
using km::OrderRow;
using km::OrderRowCorrection;
using km::test::logOf;
using km::test::readAs;
using km::test::textOf;

namespace {

// Two top-level rows: the rich fixture row and the drink "row-7" with quantity 2. The extra level
// key puts the drink at level 0, as it comes from the child row fixture. Later tests rely on these
// ids and quantities.
const std::string kOrder = km::test::orderFixture(
    km::test::rowFixture() + "," + km::test::childRowFixture("row-7", "bibita", 2, R"(,"level":0)"));

OrderRow rowWithId(const std::string& id, std::int64_t quantity) {
    return readAs<OrderRow>(km::test::childRowFixture(id, "pizza", quantity, R"(,"level":0)"));
}

// Types of the corrections filed for a row, in list order. A row without corrections has no list
// at all, so the null pointer becomes an empty result.
std::vector<std::string> typesFiledFor(const Order& o, const std::string& rowId) {
    std::vector<std::string> types;
    if (const auto* list = o.corrections.get(rowId))
        for (const auto& c : *list) types.push_back(c->type);
    return types;
}

}  // namespace

KM_RECORD_PROPERTY(km::Order, kOrder.c_str());

TEST(Order, RichRecordRoundTripsExactly) {
    const Order o = readAs<Order>(kOrder);
    EXPECT_EQ(textOf(o), kOrder);
    EXPECT_EQ(o.child.size(), 2u);
    EXPECT_EQ(o.corrections.get("row-7")->at(0)->type, "ChangeQty");
    EXPECT_EQ(o.storeKey(), "orders/order-1");
    EXPECT_EQ(o.flags->size(), 2u);  // kept as received
}

// Optional values that were not given stay empty after a read, whereas a new order made by
// create() fills some of them, such as version and customercode. Only type and currency get a
// fallback, and an explicit null for type is treated like a missing key.
TEST(Order, MinimalOrderLeavesTheConstructorDefaultsOut) {
    const Order o = readAs<Order>(km::test::minimalOrder());
    EXPECT_EQ(o.type, "table");
    EXPECT_EQ(o.currency, "EUR");
    EXPECT_FALSE(o.isSplitPayment || o.customercode || o.version || o.flags || o.location);
    // Writing, reading and writing again must not add or lose anything.
    EXPECT_EQ(textOf(o).size(), textOf(readAs<Order>(textOf(o))).size());
    EXPECT_EQ(readAs<Order>(textOf(o)).toJson().as_object().size(), 22u);
    // A fractional version is cut to a whole number, so 2.9 is read as 2.
    EXPECT_EQ(readAs<Order>(km::test::minimalOrder(R"(,"version":2.9,"type":null,"currency":null)")).version,
              2);
    EXPECT_EQ(readAs<Order>(km::test::minimalOrder(R"(,"type":null)")).type, "table");
    // An unreadable amount is dropped without failing the read.
    EXPECT_FALSE(readAs<Order>(km::test::minimalOrder(R"(,"dailyCashDelta":"molto")")).dailyCashDelta);
}

TEST(Order, WrongValuesFailByKeyPath) {
    const std::string full = km::test::minimalOrder();
    // Parses the full text anew on each call, so each case lacks exactly one key and no removal
    // carries over to the next.
    const auto without = [&](const std::string& key) {
        boost::json::value v = json::parse(full);
        v.as_object().erase(key);
        return json::serialize(v);
    };
    // Pairs of input and exact message. Some extras, such as createdAt and globals, repeat a key
    // the minimal order must already have to be readable; the expected errors show that the added
    // value is the one that gets read.
    const std::string cases[][2] = {
        {without("getsNumberFromPrinter"), "getsNumberFromPrinter: required key missing"},
        {without("_id"), "_id: required key missing"},
        {without("status"), "status: required key missing"},
        {without("child"), "child: required key missing"},
        {without("corrections"), "corrections: required key missing"},
        {without("createdAt"), "createdAt: required key missing"},
        {without("globals"), "globals: required key missing"},
        {km::test::minimalOrder(R"(,"type":3)"), "type: expected text, got number"},
        {km::test::minimalOrder(R"(,"flags":{"f1":1})"), "flags.f1: expected text, got number"},
        {km::test::minimalOrder(R"(,"createdAt":"ieri")"), "createdAt: expected ISO-8601 date"},
        {R"({"_id":"o1","status":{},"child":[1],"corrections":{},"createdAt":"2024-03-05","globals":{"ctx":{}},)"
         R"("getsNumberFromPrinter":false})",
         "child[0]: expected object, got number"},
        {R"({"_id":"o1","status":{},"child":[],"corrections":{"r1":{}},"createdAt":"2024-03-05",)"
         R"("globals":{"ctx":{}},"getsNumberFromPrinter":false})",
         "corrections.r1: expected list, got object"},
        {R"({"_id":"o1","status":{},"child":[],"corrections":{"r1":[{"type":"Remove"}]},"createdAt":"2024-03-05",)"
         R"("globals":{"ctx":{}},"getsNumberFromPrinter":false})",
         "corrections.r1[0].originalRow: required key missing"},
        {km::test::minimalOrder(R"(,"globals":{})"), "globals.ctx: required key missing"},
        {km::test::minimalOrder(R"(,"location":{"table":5})"), "location.table: expected object, got number"},
    };
    // The input is printed on failure, since the message alone would not say which case broke.
    for (const auto& [text, message] : cases) EXPECT_EQ(km::test::readErrorOf<Order>(text), message) << text;
}

TEST(Order, NewOrderForALocation) {
    km::Configuration::resetForTests();
    km::Configuration::instance().shopCode = "S7";
    const km::DateTime before = km::DateTime::nowUtc();
    const Order o = Order::create(readAs<km::OrderLocation>(km::test::locationFixture()));
    // Changed after the order was made: the order must hold on to the code it was given at
    // creation, "S7", and not look it up later.
    km::Configuration::instance().shopCode = "S8";
    EXPECT_EQ(o.customercode, "S7");
    km::Configuration::resetForTests();
    EXPECT_EQ(o.id.size(), 36u);
    EXPECT_EQ(o.version, 1);
    EXPECT_FALSE(o.getsNumberFromPrinter);
    EXPECT_TRUE(o.globals.ctx.empty());
    EXPECT_TRUE(o.child.empty() && o.corrections.empty());
    EXPECT_EQ(o.location->virtualId, "v-6");
    EXPECT_TRUE(o.createdAt.isUtc());
    EXPECT_EQ(o.createdAt.microsecondsSinceEpoch() % 1000, 0);
    // createdAt is cut to whole milliseconds, so it can lie up to 999 microseconds before the
    // moment taken above. The bound is cut the same way: 31456 / 1000 * 1000 gives 31000.
    // Comparing against the uncut time would fail now and then.
    EXPECT_GE(o.createdAt.microsecondsSinceEpoch(), before.microsecondsSinceEpoch() / 1000 * 1000);
    EXPECT_FALSE(o.status.isPrinted || o.status.isParked);
    EXPECT_NE(Order::create().id, o.id);
}

// A copy keeps the id and most of the header but starts with empty globals and
// getsNumberFromPrinter false. Rows, location and flags are its own. The correction lists are its
// own too, but their entries point to the same records, so a change made inside a record would be
// seen from both orders.
TEST(Order, CopyKeepsTheHeaderAndSharesOnlyCorrections) {
    const Order source = readAs<Order>(kOrder);
    Order copy = source.copy();
    EXPECT_EQ(copy.id, "order-1");
    EXPECT_TRUE(copy.globals.ctx.empty());
    EXPECT_FALSE(copy.getsNumberFromPrinter);
    boost::json::value expected = json::parse(kOrder);
    // Assigning to a key that already exists keeps its place in the object, so the texts can still
    // be compared as a whole.
    expected.as_object()["globals"] = json::parse(R"({"ctx":{}})");
    expected.as_object()["getsNumberFromPrinter"] = false;
    EXPECT_EQ(textOf(copy), json::serialize(expected));
    EXPECT_EQ(copy.corrections.get("row-7")->at(0), source.corrections.get("row-7")->at(0));  // same record
    EXPECT_NE(copy.corrections.get("row-7"), source.corrections.get("row-7"));                // new list
    copy.child[0].quantity = 99;
    copy.location->table->descrizione = "altro";
    // Clears only the copy's list. The source still lists its correction, which the text
    // comparison below confirms.
    copy.corrections.get("row-7")->clear();
    copy.flags->erase("f1");
    EXPECT_EQ(textOf(source), kOrder);

    // With both flags set the copy has neither rows nor corrections, while counter, totals and
    // creation time are still carried over.
    const Order header = source.copy(true, true);
    EXPECT_TRUE(header.child.empty());
    EXPECT_TRUE(header.corrections.empty());
    EXPECT_EQ(header.orderCounter, "42");
    EXPECT_EQ(header.totals, source.totals);
    EXPECT_EQ(header.createdAt, source.createdAt);
    EXPECT_EQ(textOf(source.copyFiltering(false, true).child[1]), textOf(source.child[1]));
}

// Five rows cover the kinds the views tell apart: a plain one, one without item, a member of a
// composed item, the composed item itself, and one tied to another row by a magnetic context.
TEST(Order, RowViewsFollowTheRows) {
    Order o = readAs<Order>(km::test::minimalOrder());
    o.child.push_back(rowWithId("plain", 1));
    o.child.push_back(readAs<OrderRow>(R"({"id":"bare","block":1,"level":0,"quantity":1})"));
    OrderRow member = rowWithId("member", 1);
    member.composedItemReference = km::ComposedItemReference{.itemId = "menu"};
    o.child.push_back(member);
    OrderRow head = rowWithId("head", 1);
    head.composedItem = km::ComposedItem();
    o.child.push_back(head);
    OrderRow magnetic = rowWithId("magnetic", 1);
    magnetic.magneticItemContext = km::MagneticItemContext{.rowId = "plain"};
    o.child.push_back(magnetic);

    // Takes a forwarding reference so that both a temporary view and a named one can be walked;
    // some views cannot be iterated when const.
    const auto ids = [](auto&& view) {
        std::string out;
        for (const OrderRow& r : view) out += r.id + " ";
        return out;
    };
    // No view shows "bare", which has no item. items() also leaves out rows that belong to another
    // one, here member and magnetic. The third view does the reverse: it keeps those two and
    // leaves out the composed item's head.
    EXPECT_EQ(ids(o.items()), "plain head ");
    EXPECT_EQ(ids(o.allItems()), "plain member head magnetic ");
    EXPECT_EQ(ids(o.itemsWithComposedItemRows()), "plain member magnetic ");
    // The view is taken before the push and walked after it, so it has to look at the order's row
    // list when iterated. A stored result would miss "late", and stored iterators could dangle
    // once the vector grows.
    auto view = o.items();
    o.child.push_back(rowWithId("late", 1));
    EXPECT_EQ(ids(view), "plain head late ");
}

// Printers come from the order's rows first and then from the rows inside its corrections, so "P2"
// is found although r2 is not in child. The empty name is skipped and the repeated "P1" appears
// once.
TEST(Order, UsedPrintersOfRowsAndCorrectedRows) {
    Order o = readAs<Order>(km::test::minimalOrder());
    OrderRow row = rowWithId("r1", 1);
    row.item->stampante = std::vector<std::string>{"", "P1"};
    o.child.push_back(row);
    OrderRow corrected = rowWithId("r2", 1);
    corrected.item->stampante = std::vector<std::string>{"P2", "P1"};
    o.addCorrection(OrderRowCorrection::create(corrected, OrderRowCorrection::kRemove));
    EXPECT_EQ(o.usedPrinters(), (std::vector<std::string>{"P1", "P2"}));
}

// Adding rows stamps them with the order's id, one level deep: the row and its child get "o1", the
// grandchild keeps "old".
TEST(Order, AddAllRowsBindsRowsAndDirectChildren) {
    Order o = readAs<Order>(km::test::minimalOrder());
    const std::string grandChild = km::test::childRowFixture("g1", "sale", 1, R"(,"orderId":"old")");
    OrderRow r = readAs<OrderRow>(km::test::childRowFixture(
        "r1", "pizza", 1,
        R"(,"level":0,"child":[)" +
            km::test::childRowFixture("c1", "olive", 1, R"(,"child":[)" + grandChild + "]") + "]"));
    o.addAllRows({r, rowWithId("r2", 1)});
    ASSERT_EQ(o.child.size(), 2u);
    EXPECT_EQ(o.child[0].orderId, "o1");
    EXPECT_EQ(o.child[0].child->at(0).orderId, "o1");
    EXPECT_EQ(o.child[0].child->at(0).child->at(0).orderId, "old");
    EXPECT_EQ(o.child[1].orderId, "o1");
}

TEST(Order, CorrectionsOfEveryTypeOnTheFixtureOrder) {
    Order o = readAs<Order>(kOrder);
    // These are references into o.child. They stay valid through the calls below because filing a
    // correction does not add, remove or change rows.
    const OrderRow& pizza = o.child[0];  // quantity 3
    const OrderRow& drink = o.child[1];  // quantity 2
    o.addCorrection(OrderRowCorrection::create(pizza, OrderRowCorrection::kChangeQty, {.integerEntity = 4}));
    o.addCorrection(OrderRowCorrection::create(pizza, OrderRowCorrection::kImposePrice,
                                               {.decimalEntity = km::Decimal::fromInt64(6)}));
    o.addCorrection(
        OrderRowCorrection::create(pizza, OrderRowCorrection::kPartialEvasion, {.integerEntity = 1}));
    o.addCorrection(OrderRowCorrection::create(pizza, OrderRowCorrection::kStartWorkingOnRow));
    o.addCorrection(
        OrderRowCorrection::create(pizza, OrderRowCorrection::kChangeChild, {.changedChildId = "row-1a"}));
    o.addCorrection(OrderRowCorrection::create(drink, OrderRowCorrection::kRemove));
    o.addCorrection(OrderRowCorrection::create(drink, OrderRowCorrection::kMoveOrderToNewLocation));
    // The stored "ChangeQty" of row-7 is replaced by a merged one that starts from its original row.
    o.addCorrection(OrderRowCorrection::create(drink, OrderRowCorrection::kChangeQty, {.integerEntity = 5}));

    EXPECT_EQ(typesFiledFor(o, "row-1"),
              (std::vector<std::string>{"ChangeQty", "ImposePrice", "PartialEvasion", "StartWorkingOnRow",
                                        "ChangeChild"}));
    EXPECT_EQ(typesFiledFor(o, "row-7"),
              (std::vector<std::string>{"ChangeQty", "Remove", "MoveOrderToNewLocation"}));
    // Filed last but found first: the merged correction takes the place of the stored one instead
    // of going to the end of the list.
    const auto& merged = *o.corrections.get("row-7")->at(0);
    EXPECT_EQ(merged.originalRow.quantity, 2);  // the stored correction's original row
    EXPECT_EQ(merged.changedRow->quantity, 5);
    // integerEntity is the new quantity, not the change. The change is worked out from the
    // original row: 5 - 2 = 3.
    EXPECT_EQ(merged.deltaIntegerEntity, 3);
    // The merged correction is a new record with an id of its own, not the stored one edited in
    // place.
    EXPECT_NE(merged.uuid, "corr-1");
    const auto& price = *o.corrections.get("row-1")->at(1);
    // The difference covers the whole row, not one piece: the new price 6 times quantity 3 gives
    // 18, against 22.5 before.
    EXPECT_EQ(price.deltaDecimalEntity, km::Decimal::parse("-4.5"));  // 18 − 22.5
    EXPECT_EQ(o.child[0].quantity, 3);                                // the rows themselves do not change
    // The order reads back with its corrections.
    EXPECT_EQ(textOf(readAs<Order>(textOf(o))), textOf(o));
}

// One call files two corrections: the finished quantity as "PartialEvasion" and then the status
// change. The second starts from the row as the first leaves it, so its original row already shows
// 2 finished while its status is still "pending".
TEST(Order, WorkQuantityAndStatus) {
    Order o = Order::create();
    const OrderRow row = rowWithId("r1", 3);
    o.setWorkQuantityAndStatus(2, row, OrderRowCorrection::kStopWorkingOnRow);
    const auto& list = *o.corrections.get("r1");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->type, "PartialEvasion");
    EXPECT_EQ(list[0]->integerEntity, 2);
    // Measured against the row's quantity: 2 finished out of 3 gives -1.
    EXPECT_EQ(list[0]->deltaIntegerEntity, -1);
    EXPECT_EQ(list[1]->type, "StopWorkingOnRow");
    EXPECT_EQ(list[1]->originalRow.kmWorkingStatus.finishedQuantity, 2);
    EXPECT_EQ(list[1]->originalRow.kmWorkingStatus.workingStatus(), "pending");
    EXPECT_EQ(list[1]->changedRow->kmWorkingStatus.workingStatus(), "stopped");
    EXPECT_EQ(list[1]->changedRow->kmWorkingStatus.finishedQuantity, 2);

    // A later action on the same row merges with the earlier ones of the same kind.
    o.setWorkQuantityAndStatus(3, row, OrderRowCorrection::kStopWorkingOnRow);
    o.setWorkQuantityAndStatus(3, row, OrderRowCorrection::kDelivered);
    const auto& again = *o.corrections.get("r1");
    // Three calls make six corrections but leave three entries, one for each kind.
    ASSERT_EQ(again.size(), 3u);
    EXPECT_EQ(again[0]->integerEntity, 3);
    // Merging keeps the oldest starting point and the newest target: the quantity is now 3, but
    // the original row is the one from the first call, with nothing finished.
    EXPECT_EQ(again[0]->originalRow.kmWorkingStatus.finishedQuantity, 0);
    EXPECT_EQ(again[1]->type, "StopWorkingOnRow");
    EXPECT_EQ(again[1]->originalRow.kmWorkingStatus.finishedQuantity, 2);  // from the first filing
    EXPECT_EQ(again[2]->type, "Delivered");
    // "Delivered" is new for this row, so there is nothing to merge with and its original row
    // shows the 3 pieces finished by the same call.
    EXPECT_EQ(again[2]->originalRow.kmWorkingStatus.finishedQuantity, 3);
}

// Corrections merge only within their kind. Each kind keeps one entry per row, in the order in
// which the kinds first appeared.
TEST(Order, ProductTimeMergesAndChangesOfTwoKindsStayApart) {
    Order o = Order::create();
    const OrderRow row = rowWithId("r1", 3);
    // The log is captured around both calls because the merge message is expected from the second
    // one, when an entry already exists.
    std::string log = logOf([&] {
        o.setProductTime(12, row);
        EXPECT_EQ(o.corrections.get("r1")->at(0)->changedRow->prodTime, 12);
        o.setProductTime(15, row);
    });
    EXPECT_NE(log.find("Merging orderRowCorrection"), std::string::npos);
    EXPECT_EQ(log.find("r1"), std::string::npos);  // nothing of the row reaches the log
    ASSERT_EQ(o.corrections.get("r1")->size(), 1u);
    EXPECT_EQ(o.corrections.get("r1")->at(0)->changedRow->prodTime, 15);
    EXPECT_EQ(o.corrections.get("r1")->at(0)->originalRow.prodTime, std::nullopt);

    o.addCorrection(OrderRowCorrection::create(row, OrderRowCorrection::kChangeQty, {.integerEntity = 1}));
    o.addCorrection(OrderRowCorrection::create(row, OrderRowCorrection::kChangeQty, {.integerEntity = 2}));
    o.addCorrection(OrderRowCorrection::create(row, OrderRowCorrection::kRemove));
    EXPECT_EQ(typesFiledFor(o, "r1"), (std::vector<std::string>{"ChangeProductTime", "ChangeQty", "Remove"}));
    // Two changes, 3 to 1 and then to 2, are kept as a single step from 3 to 2.
    EXPECT_EQ(o.corrections.get("r1")->at(1)->originalRow.quantity, 3);
    EXPECT_EQ(o.corrections.get("r1")->at(1)->changedRow->quantity, 2);

    // A second "ChangeChild" of the row is dropped.
    o.addCorrection(OrderRowCorrection::create(row, OrderRowCorrection::kChangeChild, {.reason = "a"}));
    // Unlike the kinds above, this one is not merged: the first entry stays, with reason "a".
    o.addCorrection(OrderRowCorrection::create(row, OrderRowCorrection::kChangeChild, {.reason = "b"}));
    EXPECT_EQ(o.corrections.get("r1")->back()->reason, "a");
    EXPECT_EQ(o.corrections.get("r1")->size(), 4u);
}

// Corrections are filed under the row's id, so an empty id has to be refused before anything is
// stored.
TEST(Order, CorrectionOfARowWithoutIdFails) {
    Order o = Order::create();
    OrderRow row = rowWithId("r1", 1);
    row.id.clear();
    EXPECT_THROW(o.addCorrection(OrderRowCorrection::create(row, OrderRowCorrection::kRemove)),
                 std::invalid_argument);
    EXPECT_THROW(o.setProductTime(3, row), std::invalid_argument);
    EXPECT_TRUE(o.corrections.empty());
    // "ChangeQty" cannot be built from this call, though the quantity part on its own could be.
    // The method must build both corrections before filing either, or the order would be left with
    // half of the action.
    EXPECT_THROW(o.setWorkQuantityAndStatus(1, rowWithId("r2", 1), OrderRowCorrection::kChangeQty),
                 std::invalid_argument);
    EXPECT_TRUE(o.corrections.empty());  // nothing filed when the second correction cannot be built
}
