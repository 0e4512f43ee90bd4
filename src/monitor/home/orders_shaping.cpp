#include "orders_shaping.h"

#include <algorithm>
#include <optional>
#include <set>

#include "foundation/uuid.h"
#include "model/catalogue/menu_texts.h"
#include "model/config/configuration.h"
#include "model/shop/terminal.h"
#include "monitor/italian/italian_mode.h"

namespace km {

namespace {

constexpr std::int64_t kOneMinuteUs = 60'000'000;
constexpr std::int64_t kUrgentBlock = -1;

bool hasUrgentItemRow(const KitchenOrder& k) {
    if (!k.order) return false;
    for (const OrderRow& row : k.order->items())
        if (row.block == kUrgentBlock) return true;
    return false;
}

DateTime shownTime(const DateTime& reference, bool urgent, const KitchenOrder& k) {
    if (!urgent) return k.createdAt;
    return reference.addMicroseconds(-kOneMinuteUs);
}

// The earliest time among the stored kitchen orders.
std::optional<DateTime> referenceTime(const KitchenOrderMap& map) {
    std::optional<DateTime> reference;
    for (const auto& [id, k] : map)
        if (!reference || k.createdAt < *reference) reference = k.createdAt;
    return reference;
}

// The italian form of one kitchen order: a copy with the courses, sorted under the time given when
// it is not the order's own; none for an order without courses.
std::optional<KitchenOrder> italianShape(const KitchenOrder& stored, const DateTime& shownAt,
                                         const std::set<std::string>& printers) {
    if (!stored.order) return std::nullopt;
    // The course numbers that the rows name, each once and in rising order.
    std::set<std::int64_t> numbers;
    for (const OrderRow& row : stored.order->child)
        if (row.block >= kUrgentBlock) numbers.insert(row.block);
    if (numbers.empty()) return std::nullopt;
    KitchenOrder k = stored;
    k.sortedAt.reset();
    if (shownAt != stored.createdAt) k.sortedAt = shownAt;
    k.blocks.clear();
    for (const std::int64_t number : numbers) {
        KitchenBlock block;
        block.block = number;
        for (const OrderRow& row : stored.order->child)
            if (row.block == number) block.rows.push_back(row);
        block.status = ItalianMode::getOrderRowListStatus(block.rowListForPrinter(printers));
        k.blocks.push_back(std::move(block));
    }
    return k;
}

// The chinese form of one kitchen order: a dish group for each item row.
std::vector<KitchenOrderGroup> chineseShape(const KitchenOrder& k, const DateTime& shownAt) {
    std::vector<KitchenOrderGroup> groups;
    if (!k.order) return groups;
    // One copy of the location, shared by the order's rows.
    const SharedBox<OrderLocation> location = k.order->location;
    for (const OrderRow& stored : k.order->items()) {
        KitchenOrderGroup group;
        group.revision = k.revision;
        group.id = uuidV4();
        group.description = Functions::getMenuDescription(stored.item ? stored.item.get() : nullptr);
        group.variants = Functions::getVariantDescriptionList(stored);
        group.quantity = stored.quantity;
        group.finishedQuantity = stored.kmWorkingStatus.finishedQuantity;
        // Shown at its kitchen order's own time; an urgent order's dishes are sorted under the
        // time that places them with the oldest ones.
        group.createdAt = k.createdAt;
        if (shownAt != k.createdAt) group.sortedAt = shownAt;
        group.isNew = stored.kmWorkingStatus.isNew;
        // The row goes as received, with its order's location for the corrections; the time it is
        // shown under is the group's.
        group.rows.push_back(stored);
        group.rows.back().parentLocation = location;
        groups.push_back(std::move(group));
    }
    return groups;
}

}  // namespace

DateTime _checkIfNeedsNewCreatedAt(const DateTime& reference, const KitchenOrder& kitchenOrder,
                                   KitchenWorkFlow) {
    return shownTime(reference, hasUrgentItemRow(kitchenOrder), kitchenOrder);
}

std::vector<KitchenOrder> _divideInBlocks(const KitchenOrderMap& map) {
    std::vector<KitchenOrder> shown;
    const std::optional<DateTime> reference = referenceTime(map);
    const std::set<std::string> printers = KitchenOrder::monitorPrinterNames();
    for (const auto& [id, stored] : map) {
        const DateTime shownAt = _checkIfNeedsNewCreatedAt(*reference, stored, KitchenWorkFlow::italian);
        if (std::optional<KitchenOrder> k = italianShape(stored, shownAt, printers))
            shown.push_back(std::move(*k));
    }
    return shown;
}

std::vector<KitchenOrderGroup> _makeAsOrderRowList(const KitchenOrderMap& map) {
    std::vector<KitchenOrderGroup> groups;
    const std::optional<DateTime> reference = referenceTime(map);
    for (const auto& [id, k] : map)
        for (KitchenOrderGroup& g :
             chineseShape(k, _checkIfNeedsNewCreatedAt(*reference, k, KitchenWorkFlow::chinese)))
            groups.push_back(std::move(g));
    return groups;
}

namespace {

// The shapes of the map's orders, given to `take` in the map's order: those kept from the last
// call where the order's revision and display time are the same, the others made anew. Orders no
// longer in the map are forgotten.
template <class Cache, class Make, class Take>
void shapesOf(const KitchenOrderMap& map, Cache& cache, std::uint64_t pass, Make make, Take take) {
    const std::optional<DateTime> reference = referenceTime(map);
    cache.reserve(map.size());
    for (const auto& [id, stored] : map) {
        const auto [at, added] = cache.try_emplace(id);
        auto& entry = at->second;
        const bool same = !added && entry.revision == stored.revision;
        if (!same) {
            entry.revision = stored.revision;
            entry.urgent = hasUrgentItemRow(stored);
        }
        const DateTime shownAt = shownTime(*reference, entry.urgent, stored);
        if (!same || shownAt != entry.shownAt) {
            entry.shownAt = shownAt;
            entry.shape = make(stored, shownAt);
        }
        entry.pass = pass;
        take(entry.shape);
    }
    std::erase_if(cache, [pass](const auto& entry) { return entry.second.pass != pass; });
}

}  // namespace

void OrdersShaping::_followTerminal() {
    const auto terminal = Terminal::me();
    Setting setting{KitchenOrder::monitorPrinterNames(),
                    terminal->kitchenMonitor && terminal->kitchenMonitor->startStopEnabled,
                    Configuration::instance().defaultLanguage};
    if (setting == _setting) return;
    _setting = std::move(setting);
    _italian.clear();
    _chinese.clear();
}

std::vector<std::shared_ptr<const KitchenOrder>> OrdersShaping::italian(const KitchenOrderMap& map) {
    _followTerminal();
    std::vector<ItalianShape> shown;
    shown.reserve(map.size());
    shapesOf(
        map, _italian, ++_pass,
        [this](const KitchenOrder& k, const DateTime& at) -> ItalianShape {
            std::optional<KitchenOrder> shape = italianShape(k, at, _setting.printers);
            return shape ? std::make_shared<const KitchenOrder>(std::move(*shape)) : nullptr;
        },
        [&shown](const ItalianShape& shape) {
            if (shape) shown.push_back(shape);
        });
    return shown;
}

std::vector<std::shared_ptr<const KitchenOrderGroup>> OrdersShaping::chinese(const KitchenOrderMap& map) {
    _followTerminal();
    std::vector<std::shared_ptr<const KitchenOrderGroup>> shown;
    // About as many groups as last time: the list is not grown step by step.
    shown.reserve(_chineseGroups + _chineseGroups / 8 + 16);
    shapesOf(
        map, _chinese, ++_pass,
        [](const KitchenOrder& k, const DateTime& at) {
            ChineseShape shape;
            for (KitchenOrderGroup& g : chineseShape(k, at))
                shape.push_back(std::make_shared<const KitchenOrderGroup>(std::move(g)));
            return shape;
        },
        [&shown](const ChineseShape& shape) { shown.insert(shown.end(), shape.begin(), shape.end()); });
    _chineseGroups = shown.size();
    return shown;
}

}  // namespace km
