/*
 * Checks the kitchen order record as JSON that has to survive reading and writing, and as the
 * source of a monitor's answers: which rows concern it, and whether the order is finished,
 * delivered or urgent. For those answers rowFor builds rows from a course, a status and printers,
 * kitchenOrderOf puts them in an order, and the result for a set of printer names is compared.
 * Calls without names take them from the current Terminal, which is shared state, so the test that
 * sets it redirects the preferences first and resets both at the end. The list test looks at which
 * rows share one item record.
 */
#include "model/orders/kitchen_order.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <boost/json/object.hpp>

#include "order_fixtures.h"
#include "support/read_errors.h"
#include "support/record_property.h"
#include "support/record_text.h"

#include "foundation/json.h"
#include "foundation/json_error.h"
#include "foundation/shared_preferences_helper.h"
#include "model/shop/terminal.h"

using km::KitchenBlock;
using km::KitchenOrder;
using km::OrderRow;
using km::test::readAs;
using km::test::textOf;

namespace {

// The kitchen order's own location differs from its order's, whose virtual id is "v-6".
const std::string kKitchenOrder =
    R"({"id":"ko-1","createdAt":"2024-03-05T19:05:00.000Z","type":"orderStatusUpdate","order":)" +
    km::test::orderFixture(km::test::rowFixture()) + R"(,"location":)" +
    km::test::asWritten<km::OrderLocation>(R"({"table":)" + km::test::tableFixture("t9") +
                                           R"(,"subOrderTag":"A"})") +
    R"(,"kitchenWorkingBlock":2,"relatedOrderIds":["order-0","order-1"],"relatedPrinters":["Cucina","Bar"],)"
    R"("busyPlaces":4,"orderId":"v-6"})";

// A top row of the course, in the working status, whose item goes to the printers (texts
// separated by ",").
OrderRow rowFor(std::int64_t block, const char* status, const std::string& printers = "Cucina") {
    // The id joins course and status, so block 1 with "pending" gives "r1pending", and two rows
    // alike in both would carry the same id. childRowFixture already writes "level":1; the
    // "level":0 added here is a second value for that key and has to win for the row to be a top
    // row.
    OrderRow r = readAs<OrderRow>(
        km::test::childRowFixture("r" + std::to_string(block) + status, "pizza", 1, R"(,"level":0)"));
    // The fixture text fixes course 1 and status "pending", so both are set again on the record
    // once it is read.
    r.block = block;
    r.kmWorkingStatus.setWorkingStatus(status);
    // Replaces the item nested by childRowFixture, which goes to "Cucina", with one that goes to
    // the given printers.
    r.item = readAs<km::Item>(km::test::itemFixture("pizza", printers));
    return r;
}

// Without a workingBlock the order's kitchenWorkingBlock stays absent, which the course rules
// treat as -1. The rows are moved into the order, so a caller that passes a named vector gives it
// up.
KitchenOrder kitchenOrderOf(std::vector<OrderRow> rows, std::optional<std::int64_t> workingBlock = {}) {
    KitchenOrder k = KitchenOrder::create();
    k.order = km::Order::create();
    k.order->child = std::move(rows);
    k.kitchenWorkingBlock = workingBlock;
    return k;
}

// Keeps the sequence of the rows, so a comparison of ids also checks the order in which they were
// returned.
std::vector<std::string> idsOf(const std::vector<const OrderRow*>& rows) {
    std::vector<std::string> ids;
    for (const OrderRow* r : rows) ids.push_back(r->id);
    return ids;
}

const std::set<std::string> kKitchen{"Cucina"};

}  // namespace

// kKitchenOrder is a string built at start-up by running the record readers and writers. It stands
// above this line in the same file, so it is initialised before any namespace-scope object defined
// from here on takes its characters.
KM_RECORD_PROPERTY(km::KitchenOrder, kKitchenOrder.c_str());

// The comparison is of exact text, so a key that moved, vanished or changed its number format
// would fail it. The blocks and isNew are not part of the text and come back with their defaults.
TEST(KitchenOrder, RichRecordRoundTripsExactly) {
    const KitchenOrder k = readAs<KitchenOrder>(kKitchenOrder);
    EXPECT_EQ(textOf(k), kKitchenOrder);
    EXPECT_EQ(k.storeKey(), "kitchen_order/ko-1");
    EXPECT_TRUE(k.blocks.empty());
    EXPECT_FALSE(k.isNew);
}

TEST(KitchenOrder, EmptyObjectTakesTheDefaults) {
    // Taken before the first read, so that a createdAt filled in by the reader must lie between
    // this moment and the one asked for below.
    const km::DateTime before = km::DateTime::nowUtc();
    const KitchenOrder k = readAs<KitchenOrder>("{}");
    EXPECT_EQ(k.id.size(), 36u);
    // A missing id is generated anew at each read, so two reads of the same empty object give
    // different records.
    EXPECT_NE(readAs<KitchenOrder>("{}").id, k.id);
    EXPECT_TRUE(k.createdAt.isUtc());
    EXPECT_GE(k.createdAt, before);
    EXPECT_LE(k.createdAt, km::DateTime::nowUtc());
    EXPECT_TRUE(k.blocks.empty());
    EXPECT_FALSE(k.isNew);
    // Nulls read as absent too.
    const std::string nulls =
        R"({"id":"k","createdAt":"2024-03-05T19:05:00.000Z","type":null,"order":null,"location":null,)"
        R"("kitchenWorkingBlock":null,"relatedOrderIds":null,"relatedPrinters":null,"busyPlaces":null,"orderId":null})";
    // Absent values are not all written alike: "type" comes back as "order" and relatedOrderIds as
    // an empty list, while relatedPrinters stays null. The difference between no printers given
    // and an empty list is thus kept.
    EXPECT_EQ(
        km::test::roundTrip<KitchenOrder>(nulls),
        R"({"id":"k","createdAt":"2024-03-05T19:05:00.000Z","type":"order","order":null,"location":null,)"
        R"("kitchenWorkingBlock":null,"relatedOrderIds":[],"relatedPrinters":null,"busyPlaces":null,)"
        R"("orderId":null})");
    // Numbers are cut toward zero.
    const KitchenOrder cut = readAs<KitchenOrder>(R"({"kitchenWorkingBlock":2.9,"busyPlaces":-3.5})");
    // 2.9 gives 2 either way, but -3.5 tells the rules apart: cutting gives -3, while rounding
    // down would give -4.
    EXPECT_EQ(cut.kitchenWorkingBlock, 2);
    EXPECT_EQ(cut.busyPlaces, -3);
}

TEST(KitchenOrder, WrongValuesFailByKeyPath) {
    // Each message starts with the path of the value that failed: keys joined by dots, list
    // positions counted from 0 in brackets, so the 1 in ["a",1] is relatedOrderIds[1]. A wrong
    // value at the top has no path in front. Errors inside the nested order and location carry the
    // outer key as well.
    km::test::expectReadErrors<KitchenOrder>({
        {R"({"createdAt":"ieri"})", "createdAt: expected ISO-8601 date"},
        {R"({"relatedOrderIds":["a",1]})", "relatedOrderIds[1]: expected text, got number"},
        {R"({"relatedPrinters":[null]})", "relatedPrinters[0]: expected list element, got null"},
        {R"({"orderId":6})", "orderId: expected text, got number"},
        {R"({"order":{"_id":"o"}})", "order.status: required key missing"},
        {R"({"location":{"room":"sala"}})", "location.room: expected object, got text"},
        {R"({"kitchenWorkingBlock":"2"})", "kitchenWorkingBlock: expected number, got text"},
        {R"({"type":1})", "type: expected text, got number"},
        {"[]", "expected object, got list"},
    });
}

// The first value present wins: the virtual id, then the delivery's external id, then the table's
// id. With all three present the result is "v-6"; without the virtual id it is "ext:42"; with the
// table alone it is "t6". A location with none of them gives no id.
TEST(KitchenOrder, OrderIdComesFromTheOrdersLocation) {
    struct Case {
        std::string location;  // of the inner order; empty: none
        std::optional<std::string> orderId;
    };
    const std::string table = R"("table":)" + km::test::tableFixture("t6");
    const std::string delivery = R"("deliveryInformations":)" + km::test::deliveryFixture("ext:42");
    const Case cases[] = {
        {"{" + table + "," + delivery + R"(,"virtualId":"v-6"})", "v-6"},
        {"{" + table + "," + delivery + "}", "ext:42"},
        {"{" + table + "}", "t6"},
        {"{}", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        KitchenOrder k = KitchenOrder::create();
        k.order = km::Order::create();
        // An empty text leaves the location as Order::create made it, which is a different case
        // from reading "{}".
        if (!c.location.empty()) k.order->location = readAs<km::OrderLocation>(c.location);
        k.location = readAs<km::OrderLocation>(R"({"virtualId":"own"})");  // plays no part
        EXPECT_EQ(k.orderId(), c.orderId) << c.location;
        const boost::json::value written = k.toJson();
        // The key is written in every case, as null when no id can be derived, so readers can
        // count on finding it.
        EXPECT_EQ(written.at("orderId").is_null(), !c.orderId) << c.location;
        // An "orderId" that disagrees is ignored and derived again.
        boost::json::value wrong = written;
        // The stale value is text, hence of the right type; it is dropped for the derived id, not
        // refused. For the first case the record read back writes "v-6" again, and where nothing
        // can be derived it writes null.
        wrong.as_object()["orderId"] = "stale";
        EXPECT_EQ(km::json::serialize(KitchenOrder::fromJson(wrong).toJson()), km::json::serialize(written));
    }
    EXPECT_EQ(KitchenOrder::create().orderId(), std::nullopt);  // no order
}

// A course above the working block is skipped when the order has more than one course, but courses
// 1 and -1 count in any case. Of the rows left, finished needs each to be stopped or delivered,
// delivered needs each to be delivered. For example, with working block 2 the pending row of
// course 3 is left out and the order is finished; with working block 3 it counts and the order is
// not.
TEST(KitchenOrder, FinishedAndDeliveredByCourse) {
    struct Row {
        std::int64_t block;
        const char* status;
        std::string printers = "Cucina";
    };
    struct Case {
        const char* what;
        std::vector<Row> rows;
        std::optional<std::int64_t> workingBlock;
        bool finished;
        bool delivered;
    };
    // With no working block, course 2 lies above -1 and is skipped, so {1 delivered, 2 stopped} is
    // delivered as well as finished. If course 3 is the order's one course it counts even with
    // working block 1; otherwise such an order would look finished before anyone touched it.
    const Case cases[] = {
        {"later course not reached", {{1, "stopped"}, {2, "stopped"}, {3, "pending"}}, 2, true, false},
        {"later course reached", {{1, "stopped"}, {2, "stopped"}, {3, "pending"}}, 3, false, false},
        {"reached and done", {{1, "stopped"}, {2, "stopped"}, {3, "delivered"}}, 3, true, false},
        {"all delivered", {{1, "delivered"}, {2, "delivered"}, {3, "delivered"}}, 3, true, true},
        {"no working block counts as -1", {{1, "delivered"}, {2, "stopped"}}, std::nullopt, true, true},
        {"one course only", {{3, "pending"}, {3, "stopped"}}, std::nullopt, false, false},
        {"one course only, working block behind", {{3, "pending"}, {3, "stopped"}}, 1, false, false},
        {"course 1 is never skipped", {{1, "pending"}, {2, "stopped"}}, std::nullopt, false, false},
        {"urgent course is never skipped", {{-1, "started"}, {1, "stopped"}}, std::nullopt, false, false},
        {"stopped is not delivered", {{1, "stopped"}}, std::nullopt, true, false},
        {"rows of other printers do not count",
         {{1, "pending", "Bar"}, {1, "stopped"}},
         std::nullopt,
         true,
         false},
        {"no row for the printers", {{1, "pending", "Bar"}}, std::nullopt, true, true},
        {"no rows", {}, std::nullopt, true, true},
    };
    for (const auto& c : cases) {
        std::vector<OrderRow> rows;
        // rowFor is given the block, status and printers together, so a row for "Bar" stays in the
        // order and has to be ignored by the answers for "Cucina".
        for (const auto& r : c.rows) rows.push_back(rowFor(r.block, r.status, r.printers));
        const KitchenOrder k = kitchenOrderOf(std::move(rows), c.workingBlock);
        EXPECT_EQ(k.orderFinished(kKitchen), c.finished) << c.what;
        EXPECT_EQ(k.orderDelivered(kKitchen), c.delivered) << c.what;
    }
}

TEST(KitchenOrder, CoursesPrinterRowsAndUrgency) {
    KitchenOrder k = kitchenOrderOf(
        {rowFor(1, "pending", "Cucina"), rowFor(2, "pending", "Bar"), rowFor(1, "stopped", "Bar,Cucina")});
    // Courses are counted over the whole order, whatever the printers: course 2 exists here
    // through the "Bar" row alone.
    EXPECT_TRUE(k.hasMoreThanOneBlock());
    // One shared printer is enough: the row for "Bar,Cucina" is found for "Cucina" too.
    EXPECT_EQ(idsOf(k.usedPrinterOrderRows(kKitchen)), (std::vector<std::string>{"r1pending", "r1stopped"}));
    EXPECT_EQ(idsOf(k.usedPrinterOrderRows({"Pizzeria"})), std::vector<std::string>{});
    EXPECT_FALSE(kitchenOrderOf({rowFor(2, "pending"), rowFor(2, "started")}).hasMoreThanOneBlock());

    EXPECT_FALSE(k.orderUrgent());  // not divided yet
    k.blocks = {KitchenBlock{.block = 1}, KitchenBlock{.block = 2}};
    EXPECT_FALSE(k.orderUrgent());
    // The order still has no row of course -1, so this shows that urgency is read from blocks and
    // not from the order's rows. Until blocks is filled, the answer is false.
    k.blocks.push_back(KitchenBlock{.block = -1});
    EXPECT_TRUE(k.orderUrgent());
}

// With no rows to speak against it, an absent order is both finished and delivered, so callers
// that need to know whether there is an order must ask that separately.
TEST(KitchenOrder, WithoutOrderTheTestsGiveTheirEmptyAnswer) {
    const KitchenOrder k = readAs<KitchenOrder>(R"({"kitchenWorkingBlock":1})");
    EXPECT_FALSE(k.hasMoreThanOneBlock());
    EXPECT_TRUE(k.usedPrinterOrderRows(kKitchen).empty());
    EXPECT_TRUE(k.orderFinished(kKitchen));
    EXPECT_TRUE(k.orderDelivered(kKitchen));
    EXPECT_FALSE(k.orderUrgent());
}

TEST(KitchenOrder, ThisMonitorsPrintersComeFromTheCurrentTerminal) {
    QTemporaryDir dir;
    // The stores are redirected before the terminal is reset or set, so the terminals of this test
    // go with preferences kept in the temporary directory.
    km::SharedPreferencesHelper::useStores(dir.filePath("preferences.ini").toStdString(), std::nullopt);
    km::Terminal::resetForTests();
    const KitchenOrder k = kitchenOrderOf({rowFor(1, "pending", "Cucina"), rowFor(1, "stopped", "Pizzeria")});
    struct Case {
        const char* terminal;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {R"({"sn":"KM"})", {}},                      // no kitchen-monitor section
        {R"({"sn":"KM","kitchenMonitor":{}})", {}},  // no printer names
        {R"({"sn":"KM","kitchenMonitor":{"virtualPrinterName":"Pizzeria"}})", {"r1stopped"}},
        {R"({"sn":"KM","kitchenMonitor":{"virtualPrinterName":"Cucina,Pizzeria"}})",
         {"r1pending", "r1stopped"}},
    };
    for (const auto& c : cases) {
        km::Terminal::setMe(readAs<km::Terminal>(c.terminal));
        EXPECT_EQ(idsOf(k.usedPrinterOrderRows()), c.rows) << c.terminal;
        // The pending row belongs to "Cucina", which is shown in the last case alone, the one with
        // two rows. With one row it is the stopped one, and with none nothing is left to do.
        EXPECT_EQ(k.orderFinished(), c.rows.size() < 2) << c.terminal;
        // The "Pizzeria" row is stopped, not delivered, so a monitor that shows any row here has
        // an order not yet delivered.
        EXPECT_EQ(k.orderDelivered(), c.rows.empty()) << c.terminal;
    }
    // The checks above are EXPECTs, which let the test run on after a failure, so the shared
    // terminal and preferences are still reset for the tests that follow.
    km::Terminal::resetForTests();
    km::SharedPreferencesHelper::resetForTests();
}

TEST(KitchenOrder, CopyIsDeepWithoutBlocksAndNotNew) {
    KitchenOrder k = readAs<KitchenOrder>(kKitchenOrder);
    // Gives the original something that copy has to leave behind. Neither blocks nor isNew is
    // written to JSON, so the text comparison at the end still holds for k.
    k.blocks = {KitchenBlock{.block = 2, .rows = k.order->child}};
    k.isNew = true;
    KitchenOrder c = k.copy();
    EXPECT_TRUE(c.blocks.empty());
    EXPECT_FALSE(c.isNew);
    // The order is copied as Order.copy copies it (without its globals); all else is the same.
    boost::json::value expected = k.toJson();
    expected.as_object()["order"] = k.order->copy().toJson();
    EXPECT_EQ(km::json::serialize(c.toJson()), km::json::serialize(expected));

    // Each change goes through a different nested part: a top row, a row inside it, the table in
    // the location and the printer list. Were one of them shared with the original, its text would
    // change.
    c.order->child[0].quantity = 99;
    c.order->child[0].child->at(0).quantity = 7;
    c.location->table->places = 1;
    c.relatedPrinters->push_back("Forno");
    EXPECT_EQ(textOf(k), kKitchenOrder);
    // An absent printer list stays absent in the copy and does not turn into an empty one.
    EXPECT_FALSE(KitchenOrder::create().copy().relatedPrinters.has_value());
}

// This rule is stricter than the one for usedPrinterOrderRows: each of the row's printers must be
// in the given set. The row for "A,B" is therefore left out for {"A"} and kept for {"A","B"}. A
// row without an item names no printer and passes for both sets.
TEST(KitchenBlock, RowListForPrinterKeepsRowsThatGoOnlyThere) {
    OrderRow none = rowFor(1, "pending");
    none.id = "none";
    none.item.reset();
    OrderRow onlyA = rowFor(1, "pending", "A");
    onlyA.id = "onlyA";
    OrderRow both = rowFor(1, "pending", "A,B");
    both.id = "both";
    const KitchenBlock b{.block = 1, .rows = {onlyA, both, none}};
    EXPECT_EQ(b.status, "pending");
    EXPECT_EQ(idsOf(b.rowListForPrinter({"A"})), (std::vector<std::string>{"onlyA", "none"}));
    EXPECT_EQ(idsOf(b.rowListForPrinter({"A", "B"})), (std::vector<std::string>{"onlyA", "both", "none"}));
}

// In a list, rows whose item snapshots are identical share one record, read once; a snapshot that
// differs, even only in its keys' order, has its own. Each reads as it would alone, and a change
// through one row reaches no other.
TEST(KitchenOrder, AListReadsEachIdenticalItemSnapshotOnce) {
    const std::string pizza = km::test::itemFixture("pizza-1");
    const std::string otherPrinters = km::test::itemFixture("pizza-1", "Cucina,Bar");
    // Holds the same keys and values as pizza, but in reverse, so its text differs while its
    // content does not.
    boost::json::object reordered;
    const boost::json::value pizzaValue = km::json::parse(pizza);
    const boost::json::object& pizzaObject = pizzaValue.as_object();
    // Walks from the end to the start; the iterator is stepped back before it is read because
    // end() points past the last key.
    for (auto kv = pizzaObject.end(); kv != pizzaObject.begin();) {
        --kv;
        reordered[kv->key()] = kv->value();
    }
    const auto rowWith = [](const std::string& id, const std::string& item) {
        return R"({"id":")" + id + R"(","block":1,"level":0,"quantity":1,"item":)" + item + "}";
    };
    const auto orderWith = [](const std::string& id, const std::string& rows) {
        return R"({"id":")" + id + R"(","order":{"_id":"o-)" + id + R"(","status":{},"child":[)" + rows +
               R"(],"corrections":{},"createdAt":"2024-03-05T19:00:00.000Z","globals":{"ctx":{}},)"
               R"("getsNumberFromPrinter":false}})";
    };
    // As item(order, row) below: a is (0,0), b is (1,0), c is (1,1), d is (2,0) and e is (2,1).
    // Rows a, b and d have the same snapshot, c has other printers and e has the reversed keys.
    // The 7 at position 3 is no object and cannot be read.
    const std::string text =
        "[" + orderWith("k1", rowWith("a", pizza)) + "," +
        orderWith("k2", rowWith("b", pizza) + "," + rowWith("c", otherPrinters)) + "," +
        orderWith("k3", rowWith("d", pizza) + "," + rowWith("e", km::json::serialize(reordered))) + ",7]";
    std::vector<std::string> leftOut;
    // With a callback, an element that fails is reported and left out, and the elements around it
    // are still read.
    std::vector<KitchenOrder> list = KitchenOrder::listFromJson(
        km::json::parse(text), [&](const km::JsonError& e) { leftOut.push_back(e.what()); });
    ASSERT_EQ(list.size(), 3u);
    ASSERT_EQ(leftOut.size(), 1u);
    EXPECT_EQ(leftOut[0].rfind("[3]", 0), 0u) << leftOut[0];
    // Goes through a const order, so that looking at a box cannot count as the kind of access that
    // gives a row its own record.
    const auto item = [&](std::size_t k, std::size_t row) -> const km::SharedBox<km::Item>& {
        return std::as_const(list[k]).order->child.at(row).item;
    };
    EXPECT_TRUE(item(0, 0).sharesWith(item(1, 0)));
    EXPECT_TRUE(item(0, 0).sharesWith(item(2, 0)));
    EXPECT_FALSE(item(1, 1).sharesWith(item(0, 0)));
    EXPECT_FALSE(item(2, 1).sharesWith(item(0, 0)));
    EXPECT_EQ(textOf(*item(0, 0)), textOf(km::Item::fromJson(km::json::parse(pizza))));
    EXPECT_EQ(textOf(*item(1, 1)), textOf(km::Item::fromJson(km::json::parse(otherPrinters))));
    EXPECT_EQ(textOf(*item(2, 1)), textOf(km::Item::fromJson(boost::json::value(reordered))));

    // Writing through b's row detaches it from the shared record: b gets the new colour, a keeps
    // the old one, and a and d go on sharing.
    list[1].order->child.at(0).item->color = "#000000";
    EXPECT_EQ(item(1, 0)->color, "#000000");
    EXPECT_NE(item(0, 0)->color, "#000000");
    EXPECT_TRUE(item(0, 0).sharesWith(item(2, 0)));

    // Without a place for them, the first element that does not read fails the list.
    EXPECT_THROW(KitchenOrder::listFromJson(km::json::parse(text)), km::JsonError);
    EXPECT_THROW(KitchenOrder::listFromJson(km::json::parse("{}")), km::JsonError);
}
