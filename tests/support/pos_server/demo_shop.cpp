/*
 * Builds a small restaurant in memory and plugs it into a LoopbackPosServer, by filling the
 * server's configuration, operators, rooms and tables and by scripting its answers for
 * registration, kitchen orders and corrections. The kitchen orders live in one list: the
 * getKitchenOrders script reads it, a cook's corrections change it in place, and new orders are
 * added to it before they are pushed. Timers drive the rest, one for periodic new orders and
 * single shots that call a later course some time after the earlier ones are done. The scripts
 * capture the shop, so it must be alive whenever the server handles a request for them.
 */
#include "demo_shop.h"

#include <algorithm>
#include <array>

#include <boost/json.hpp>

#include "foundation/date_time.h"
#include "foundation/json_error.h"
#include "foundation/uuid.h"
#include "model/orders/order_information.h"
#include "model/orders/order_location.h"
#include "model/orders/order_row_correction.h"
#include "model/orders/order_row_working_status.h"
#include "model/printing/printer.h"
#include "model/shop/operator.h"
#include "model/shop/room.h"
#include "model/shop/table.h"

namespace km::test {

namespace {

// Shared by the room, its tables and the location of each kitchen order, so that an order's ids
// match those served as rooms and tables.
constexpr const char* kRoomId = "demo-room-sala";
constexpr int kTables = 8;

struct Dish {
    const char* description;
    const char* printer;
    // The course: nextCourse picks the lowest one still to do, so 1 comes before 2.
    std::int64_t block;
    std::int64_t quantity;
    std::int64_t minutes;  // the production time, the target of a started row's stopwatch
    const char* variant;   // none: nullptr
};

// Three dishes an order, in turn: some orders span several courses, and some rows are of several
// pieces, whose partial completion a monitor without start/stop asks on its keypad.
constexpr std::array<Dish, 10> kDishes{{
    {"Spaghetti alle vongole", DemoShop::kKitchen, 1, 2, 12, nullptr},
    {"Risotto ai funghi porcini", DemoShop::kKitchen, 1, 1, 18, "senza prezzemolo"},
    {"Lasagne al forno", DemoShop::kKitchen, 1, 3, 10, nullptr},
    {"Margherita", DemoShop::kPizzeria, 1, 4, 6, "mozzarella di bufala"},
    {"Diavola", DemoShop::kPizzeria, 1, 1, 6, nullptr},
    {"Tagliata di manzo", DemoShop::kKitchen, 2, 2, 15, "cottura al sangue"},
    {"Frittura di calamari", DemoShop::kKitchen, 2, 1, 8, nullptr},
    {"Capricciosa", DemoShop::kPizzeria, 1, 3, 6, "senza olive"},
    {"Branzino al forno", DemoShop::kKitchen, 2, 1, 20, nullptr},
    {"Tiramisù", DemoShop::kKitchen, 3, 4, 2, nullptr},
}};

// The text is filed under both the Legacy and the Order context, so that a lookup in either one
// finds it. The id is new at each call, so two rows of the same dish hold different items.
Item demoItem(const std::string& description, std::optional<std::string> printer, ProductTypes kind) {
    Item item = Item::create();
    item.id = uuidV4();
    item.tipo = kind;
    if (printer) item.stampante = std::vector<std::string>{*printer};
    const ItemDescription text{.main = true, .contenuto = description, .lingua = "IT"};
    for (ItemDescriptionContext context : {ItemDescriptionContext::Legacy, ItemDescriptionContext::Order})
        item.descriptions[context].set("IT", text);
    return item;
}

// A variant becomes a nested row of quantity 1 in the dish's course and on the dish's printer,
// whatever the dish's quantity: two "Tagliata di manzo" still carry one "cottura al sangue" row.
OrderRow demoRow(const Dish& dish) {
    OrderRow row = OrderRow::create(dish.block, 0, dish.quantity);
    row.productType = ProductTypes::Product;
    Item item = demoItem(dish.description, std::string(dish.printer), ProductTypes::Product);
    item.prodTime = dish.minutes;
    row.item = std::move(item);
    if (dish.variant) {
        OrderRow variant = OrderRow::create(dish.block, 1, 1);
        variant.productType = ProductTypes::Variant;
        variant.item = demoItem(dish.variant, std::string(dish.printer), ProductTypes::Variant);
        row.child = std::vector<OrderRow>{std::move(variant)};
    }
    return row;
}

// Applies every correction filed under the row's id to the row and to its nested rows.
void applyCorrections(OrderRow& row, const Order& corrected) {
    // Corrections are looked up by row id, so the caller can pass the whole received order for any
    // row: a row without an entry is left as it was.
    if (const OrderRowCorrections* list = corrected.corrections.get(row.id)) {
        for (const auto& correction : *list) {
            // The change is applied from a copy, which leaves the received correction as it came;
            // _addOrder stores the received corrections on the kitchen order afterwards. Several
            // corrections of one row build on each other in list order, and one that yields
            // nothing leaves the row unchanged.
            OrderRowCorrection change = *correction;
            if (std::optional<OrderRow> changed = change.apply(row)) row = std::move(*changed);
        }
    }
    // Read after the row's own corrections, so the children visited are those of the row as
    // corrected.
    if (row.child)
        for (OrderRow& child : *row.child) applyCorrections(child, corrected);
}

}  // namespace

Terminal DemoShop::monitorTerminal(const std::string& serial, KitchenWorkFlow workFlow) {
    return monitorTerminal(serial, DemoTerminalSettings{.workFlow = workFlow});
}

Terminal DemoShop::monitorTerminal(const std::string& serial, const DemoTerminalSettings& settings) {
    Terminal terminal;
    terminal.sn = serial;
    terminal.type = TerminalType::KitchenMonitor;
    terminal.description =
        settings.workFlow == KitchenWorkFlow::chinese ? "Monitor cucina (cinese)" : "Monitor cucina";
    terminal.deliveredEnabled = settings.delivery;
    KitchenMonitorConfigSection section;
    // One terminal covers both printers through a comma-separated name, "Cucina,Pizzeria". The
    // std::string is needed because two C strings cannot be joined with +.
    section.virtualPrinterName = std::string(kKitchen) + "," + kPizzeria;
    section.workFlow = settings.workFlow;
    section.startStopEnabled = settings.startStop;
    section.startStopTimerEnabled = settings.productionTime;
    terminal.kitchenMonitor = section;
    return terminal;
}

// Takes the lowest course among the top-level rows neither stopped nor delivered, once
// orderFinished holds for both printers. With course 1 stopped and rows of courses 3 and 2
// waiting, the result is 2; with no row left to do it is empty.
std::optional<std::int64_t> DemoShop::nextCourse(const KitchenOrder& kitchen) {
    if (!kitchen.order || !kitchen.orderFinished({kKitchen, kPizzeria})) return std::nullopt;
    std::optional<std::int64_t> next;
    for (const OrderRow& row : kitchen.order->child) {
        const std::string& status = row.kmWorkingStatus.workingStatus();
        if (status == OrderRowWorkingStatus::kStopped || status == OrderRowWorkingStatus::kDelivered)
            continue;
        if (!next || row.block < *next) next = row.block;
    }
    return next;
}

// The production time follows start/stop because it is changed by touching the stopwatch of a
// started row, which a terminal without start/stop does not show.
DemoTerminalSettings DemoShop::demoTerminal(KitchenWorkFlow workFlow, bool startStop) {
    return {.workFlow = workFlow, .startStop = startStop, .productionTime = startStop, .delivery = true};
}

DemoShop::DemoShop(LoopbackPosServer& server, DemoTerminalSettings registeredSettings, QObject* parent)
    : QObject(parent), registered(registeredSettings), _server(server) {
    // The terminals must be set before _configuration() runs, as it writes them into the JSON that
    // the server hands out.
    _terminals = {monitorTerminal(kItalianSerial, KitchenWorkFlow::italian),
                  monitorTerminal(kChineseSerial, KitchenWorkFlow::chinese)};
    _server.configuration = _configuration();

    boost::json::array operators;
    const std::string right = std::string("all/all@") + kShopCode;
    for (const auto& [first, last] :
         {std::pair{"mario", "rossi"}, std::pair{"anna", "bianchi"}, std::pair{"luca", "verdi"}}) {
        Operator op = Operator::create({.firstName = first, .lastName = last});
        op.userRights = std::vector<std::string>{right};
        operators.push_back(op.toJson());
    }
    _server.operators = std::move(operators);

    Room room;
    room.id = kRoomId;
    room.description = "Principale";
    boost::json::array tables;
    for (int i = 1; i <= kTables; ++i) {
        Table table = Table::create();
        // _kitchenOrder works out the same "demo-table-N" ids by itself, so the two places must
        // change together.
        table.id = "demo-table-" + std::to_string(i);
        table.businessRoomId = kRoomId;
        table.descrizione = "Tavolo " + std::to_string(i);
        room.tables.push_back(*table.id);
        tables.push_back(table.toJson());
    }
    // Serialized after the loop, because the loop adds the table ids to the room.
    _server.rooms = boost::json::array{room.toJson()};
    _server.tables = std::move(tables);

    // Oldest first, for tables 1 to 5, with the order of 11 minutes ago urgent. These are stored
    // without a push, so a monitor gets them by asking getKitchenOrders. They use 15 dishes, so
    // the first order pushed later starts at index 15 % 10 = 5, "Tagliata di manzo".
    for (const auto& [minutes, urgent] : {std::pair{24, false}, std::pair{17, false}, std::pair{11, true},
                                          std::pair{6, false}, std::pair{2, false}})
        _kitchenOrders.push_back(_kitchenOrder(++_nextTable, minutes, urgent));

    _server.script("registerTerminalWithCloning", [this](const boost::json::value& params) {
        const boost::json::value* sn = params.is_object() ? params.get_object().if_contains("sn") : nullptr;
        // A request with no serial, or with one that is not a string, is registered as "DEMO"
        // rather than refused.
        const std::string serial = sn && sn->is_string() ? std::string(sn->get_string()) : "DEMO";
        Terminal terminal = monitorTerminal(serial, registered);
        // Known from now on: the next start finds it in the configuration.
        _terminals.push_back(terminal);
        // The server holds a finished JSON value, not a view of _terminals, so it has to be
        // rebuilt after each change.
        _server.configuration = _configuration();
        return PosAnswer::withResult(terminal.toJson());
    });
    _server.script("getKitchenOrders", [this](const boost::json::value& params) {
        const boost::json::value* printer =
            params.is_object() ? params.get_object().if_contains("printer") : nullptr;
        return PosAnswer::withResult(
            _kitchenOrdersFor(printer && printer->is_string() ? std::string(printer->get_string()) : ""));
    });
    _server.script("addOrder", [this](const boost::json::value& params) { return _addOrder(params); });
    // The timer stays idle until pushEvery starts it.
    connect(&_pushTimer, &QTimer::timeout, this, &DemoShop::pushNewOrder);
}

boost::json::value DemoShop::_configuration() const {
    boost::json::array terminals;
    for (const Terminal& t : _terminals) terminals.push_back(t.toJson());
    // The printers the kitchen monitors stand in for: the server routes their rows to the monitors.
    boost::json::array printers;
    // These names must equal the printers of the dishes and those listed in the terminals'
    // virtualPrinterName, since orders and monitors are matched by name.
    for (const char* name : {kKitchen, kPizzeria})
        printers.push_back(
            Printer({.name = name, .description = std::string("Monitor ") + name, .type = "Generic ESC/POS"})
                .toJson());
    return boost::json::object{{"shop", boost::json::object{}},
                               {"shopCode", kShopCode},
                               {"printers", std::move(printers)},
                               {"terminals", std::move(terminals)},
                               {"enableLogging", _keepsLog}};
}

// Nothing is pushed here: a monitor sees the new value when it next asks for the configuration.
void DemoShop::keepLog(bool on) {
    _keepsLog = on;
    _server.configuration = _configuration();
}

// Builds the order without storing or pushing it, which is left to the caller. Each call moves the
// dish counter on by three, so the content depends on how many orders were built before.
KitchenOrder DemoShop::_kitchenOrder(int table, std::int64_t minutesAgo, bool urgent) {
    Room room;
    room.id = kRoomId;
    room.description = "Principale";
    Table place = Table::create();
    // Table numbers wrap after the eighth: order 8 sits at table 8 and order 9 at table 1 again.
    // The order counter below does not wrap, so order 9 is number 109.
    place.id = "demo-table-" + std::to_string((table - 1) % kTables + 1);
    place.businessRoomId = kRoomId;
    place.descrizione = "Tavolo " + std::to_string((table - 1) % kTables + 1);
    OrderLocation location;
    location.room = room;
    location.table = place;
    location.operator_ = Operator::create({.firstName = "mario", .lastName = "rossi"});

    Order order = Order::create(location);
    order.customercode = kShopCode;
    order.orderCounter = std::to_string(100 + table);
    // Minutes become microseconds, negative to go back in time: 2 minutes ago is -120,000,000. The
    // order, its rows and the kitchen order all share this one instant.
    const DateTime created = DateTime::nowUtc().addMicroseconds(-60'000'000 * minutesAgo);
    order.createdAt = created;
    std::vector<OrderRow> rows;
    for (int i = 0; i < 3; ++i) {
        const Dish& dish = kDishes[static_cast<std::size_t>(_dish++) % kDishes.size()];
        OrderRow row = demoRow(dish);
        row.createdAt = created;
        // Course -1 sorts before the dishes' own courses, which start at 1, so nextCourse would
        // pick this row first.
        if (urgent && i == 0) row.block = -1;
        rows.push_back(std::move(row));
    }
    order.addAllRows(std::move(rows));

    KitchenOrder kitchen = KitchenOrder::create();
    kitchen.createdAt = created;
    kitchen.location = location;
    kitchen.order = std::move(order);
    // The id is read through kitchen.order because the local order has just been moved from.
    kitchen.relatedOrderIds = {kitchen.order->id};
    kitchen.relatedPrinters = kitchen.order->usedPrinters();
    return kitchen;
}

// The printers are worked out from the rows at each request, so corrections already applied count.
// An order with dishes for both printers is listed for either one.
boost::json::value DemoShop::_kitchenOrdersFor(const std::string& printer) const {
    boost::json::array list;
    for (const KitchenOrder& k : _kitchenOrders) {
        const std::vector<std::string> printers =
            k.order ? k.order->usedPrinters() : std::vector<std::string>{};
        if (std::find(printers.begin(), printers.end(), printer) != printers.end())
            list.push_back(k.toJson());
    }
    return list;
}

// Works in three passes: collect the orders named by the corrections, check that the shop holds
// them all, then apply. Nothing is changed before the check has passed, so a refusal leaves no
// order half corrected.
PosAnswer DemoShop::_addOrder(const boost::json::value& params) {
    const boost::json::value* sent = params.is_object() ? params.get_object().if_contains("order") : nullptr;
    // -32602 is the JSON-RPC code for invalid parameters; it also answers an order that cannot be
    // read.
    if (!sent) return PosAnswer::withError(-32602, "Ordine mancante.");
    Order corrected;
    try {
        corrected = Order::fromJson(*sent);
    } catch (const JsonError& e) {
        return PosAnswer::withError(-32602, std::string("Ordine non leggibile: ") + e.what());
    }
    // A cook's order carries only corrections: each names, through its row, the order it changes.
    std::vector<std::string> targets;
    for (const auto& [rowId, corrections] : corrected.corrections)
        for (const auto& correction : corrections)
            if (correction && correction->originalRow.orderId &&
                std::find(targets.begin(), targets.end(), *correction->originalRow.orderId) == targets.end())
                targets.push_back(*correction->originalRow.orderId);
    // A correction of an order the shop does not hold (one of another run of the server) is
    // refused whole, as the server refuses an order it cannot find, and nothing is applied.
    for (const std::string& target : targets)
        if (std::none_of(_kitchenOrders.begin(), _kitchenOrders.end(),
                         [&](const KitchenOrder& k) { return k.order && k.order->id == target; }))
            return PosAnswer::withError(kUnknownOrderCode, "Ordine non trovato.");
    for (const std::string& target : targets) {
        for (KitchenOrder& kitchen : _kitchenOrders) {
            if (!kitchen.order || kitchen.order->id != target) continue;
            for (OrderRow& row : kitchen.order->child) applyCorrections(row, corrected);
            // The pushed order carries the corrections it received, from which the monitors take
            // the changed rows.
            kitchen.order->corrections = corrected.corrections;
            // Sent while the request is still being handled, so the corrected order goes out
            // before the reply to addOrder.
            _push(kitchen);
            emit orderCorrected(target);
            // The insert stands last, so an order is marked just when a call is really scheduled.
            // With a delay of 3000 ms, a second correction one second after the first adds no
            // second call: the course is called 3 s after the first.
            if (_nextCourseDelayMs > 0 && nextCourse(kitchen) && _courseCalls.insert(target).second)
                QTimer::singleShot(_nextCourseDelayMs, this, [this, target] {
                    // Unmarked before the call, so that a correction arriving later can schedule
                    // the following course.
                    _courseCalls.erase(target);
                    _callNextCourse(target);
                });
        }
    }
    return PosAnswer::withResult(OrderInformation{}.toJson());
}

void DemoShop::pushNewOrder() {
    // Tests the number the new order is about to take. After the five orders of the constructor,
    // the next ones are 6, 7 and 8, so the third is urgent, then one in four.
    pushOrder(0, (_nextTable + 1) % 4 == 0);
}

void DemoShop::pushOrder(std::int64_t minutesAgo, bool urgent) {
    // Stored before the push, so that a correction sent in answer finds the order in the list.
    _kitchenOrders.push_back(_kitchenOrder(++_nextTable, minutesAgo, urgent));
    _push(_kitchenOrders.back());
}

// The first order comes after a full interval, not at once. Calling this while the timer runs
// restarts it with the new interval.
void DemoShop::pushEvery(int intervalMs) {
    if (intervalMs <= 0) {
        _pushTimer.stop();
        return;
    }
    _pushTimer.start(intervalMs);
}

// Read when a correction is applied, so calls already scheduled keep the delay they started with.
void DemoShop::callNextCourseAfter(int delayMs) {
    _nextCourseDelayMs = delayMs;
}

void DemoShop::_callNextCourse(const std::string& orderId) {
    for (KitchenOrder& kitchen : _kitchenOrders) {
        if (!kitchen.order || kitchen.order->id != orderId) continue;
        // A cook may have taken a row back meanwhile.
        const std::optional<std::int64_t> course = nextCourse(kitchen);
        // The course is worked out again when the timer fires instead of being kept from the time
        // of scheduling, and no call is made if none is due any more.
        if (!course) return;
        // Recorded on the stored order too, so that later answers to getKitchenOrders are built
        // from the same state as the update pushed below.
        kitchen.kitchenWorkingBlock = course;
        // The order keeps its time, and so its place among the others.
        KitchenOrder update = KitchenOrder::create();
        update.type = "orderStatusUpdate";
        update.createdAt = kitchen.createdAt;
        update.kitchenWorkingBlock = course;
        // No order is put in the update, so this id is what ties it to the order the monitor
        // already shows.
        update.relatedOrderIds = {orderId};
        update.relatedPrinters = kitchen.relatedPrinters;
        _push(update);
        emit courseCalled(orderId, *course);
        return;
    }
}

// Goes out as a "notify" request to the connected monitors; while the server is frozen it waits in
// the server's queue.
void DemoShop::_push(const KitchenOrder& order) {
    _server.sendNotify(LoopbackPosServer::envelope("kitchenOrderReceived", order.toJson()));
}

}  // namespace km::test
