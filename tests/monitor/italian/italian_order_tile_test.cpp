/*
 * Builds kitchen orders by hand, shows them in the order column's header and course list, and
 * checks the drawn texts, the questions asked and the corrections that reach the test server. A
 * typical test sets the monitor's options, creates the body, clicks a real widget and reads back
 * the sent orders. The body's two question hooks are replaced by coroutines that answer at once
 * and log what they were asked, so the fixture's vectors carry state from one case to the next.
 * The last two tests look at dialog routes that really open, and the last one also takes the
 * server's connection down and up again.
 */
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "model/orders/order_row_correction.h"
#include "monitor/dialog_route.h"
#include "monitor/italian/italian_order_tile.h"
#include "monitor/italian/italian_product_tile.h"
#include "monitor/theme.h"
#include "monitor/widgets/custom_text_button.h"
#include "monitor/widgets/status_shades.h"
#include "monitor/widgets/target_title.h"
#include "pos_link_fixture.h"

namespace json = km::json;
using km::DateTime;
using km::ItalianOrderBody;
using km::ItalianOrderHeader;
using km::KitchenBlock;
using km::KitchenOrder;
using km::Order;
using km::OrderRow;
using km::ProductTypes;

namespace {

// One correction as sent: type, pieces done and change of quantity.
struct Sent {
    std::string type;
    // Finished pieces after the touch, not the pieces added: a row with 1 of 2 done that gets one
    // more sends 2. Empty for corrections that only name a status.
    std::optional<std::int64_t> integer;
    // Finished pieces less the ordered quantity: 2 done of 5 gives -3, and a complete row gives 0.
    std::optional<std::int64_t> delta;
    // The defaulted comparison lets whole vectors be compared, and it keeps an absent number
    // distinct from 0.
    friend bool operator==(const Sent&, const Sent&) = default;
    // Used for failure messages only; -99 is printed where a number is absent, so such a value in
    // the output does not mean that it was sent.
    friend std::ostream& operator<<(std::ostream& o, const Sent& s) {
        return o << s.type << "(" << s.integer.value_or(-99) << "," << s.delta.value_or(-99) << ")";
    }
};

// Flattens the lists kept per row id into one vector. Rows come in the container's order and
// corrections in the order they were added, so comparisons with the result also check that order.
std::vector<Sent> sent(const Order& order) {
    std::vector<Sent> out;
    for (const auto& [rowId, list] : order.corrections)
        for (const auto& c : list) out.push_back({c->type, c->integerEntity, c->deltaIntegerEntity});
    return out;
}

// The correction that carries piece counts. In the expected lists it stands before the status
// correction of the same row.
constexpr const char* PE = "PartialEvasion";

// Fixture whose bodies put their questions to the test instead of the user. The hooks capture this
// fixture and write to its vectors, so a body made here must not outlive it.
class ItalianOrderTileTest : public km::test::PosLinkTileTest {
  protected:
    static KitchenOrder kitchenOrder(std::vector<OrderRow> rows, std::int64_t minutesAgo = 0,
                                     std::int64_t block = 1) {
        // One minute is 60'000'000 microseconds. The extra second puts the order just past the
        // full minute: for 5 minutes it is 301 seconds old, which still counts as 5 while the test
        // runs.
        return kitchenOrderAt(
            std::move(rows),
            DateTime::fromMicrosecondsSinceEpoch(
                DateTime::nowUtc().microsecondsSinceEpoch() - minutesAgo * 60'000'000 - 1'000'000, true),
            block);
    }
    // A body whose dialogs answer from the given values and that keeps what it sends.
    std::unique_ptr<ItalianOrderBody> body(const KitchenOrder& k, const char* filter,
                                           std::optional<std::string> statusAnswer = std::nullopt,
                                           std::optional<std::int64_t> keypadAnswer = std::nullopt) {
        // The order is copied into shared ownership, so a caller may pass a temporary or change
        // its own order afterwards without touching the body's.
        auto b = std::make_unique<ItalianOrderBody>(std::make_shared<const KitchenOrder>(k), filter);
        // The coroutine has no co_await and a QCoro task starts eagerly, so it has finished when
        // the call returns and its captures are read while the lambda still exists. An await added
        // here would make the captures depend on how long the hook lives.
        b->askStatus = [this, statusAnswer](QWidget*, bool, std::string current, std::optional<std::string>,
                                            bool,
                                            QStringList target) -> QCoro::Task<std::optional<std::string>> {
            statusAsked.push_back(current);
            // The title's parts are joined into one string, so an expected title can be written as
            // one literal and a missing or extra part shows up as a difference.
            targets.push_back(target.join(" · "));
            // An empty answer stands for a dialog closed without a choice.
            co_return statusAnswer;
        };
        b->askNumber = [this, keypadAnswer](QWidget*, std::int64_t value, bool,
                                            QStringList target) -> QCoro::Task<std::optional<std::int64_t>> {
            // Logs the number the keypad opens with, before any answer is given.
            keypadStarts.push_back(value);
            targets.push_back(target.join(" · "));
            co_return keypadAnswer;
        };
        return b;
    }
    // body() only installs the hooks and does not empty these vectors. A test with several cases
    // must clear them itself or expect the entries of its earlier cases too.
    std::vector<std::string> statusAsked;
    std::vector<std::int64_t> keypadStarts;
    // The titles of the dialogs and keypads asked, their parts joined.
    std::vector<QString> targets;
};

// Lines without data are absent rather than blank, and the texts are shown in capitals although
// the order holds them in mixed or small letters.
TEST_F(ItalianOrderTileTest, HeaderLinesByLocation) {
    struct Case {
        bool room, table;
        std::optional<std::string> lastName;
        QStringList shown;  // the object names of the text lines
    };
    // The third case has a table but no room, and the table line is missing there as well. The
    // places line comes and goes together with the table line.
    const Case cases[] = {
        {true, true, "rossi", {"time", "elapsed", "table", "places", "counter", "room", "customer"}},
        {true, false, std::nullopt, {"time", "elapsed", "counter", "room", "customer"}},
        {false, true, std::nullopt, {"time", "elapsed", "counter", "customer"}},
    };
    for (const auto& c : cases) {
        KitchenOrder k = kitchenOrder({row(ProductTypes::Product, "PIZZA")}, 7);
        // Set in each case, so a missing places line is due to the location and not to a count of
        // zero.
        k.busyPlaces = 4;
        auto& loc = *k.order->location;
        if (c.room) loc.room.emplace().description = "Veranda";
        if (c.table) loc.table.emplace().descrizione = "t12";
        // The address has to be created here first, because the next line writes the last name
        // through the same optionals.
        loc.deliveryInformations.emplace().address.emplace().firstName = "mario";
        loc.deliveryInformations->address->lastName = c.lastName;
        // The header gets a copy of the order, so the location must be filled in before this
        // point.
        ItalianOrderHeader header(std::make_shared<const KitchenOrder>(k));
        look(header, 288, "italian-order-header");
        QStringList names;
        // Unnamed labels and those ending in "Mark" are passed over. The rest are compared in the
        // order of the child widgets, so the sequence of the lines counts too.
        for (auto* label : header.findChildren<QLabel*>())
            if (!label->objectName().endsWith("Mark") && !label->objectName().isEmpty())
                names << label->objectName();
        EXPECT_EQ(names, c.shown);
        EXPECT_EQ(header.findChild<QLabel*>("counter")->text(), "ORDINE 42");
        if (c.room) {
            EXPECT_EQ(header.findChild<QLabel*>("room")->text(), "SALA VERANDA");
        }
        if (c.room && c.table) {
            EXPECT_EQ(header.findChild<QLabel*>("table")->text(), "T12");
        }
        // Without a last name the line ends after the first name, with no blank left behind.
        EXPECT_EQ(header.findChild<QLabel*>("customer")->text(),
                  c.lastName ? "CLIENTE MARIO ROSSI" : "CLIENTE MARIO");
        EXPECT_EQ(header.findChild<QLabel*>("elapsed")->text(), "7 MINUTI FA");
    }
}

// The bar's colour depends on the waiting time, the status of the row and whether the course is
// urgent; the refresh timer keeps it up to date.
TEST_F(ItalianOrderTileTest, WaitingTimeBar) {
    struct Case {
        std::int64_t minutes;
        const char* status;
        // -1 is the urgent course, the one titled "PORTATA URGENTE" in the course cards.
        std::int64_t block;
        km::Color color;
    };
    namespace C = km::Colors;
    // A pending order goes from blue at 3 minutes to amber at 7 and red at 16, but an urgent one
    // is deep orange at 16. A stopped or delivered row has its own colour, even after 16 minutes
    // of waiting.
    const Case cases[] = {
        {3, "pending", 1, C::blue400},    {7, "pending", 1, C::amber400},
        {16, "pending", 1, C::red400},    {16, "pending", -1, C::deepOrange400},
        {16, "stopped", -1, C::green400}, {16, "delivered", 1, C::deepPurple400},
    };
    for (const auto& c : cases) {
        ItalianOrderHeader header(std::make_shared<const KitchenOrder>(
            kitchenOrder({row(ProductTypes::Product, "PIZZA", 1, c.status)}, c.minutes, c.block)));
        EXPECT_EQ(header.barColor(), km::Theme::toQColor(c.color)) << c.minutes << c.status << c.block;
        // The interval is in milliseconds, so the header looks at the clock again every ten
        // seconds.
        EXPECT_EQ(header.refreshTimer().interval(), 10'000);
        EXPECT_TRUE(header.refreshTimer().isActive());
    }
    // The tick of the refresh timer follows the clock: minutes and colour.
    ItalianOrderHeader header(
        std::make_shared<const KitchenOrder>(kitchenOrder({row(ProductTypes::Product, "PIZZA")}, 5)));
    // Both pointers are used again after the ticks below, so the test needs a refresh to change
    // these widgets in place. Building new ones would leave the pointers dangling.
    auto* bar = header.findChild<QWidget*>("bar");
    auto* elapsed = header.findChild<QLabel*>("elapsed");
    EXPECT_EQ(elapsed->text(), "5 MINUTI FA");
    EXPECT_EQ(bar->palette().color(QPalette::Window), km::Theme::toQColor(km::Colors::blue400));
    // One minute ahead takes the order's age from 301 to about 361 seconds: the text goes from 5
    // to 6 minutes, and the same step turns the bar from blue to amber.
    const DateTime later =
        DateTime::fromMicrosecondsSinceEpoch(DateTime::nowUtc().microsecondsSinceEpoch() + 60'000'000, true);
    // The header takes the time from this replaceable function, so the test can move the clock
    // without waiting.
    header.now = [later] { return later; };
    // QTimer's timeout is a private signal and cannot be emitted from outside, so it is invoked by
    // name. The direct connection runs the connected slots before the call returns, which lets the
    // next lines check the result.
    QMetaObject::invokeMethod(&header.refreshTimer(), "timeout", Qt::DirectConnection);
    EXPECT_EQ(elapsed->text(), "6 MINUTI FA");
    EXPECT_EQ(bar->palette().color(QPalette::Window), km::Theme::toQColor(km::Colors::amber400));
    // An order time ahead of this PC's clock never shows negative minutes.
    const DateTime earlier = DateTime::fromMicrosecondsSinceEpoch(
        DateTime::nowUtc().microsecondsSinceEpoch() - 20 * 60'000'000LL, true);
    // This clock is 20 minutes back while the order is 5 minutes old, so its age comes out at
    // about -15 minutes and has to be shown as 0.
    header.now = [earlier] { return earlier; };
    QMetaObject::invokeMethod(&header.refreshTimer(), "timeout", Qt::DirectConnection);
    EXPECT_EQ(elapsed->text(), "0 MINUTI FA");
}

// A long word in a row or in the header never makes the column wider than itself: its course list
// scrolls only up and down, so that a sideways drag on it moves the strip.
TEST_F(ItalianOrderTileTest, ALongWordKeepsTheColumnItsWidth) {
    // The word has no blank to wrap at, and the three-digit quantity takes width from the same
    // line.
    OrderRow r = row(ProductTypes::Product, "PRECIPITEVOLISSIMEVOLMENTE", 120);
    KitchenOrder k = kitchenOrder({r});
    auto& location = *k.order->location;
    location.room.emplace().description = "SALADELLECERIMONIEALPIANOTERRA";
    location.table.emplace().descrizione = "TAVOLODELLAVERANDAGRANDE";
    location.operator_ = km::Operator::create({.firstName = "Mariangelaprecipitevolissimevolmente"});
    auto b = body(k, "pending");
    look(*b, 280, "italian-order-body-long-word");
    // Delivers the pending layout events, so that the widths measured below are the final ones.
    QCoreApplication::processEvents();
    auto* list = b->findChild<QScrollArea*>();
    ASSERT_NE(list, nullptr);
    // A maximum of 0 means that there is nothing to scroll sideways. The next check compares the
    // widths themselves.
    EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);
    EXPECT_LE(list->widget()->width(), list->viewport()->width());

    km::ItalianOrderHeader header(std::make_shared<const KitchenOrder>(k));
    // Wrapped lines need more height, so the header is made as tall as it asks to be at 280 pixels
    // before its lines are measured.
    header.setFixedHeight(header.heightForWidth(280));
    look(header, 280, "italian-order-header-long-word");
    for (const char* name : {"table", "counter", "room", "operator"}) {
        auto* line = header.findChild<QLabel*>(name);
        ASSERT_NE(line, nullptr) << name;
        // mapTo gives the line's left edge in the header's coordinates; adding its width gives the
        // right edge, which has to stay within the 280 pixels.
        EXPECT_LE(line->mapTo(&header, QPoint()).x() + line->width(), 280) << name;
    }
}

// A touch on a row sends the new piece count and the status that follows from it. Small quantities
// are counted by touches, larger ones ask for the number on a keypad, and with start/stop the row
// is started instead.
TEST_F(ItalianOrderTileTest, RowTouchUnderPending) {
    struct Case {
        bool startStop;
        std::int64_t quantity, done;
        const char* status;
        // The answer of the keypad. It plays no part in the cases where none is shown.
        std::optional<std::int64_t> keypad;
        bool keypadShown;
        std::vector<Sent> corrections;
    };
    // With quantity 2 the touches count 0, 1, 2 and then go back to 0. With 5 the keypad decides:
    // 2 gives 2 - 5 = -3 and leaves the row not worked, while 9 is cut to 5, which gives 0 and
    // stops the row. With start/stop a row of 3 sends its full count and no keypad appears.
    const Case cases[] = {
        {false, 1, 0, "pending", {}, false, {{PE, 1, 0}, {"StopWorkingOnRow", {}, {}}}},
        {false, 1, 1, "stopped", {}, false, {{PE, 0, -1}, {"NotWorkingOnRow", {}, {}}}},
        {false, 5, 0, "pending", 2, true, {{PE, 2, -3}, {"NotWorkingOnRow", {}, {}}}},
        {false, 5, 0, "pending", 5, true, {{PE, 5, 0}, {"StopWorkingOnRow", {}, {}}}},
        {false, 5, 0, "pending", 9, true, {{PE, 5, 0}, {"StopWorkingOnRow", {}, {}}}},
        // A keypad closed without a number changes nothing.
        {false, 5, 0, "pending", {}, true, {}},
        {false, 2, 0, "pending", {}, false, {{PE, 1, -1}, {"NotWorkingOnRow", {}, {}}}},
        {false, 2, 1, "pending", {}, false, {{PE, 2, 0}, {"StopWorkingOnRow", {}, {}}}},
        {false, 2, 2, "stopped", {}, false, {{PE, 0, -2}, {"NotWorkingOnRow", {}, {}}}},
        {true, 3, 0, "pending", {}, false, {{PE, 3, 0}, {"StartWorkingOnRow", {}, {}}}},
    };
    for (const auto& c : cases) {
        // The options are set before the body is built, so that it is created under the settings
        // of this case.
        useMonitor(c.startStop, false);
        OrderRow r = row(ProductTypes::Product, "PIZZA", c.quantity, c.status);
        r.kmWorkingStatus.finishedQuantity = c.done;
        const KitchenOrder k = kitchenOrder({r});
        // Cleared for each case, because the check below expects no entry or just the one of this
        // case.
        keypadStarts.clear();
        auto b = body(k, "pending", std::nullopt, c.keypad);
        // A real click on the row's tile.
        auto* tile = b->findChild<km::ItalianProductTile*>();
        look(*b, 288, "italian-order-body");
        QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(tile->width() / 2, 4));
        // The size check below allows one order per case, so this counts on sentOrders() handing
        // out only what has come in since its last call.
        const auto orders = sentOrders();
        // The keypad opens with the ordered quantity: 5 for a row that has nothing done yet.
        EXPECT_EQ(keypadStarts,
                  c.keypadShown ? std::vector<std::int64_t>{c.quantity} : std::vector<std::int64_t>{});
        EXPECT_TRUE(statusAsked.empty());
        ASSERT_EQ(orders.size(), c.corrections.empty() ? 0u : 1u) << c.quantity << c.done << c.status;
        // Ends the case of the closed keypad, where there is no first order to look at.
        if (orders.empty()) continue;
        EXPECT_EQ(sent(orders[0]), c.corrections) << c.quantity << c.done << c.status;
        // Sent as received: the row of the first correction is the row as the server sent it.
        EXPECT_EQ(json::serialize(orders[0].corrections.begin()->second[0]->originalRow.toJson()),
                  json::serialize(r.toJson()));
    }
}

// Under the "stopped" filter a touch does not count pieces but asks for the new status. Going back
// to not working resets the count, so 0 - 3 = -3, while delivering keeps all 3 pieces.
TEST_F(ItalianOrderTileTest, RowTouchUnderStoppedAsksTheStatus) {
    struct Case {
        std::optional<std::string> choice;
        std::vector<Sent> corrections;  // empty: nothing sent
    };
    const Case cases[] = {
        {"NotWorkingOnRow", {{PE, 0, -3}, {"NotWorkingOnRow", {}, {}}}},
        {"Delivered", {{PE, 3, 0}, {"Delivered", {}, {}}}},
        {std::nullopt, {}},
    };
    for (const auto& c : cases) {
        OrderRow r = row(ProductTypes::Product, "PIZZA", 3, "stopped");
        r.kmWorkingStatus.finishedQuantity = 3;
        auto b = body(kitchenOrder({r}), "stopped", c.choice);
        // The handler is called directly, not by a click, so that the test holds the task and can
        // ask whether it has finished.
        auto touch = b->onTap(KitchenBlock{}, std::nullopt, r, false);
        const auto orders = sentOrders();
        // Also holds when the dialog is closed without a choice: the touch must end and not stay
        // waiting.
        EXPECT_TRUE(touch.isReady());
        EXPECT_EQ(orders.empty() ? std::vector<Sent>{} : sent(orders[0]), c.corrections);
    }
    // The vector is not cleared between the cases, so it holds one entry for each of the three
    // touches.
    EXPECT_EQ(statusAsked, (std::vector<std::string>{"stopped", "stopped", "stopped"}));
}

// One answer is applied to the rows of a course, leaving out those it would not change and those
// of other printers.
TEST_F(ItalianOrderTileTest, CourseActionChangesTheMonitorsRowsOnly) {
    OrderRow a = row(ProductTypes::Product, "PIZZA", 2, "pending");
    OrderRow b = row(ProductTypes::Product, "LASAGNA", 1, "stopped");
    // Makes this row complete, 1 of 1, which is why stopping the course has nothing to add to it.
    b.kmWorkingStatus.finishedQuantity = 1;
    OrderRow other = row(ProductTypes::Product, "BIRRA", 1, "pending");
    // "bar" is not a printer of this monitor, so this row appears in none of the expected lists
    // although it is pending.
    other.item->stampante = std::vector<std::string>{"bar"};
    const KitchenOrder k = kitchenOrder({a, b, other});
    struct Case {
        std::optional<std::string> choice;
        std::vector<Sent> corrections;
    };
    const Case cases[] = {
        // b is already stopped with its whole quantity: left out.
        {"StopWorkingOnRow", {{PE, 2, 0}, {"StopWorkingOnRow", {}, {}}}},
        // a is pending with nothing done already: left out.
        {"NotWorkingOnRow", {{PE, 0, -1}, {"NotWorkingOnRow", {}, {}}}},
        {std::nullopt, {}},
    };
    for (const auto& c : cases) {
        auto view = body(k, "pending", c.choice);
        look(*view, 288, "italian-order-course");
        statusAsked.clear();
        QTest::mouseClick(view->findChild<QLabel*>("courseTitle"), Qt::LeftButton);
        const auto orders = sentOrders();
        // The question starts from "pending" although one row of the course is already stopped.
        EXPECT_EQ(statusAsked, std::vector<std::string>{"pending"});
        ASSERT_EQ(orders.size(), c.corrections.empty() ? 0u : 1u);
        EXPECT_EQ(orders.empty() ? std::vector<Sent>{} : sent(orders[0]), c.corrections);
    }
    // All rows done already: nothing to send.
    OrderRow done = b;
    auto view = body(kitchenOrder({done}), "stopped", "StopWorkingOnRow");
    // The click goes to the lead of the course here, where the cases above click on its title.
    QTest::mouseClick(view->findChild<QWidget*>("courseLead"), Qt::LeftButton);
    EXPECT_TRUE(sentOrders().empty());
}

// Checks the title of a course card, its lead under both settings of start/stop, and the arrow
// that folds its rows.
TEST_F(ItalianOrderTileTest, CourseCards) {
    for (auto [block, title] : {std::pair{2, "PORTATA 2"}, std::pair{-1, "PORTATA URGENTE"}}) {
        auto view = body(kitchenOrder({row(ProductTypes::Product, "PIZZA")}, 0, block), "pending");
        EXPECT_EQ(view->findChild<QLabel*>("courseTitle")->text(), title);
    }
    // The lead: a check box without start/stop, checked for a "stopped" course; with start/stop a
    // tonal button with the course's status icon.
    struct Case {
        bool startStop;
        const char* status;
        km::LeadButton::Kind kind;
        bool checked;
        km::MaterialIcon icon;
        // A default QColor is invalid and stands for a lead without a background of its own, as
        // the check box has.
        QColor background;
    };
    const Case cases[] = {
        {false, "stopped", km::LeadButton::Kind::checkBox, true, km::MaterialIcon::checkBox, QColor()},
        {false, "pending", km::LeadButton::Kind::checkBox, false, km::MaterialIcon::checkBox, QColor()},
        {true, "started", km::LeadButton::Kind::icon, false, km::MaterialIcon::stop,
         km::Theme::toQColor(km::StatusColors::orange.shade300)},
        {true, "pending", km::LeadButton::Kind::icon, false, km::MaterialIcon::playArrow,
         km::Theme::grey300()},
    };
    for (const auto& c : cases) {
        useMonitor(c.startStop, false);
        KitchenOrder k = kitchenOrder({row(ProductTypes::Product, "PIZZA", 1, c.status)});
        // A course has a status of its own beside those of its rows, so both are set to the same
        // value.
        k.blocks[0].status = c.status;
        auto view = body(k, "pending");
        auto* lead = view->findChild<km::LeadButton*>("courseLead");
        ASSERT_NE(lead, nullptr);
        EXPECT_EQ(lead->kind(), c.kind) << c.status;
        EXPECT_EQ(lead->shownChecked(), c.checked) << c.status;
        EXPECT_EQ(lead->icon(), c.icon) << c.status;
        EXPECT_EQ(lead->background(), c.background) << c.status;
    }
    // The card is open when built and closes and opens again on its arrow.
    auto view = body(kitchenOrder({row(ProductTypes::Product, "PIZZA")}), "pending");
    // isVisible() is true only when the ancestors are shown too. Without this call the rows would
    // count as hidden from the start.
    view->show();
    auto* rows = view->findChild<QWidget*>("courseRows");
    EXPECT_TRUE(rows->isVisible());
    QTest::mouseClick(view->findChild<QWidget*>("courseExpand"), Qt::LeftButton);
    EXPECT_FALSE(rows->isVisible());
    QTest::mouseClick(view->findChild<QWidget*>("courseExpand"), Qt::LeftButton);
    EXPECT_TRUE(rows->isVisible());
}

TEST_F(ItalianOrderTileTest, ProductionTimeOfAStartedRow) {
    // Both options are on here: start/stop and the production time.
    useMonitor(true, true);
    OrderRow r = row(ProductTypes::Product, "LASAGNA", 1, "started");
    r.item->prodTime = 12;
    auto view = body(kitchenOrder({r}), "pending", std::nullopt, 20);
    look(*view, 288, "italian-order-started");
    // The touch is on the pill, not on the row, so it is about the production time and leaves
    // pieces and status alone.
    QTest::mouseClick(view->findChild<km::ItalianOrderTileTrailing*>("pill"), Qt::LeftButton);
    const auto orders = sentOrders();
    // The keypad opens with the production time of the item, not with the quantity of 1.
    EXPECT_EQ(keypadStarts, std::vector<std::int64_t>{12});
    ASSERT_EQ(orders.size(), 1u);
    // A single correction is expected, so no piece count or status goes along with the new time.
    ASSERT_EQ(sent(orders[0]).size(), 1u);
    EXPECT_EQ(sent(orders[0])[0].type, "ChangeProductTime");
}

// Every dialog and keypad of a touch names in its title the table, the order and what was touched:
// the course, or the dish as its line reads.
TEST_F(ItalianOrderTileTest, EachDialogAndKeypadNamesTheTableTheOrderAndWhatIsTouched) {
    // Which widget is clicked: the course title, the tile of the row or the pill at its end.
    enum class Touched { course, row, pill };
    struct Case {
        const char* what;
        bool startStop, timer;
        const char* filter;
        Touched touched;
        std::int64_t block;
        const char* target;
    };
    const Case cases[] = {
        {"the urgent course", false, false, "pending", Touched::course, -1,
         "TAVOLO 8 · ORDINE 108 · PORTATA URGENTE"},
        {"course 2 under Pronto", false, false, "stopped", Touched::course, 2,
         "TAVOLO 8 · ORDINE 108 · PORTATA 2"},
        {"the pieces keypad", false, false, "pending", Touched::row, 1, "TAVOLO 8 · ORDINE 108 · PIZZA"},
        {"a dish under Pronto", false, false, "stopped", Touched::row, 1, "TAVOLO 8 · ORDINE 108 · PIZZA"},
        {"the production time", true, true, "pending", Touched::pill, 1, "TAVOLO 8 · ORDINE 108 · PIZZA"},
    };
    for (const Case& c : cases) {
        useMonitor(c.startStop, c.timer);
        // Quantity 5 makes the row's touch under "pending" open the pieces keypad, as in the touch
        // test above. The pill case uses a started row.
        OrderRow r =
            row(ProductTypes::Product, "PIZZA", 5, c.touched == Touched::pill ? "started" : "pending");
        r.block = c.block;
        KitchenOrder k = kitchenOrderAt({r}, DateTime::nowUtc(), c.block, "108");
        // The title shows the table in capitals, and it does so without a room, unlike the table
        // line of the header.
        k.order->location->table.emplace().descrizione = "Tavolo 8";
        targets.clear();
        // With empty answers each touch ends once its question has been logged, since only the
        // title matters here.
        auto b = body(k, c.filter, std::nullopt, std::nullopt);
        look(*b, 288, "italian-order-target");
        if (c.touched == Touched::course) {
            QTest::mouseClick(b->findChild<QLabel*>("courseTitle"), Qt::LeftButton);
        } else if (c.touched == Touched::row) {
            auto* tile = b->findChild<km::ItalianProductTile*>();
            QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(tile->width() / 2, 4));
        } else {
            QTest::mouseClick(b->findChild<km::ItalianOrderTileTrailing*>("pill"), Qt::LeftButton);
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return !targets.empty(); }, 2000)) << c.what;
        // Exactly one entry is expected, so a touch that asked twice would fail here. The literal
        // holds a non-ASCII dot and is therefore decoded as UTF-8.
        EXPECT_EQ(targets, std::vector<QString>{QString::fromUtf8(c.target)}) << c.what;
    }
}

// Uses the body with its own hooks, so the click opens the real status dialog and the choice is
// made by clicking an entry.
TEST_F(ItalianOrderTileTest, CourseActionThroughTheStatusDialog) {
    QWidget window;
    window.resize(400, 600);
    window.show();
    OrderRow a = row(ProductTypes::Product, "PIZZA", 2, "pending");
    OrderRow b = row(ProductTypes::Product, "LASAGNA", 1, "pending");
    // The window is the parent and deletes the body, which is why a plain pointer is enough here.
    auto* view =
        new ItalianOrderBody(std::make_shared<const KitchenOrder>(kitchenOrder({a, b})), "pending", &window);
    view->show();
    QTest::mouseClick(view->findChild<QLabel*>("courseTitle"), Qt::LeftButton);
    auto* route = km::DialogRoute::top(QStringLiteral("WorkingStatusAction"));
    ASSERT_NE(route, nullptr);
    // The course is "pending": its own status is taken out of the options.
    QWidget* done = nullptr;
    QStringList shown;
    for (auto* w : route->findChildren<QWidget*>(QStringLiteral("statusEntry"))) {
        shown << w->accessibleName();
        if (w->accessibleName() == QStringLiteral("Concluso")) done = w;
    }
    EXPECT_EQ(shown, QStringList{QStringLiteral("Concluso")});
    auto* target = route->findChild<km::TargetTitle*>();
    ASSERT_NE(target, nullptr);
    // This order has no table, so the title begins with the order.
    EXPECT_EQ(target->text(), QStringLiteral("ORDINE 42 · PORTATA 1"));
    ASSERT_NE(done, nullptr);
    QTest::mouseClick(done, Qt::LeftButton);
    const auto orders = sentOrders();
    ASSERT_EQ(orders.size(), 1u);
    // Both rows are pending and get a pair each: the full count, 2 and then 1, followed by the
    // stop.
    EXPECT_EQ(sent(orders[0]),
              (std::vector<Sent>{
                  {PE, 2, 0}, {"StopWorkingOnRow", {}, {}}, {PE, 1, 0}, {"StopWorkingOnRow", {}, {}}}));
    // Choosing an entry also closes the dialog, so no route is left open.
    EXPECT_EQ(km::DialogRoute::top(), nullptr);
}

// Checks the message shown for each way a submission can fail, and that the dialog closes on its
// button.
TEST_F(ItalianOrderTileTest, AFailedSubmissionShowsTheItalianMessage) {
    QWidget window;
    window.resize(400, 600);
    window.show();
    km::JRPCClient* link = km::AppScope::current().get<km::WorkProcess>().jrpcClient();
    enum class Fault { outage, refused, unreadable };
    // A closed link is a transmission that failed; the server's error, a change it refused; a
    // result that cannot be read, a change it took, which the cook must not make again.
    const std::pair<Fault, QString> cases[] = {
        {Fault::outage, QStringLiteral("Errore nella tramissione dell'ordine. Riprova.")},
        {Fault::refused, QStringLiteral("Il server non ha accettato la modifica.")},
        {Fault::unreadable,
         QStringLiteral(
             "Il server ha risposto in modo non leggibile: la modifica è probabilmente registrata. "
             "Controllare il piatto prima di ripeterla.")},
    };
    for (const auto& [fault, message] : cases) {
        SCOPED_TRACE(message.toStdString());
        if (fault == Fault::outage) {
            server.down();
            // The client has to notice the lost connection before the row is touched, so that the
            // touch meets a link already closed.
            ASSERT_TRUE(QTest::qWaitFor([&] { return !link->peer()->isConnected(); }, 5000));
        } else if (fault == Fault::refused) {
            server.answer("addOrder", km::test::PosAnswer::withError(-32000, "Ordine rifiutato"));
        } else {
            // A list of two numbers is a valid JSON-RPC result, but not one that can be read as
            // the answer to this call.
            server.answer("addOrder", km::test::PosAnswer::withResult(boost::json::array{1, 2}));
        }
        auto view = body(kitchenOrder({row(ProductTypes::Product, "PIZZA")}), "pending");
        // The window becomes the parent, but the unique_ptr still owns the body. The reset below
        // deletes it first, and Qt then takes it off the window's children, so it is not deleted
        // twice.
        view->setParent(&window);
        view->show();
        auto* tile = view->findChild<km::ItalianProductTile*>();
        // A single pending piece is sent at once, without a keypad, so the first dialog to appear
        // is the error.
        QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(tile->width() / 2, 4));
        ASSERT_TRUE(QTest::qWaitFor([] { return km::DialogRoute::top() != nullptr; }, 5000));
        auto* route = km::DialogRoute::top();
        EXPECT_EQ(route->findChild<QLabel*>("dialogText")->text(), message);
        km::CustomTextButton* ok = route->findChild<km::CustomTextButton*>();
        ASSERT_NE(ok, nullptr);
        QTest::mouseClick(ok, Qt::LeftButton);
        // The dialog must be gone before the next case, or that case would find this one on top
        // and read the old message.
        ASSERT_TRUE(QTest::qWaitFor([] { return km::DialogRoute::top() == nullptr; }, 5000));
        view.reset();
        // The two other cases need an answer from the server, so the connection has to be back
        // before they start.
        if (fault == Fault::outage) {
            ASSERT_TRUE(server.up());
            ASSERT_TRUE(QTest::qWaitFor([&] { return link->peer()->isConnected(); }, 5000));
        }
    }
}

}  // namespace
