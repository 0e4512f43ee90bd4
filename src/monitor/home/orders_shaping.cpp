#include "orders_shaping.h"

#include <algorithm>
#include <optional>
#include <set>

#include "foundation/uuid.h"
#include "model/catalogue/menu_texts.h"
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

// The earliest (italian) or latest (chinese) time among the stored kitchen orders.
std::optional<DateTime> referenceTime(const KitchenOrderMap& map, bool earliest) {
    std::optional<DateTime> reference;
    for (const auto& [id, k] : map)
        if (!reference || (earliest ? k.createdAt < *reference : k.createdAt > *reference))
            reference = k.createdAt;
    return reference;
}

}  // namespace

DateTime _checkIfNeedsNewCreatedAt(const DateTime& reference, const KitchenOrder& kitchenOrder,
                                   KitchenWorkFlow mode) {
    if (!hasUrgentItemRow(kitchenOrder)) return kitchenOrder.createdAt;
    return reference.addMicroseconds(mode == KitchenWorkFlow::italian ? -kOneMinuteUs : kOneMinuteUs);
}

std::vector<KitchenOrder> _divideInBlocks(const KitchenOrderMap& map) {
    std::vector<KitchenOrder> shown;
    const std::optional<DateTime> reference = referenceTime(map, true);
    const std::set<std::string> printers = KitchenOrder::monitorPrinterNames();
    for (const auto& [id, stored] : map) {
        if (!stored.order) continue;
        // The course numbers that the rows name, each once and in rising order.
        std::set<std::int64_t> numbers;
        for (const OrderRow& row : stored.order->child)
            if (row.block >= kUrgentBlock) numbers.insert(row.block);
        if (numbers.empty()) continue;
        KitchenOrder k = stored;
        k.createdAt = _checkIfNeedsNewCreatedAt(*reference, stored, KitchenWorkFlow::italian);
        k.blocks.clear();
        for (const std::int64_t number : numbers) {
            KitchenBlock block;
            block.block = number;
            for (const OrderRow& row : stored.order->child)
                if (row.block == number) block.rows.push_back(row);
            std::vector<OrderRow> own;
            for (const OrderRow* row : block.rowListForPrinter(printers)) own.push_back(*row);
            block.status = ItalianMode::getOrderRowListStatus(own);
            k.blocks.push_back(std::move(block));
        }
        shown.push_back(std::move(k));
    }
    return shown;
}

std::vector<KitchenOrderGroup> _makeAsOrderRowList(const KitchenOrderMap& map) {
    std::vector<KitchenOrderGroup> groups;
    const std::optional<DateTime> reference = referenceTime(map, false);
    for (const auto& [id, k] : map) {
        if (!k.order) continue;
        const DateTime shownAt = _checkIfNeedsNewCreatedAt(*reference, k, KitchenWorkFlow::chinese);
        // One copy of the location, shared by the order's rows.
        const SharedBox<OrderLocation> location = k.order->location;
        for (const OrderRow& stored : k.order->items()) {
            // The row goes as received, with its order's location for the corrections; the time it is
            // shown and sorted under is the group's.
            OrderRow row = stored;
            row.parentLocation = location;
            KitchenOrderGroup group;
            group.revision = k.revision;
            group.id = uuidV4();
            group.description = Functions::getMenuDescription(row.item ? &*row.item : nullptr);
            group.variants = Functions::getVariantDescriptionList(row);
            group.quantity = row.quantity;
            group.finishedQuantity = row.kmWorkingStatus.finishedQuantity;
            group.createdAt = shownAt;
            group.isNew = row.kmWorkingStatus.isNew;
            group.rows.push_back(std::move(row));
            groups.push_back(std::move(group));
        }
    }
    return groups;
}

}  // namespace km
