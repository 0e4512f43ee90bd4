#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <boost/json/fwd.hpp>

#include "foundation/box.h"
#include "foundation/date_time.h"
#include "foundation/decimal.h"
#include "foundation/json_fwd.h"
#include "foundation/shared_box.h"
#include "model/catalogue/item.h"
#include "model/catalogue/product_types.h"
#include "model/catalogue/sell_department.h"
#include "model/catalogue/tip_preset.h"
#include "model/customers/bill_payment.h"
#include "model/orders/composed_item.h"
#include "model/orders/composed_item_reference.h"
#include "model/orders/magnetic_item_context.h"
#include "model/orders/order_location.h"
#include "model/orders/order_row_working_status.h"
#include "model/orders/packed_row_spec.h"
#include "model/orders/split_bill.h"

namespace km {

class Order;
struct OrderTotalContext;

// The weight of a weighed row; row pricing reads the units "Kg", "Hg" and "Gr".
struct OrderRowWeight {
    std::optional<Decimal> weight;  // read from its text as it is: "," makes it unreadable
    std::optional<std::string> scale;

    static OrderRowWeight fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    OrderRowWeight copy() const { return *this; }
    friend bool operator==(const OrderRowWeight&, const OrderRowWeight&) = default;
};

// While one lives, the rows that this thread reads share the record of each item snapshot that is
// identical (json::identical) to one of the last two of its "_id" read before in that while: a
// kitchen gets the same dishes over and over, each row with its own copy of its item as the
// catalogue held it. Shared, such a snapshot is read and kept once; a change through one row gives
// that row its own record (SharedBox). It keeps pointers into the tree being read: only for the
// read of one tree, which outlives it. One made while another lives keeps its own until it ends.
class SharedItemSnapshots {
  public:
    SharedItemSnapshots();
    ~SharedItemSnapshots();
    SharedItemSnapshots(const SharedItemSnapshots&) = delete;
    SharedItemSnapshots& operator=(const SharedItemSnapshots&) = delete;

    // The item of a row: the record of an identical snapshot read before, or its own.
    static SharedBox<Item> read(const boost::json::value& v);

  private:
    static constexpr std::size_t kCompared = 2;
    struct Read {
        const boost::json::value* json;
        SharedBox<Item> item;
    };
    std::unordered_map<std::string_view, std::vector<Read>> _byId;
    SharedItemSnapshots* _outer;
};

// One line of an order: a product, variant, ingredient, message, group, composition member or
// payment, with its quantity, prices, catalogue snapshot, kitchen working status and nested rows.
// A row may carry a location with credentials and personal data: it is never logged. Its large
// parts that most rows lack are boxed, so that the many copies the display keeps stay small.
class OrderRow {
  public:
    std::string id;
    std::int64_t version = 1;
    ProductTypes productType = ProductTypes::Invalid;
    std::int64_t block = 0;  // the course; -1 is the urgent course
    std::int64_t level = 0;  // 0 for a top row
    std::optional<std::vector<std::string>> notes;
    std::optional<std::string> priceListId;
    std::optional<std::string> menuId;
    SharedBox<Item> item;
    Box<BillPayment> payment;
    std::optional<std::string> orderId;
    std::optional<std::vector<std::string>> statTags;
    std::optional<std::vector<OrderRow>> child;
    Box<OrderRowWeight> weight;
    std::int64_t quantity = 0;
    std::optional<std::string> measureUnit;
    std::optional<Decimal> imposedPrice;
    std::optional<Decimal> computedPrice;
    std::optional<Decimal> computedRowTotal;  // every applied correction clears it
    std::optional<Decimal> discountedRowTotal;
    std::optional<Decimal> unitPrice;
    std::optional<Decimal> netUnitPrice;
    std::optional<Decimal> taxValue;
    std::optional<Decimal> taxRounding;
    std::optional<Decimal> taxRate;
    std::optional<Decimal> composedItemPart;
    std::optional<Decimal> discountedComposedItemPart;
    Box<SellDepartment> sellDepartment;
    std::optional<std::int64_t> parentQuantity;
    std::optional<bool> isPrinted;
    std::optional<bool> isProcessed;
    std::optional<bool> isHandledByTrackingLogic;
    bool isOffered = false;
    bool isReadOnly = false;
    DateTime createdAt;
    // The rows that the order cut for a printer merged into this one; never in JSON.
    std::optional<std::vector<PackedRowSpec>> packedRowsSpecs;
    std::optional<std::string> forcedDescription;
    std::optional<std::string> message;
    std::optional<std::vector<std::string>> messagePrinters;
    bool isSplitBill = false;
    Box<SplitBillRowDetail> splitBillRowDetail;
    Box<ComposedItem> composedItem;
    Box<ComposedItemReference> composedItemReference;
    OrderRowWorkingStatus kmWorkingStatus;
    // The location of the row's order, set for display and shared by the rows of one order;
    // written, never read.
    SharedBox<OrderLocation> parentLocation;
    std::optional<std::string> menuRowTag;
    Box<MagneticItemContext> magneticItemContext;
    std::optional<std::int64_t> prodTime;
    std::optional<TipPercentageBase> tipPercentageBase;
    std::optional<std::string> doseId;
    std::optional<Decimal> dosePercent;
    // Running sums of the row's last pricing: what its discounts applied before and after the
    // other children gave. In memory only: never in JSON, and a copy starts at zero.
    Decimal discountsBeforeTotal{};
    Decimal discountsAfterTotal{};

    // An empty row without id.
    OrderRow() = default;
    // The same with a working status that has no stamp yet: the reader's starting point.
    explicit OrderRow(OrderRowWorkingStatus::Unstamped)
        : kmWorkingStatus(OrderRowWorkingStatus::Unstamped{}) {}
    // A new row: a new UUID, created now (UTC), with a new working status.
    static OrderRow create(std::int64_t block, std::int64_t level, std::int64_t quantity);

    // "block", "level" and "quantity" are required JSON integers; without "id" the row is new,
    // without a readable "createdAt" it is created now (UTC). "parentLocation" is not read.
    static OrderRow fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    // A deep copy with the same id and creation time; nested records through their own copies.
    OrderRow copy() const;

    // Calls fn with the row, then with each direct child in order. Throws std::logic_error when
    // fn changes the number of children.
    void apply(const std::function<void(OrderRow&)>& fn);

    // The printer names the row goes to, in first-seen order: its children's, its item's and,
    // for a message row, its message printers.
    std::vector<std::string> usedPrinters() const;
    // The dose of the item's properties whose id is the row's dose id; none when nothing matches.
    const Dose* selectedDose() const;
    bool isComposedItem() const { return item && composedItem; }
    // A member row inside a composed item.
    bool isComposedItemRow() const { return item && !composedItem && composedItemReference; }
    // Linked to a magnetic item's row, or a member row of a composed item.
    bool isRowRelatedToOther() const;
    bool isTip() const { return item && item->isTip(); }
    // Sets the order id on the row and on its direct children; deeper rows keep theirs.
    void bindOrderId(const std::string& orderId);

    // Prices the row from its item's price entry (or `externalBasePrice`), its children and, for a
    // composed item, its member rows in `order`; writes the prices into the rows and the running
    // total, net amount and VAT into `ctx`. Gives the computed price when ctx.returnComputedPrice
    // is set, else ctx.currentTotal after this row. Throws PricingError for a row kind that has
    // no price, and passes on the failures of VAT, bill payments and composed-item pricing.
    Decimal getPrice(OrderTotalContext& ctx, Order& order,
                     const std::optional<Decimal>& externalBasePrice = std::nullopt);
    // getPrice plus the totals of the discounts under the row.
    Decimal getDiscountedPrice(OrderTotalContext& ctx, Order& order);
    // The priced quantity of a weighed row (its weight in the item's unit, times the quantity) or
    // of a payment row (its quantity); none otherwise.
    std::optional<Decimal> entity() const;
    // The grams of one unit: "Kg" 1000, "Hg" 100, "Gr" 1; none for anything else.
    static std::optional<std::int64_t> mapScaleToGram(const std::optional<std::string>& scale);
    // Unit and computed price to zero; the row total stays.
    void zeroPrices();

    // Whether the two rows are equal enough to be merged into one. Rows that differ in their
    // notes, dose or kitchen working status (status and pieces done) never are.
    bool compareTo(const OrderRow& other, bool checkQuantity, bool ignoreComposedItem = false) const;
    // Whether the two rows' children match one to one, in the order of sortedVariants.
    bool compareChild(const OrderRow& other) const;
    // A copy of the children ordered by their items' ids; a child without item counts as the
    // id "invalid". Rows with equal keys keep their order. Empty without children.
    std::vector<OrderRow> sortedVariants() const;

    // A three-way comparison: negative, zero or positive.
    using Compare = std::function<int(const OrderRow&, const OrderRow&)>;
    // Compares rows by a key of their items (0 for a row without item or a null key).
    static Compare compareBy(std::function<std::optional<std::int64_t>(const Item&)> key);

  private:
    Decimal priceChildren(const OrderTotalContext& ctx, Order& order, Decimal p, bool levelLock);
};

// Where a deep search found a row: the list that holds it and its index there.
struct OrderRowWithIndex {
    std::vector<OrderRow>* rows = nullptr;
    std::size_t index = 0;

    OrderRow& row() const { return (*rows)[index]; }
};

// Searches the rows depth first, each row before its children, for the row with the id.
std::optional<OrderRowWithIndex> deepSearchRowById(std::vector<OrderRow>& rows, const std::string& id);
// Sorts the rows in place by a three-way comparison; rows that compare equal keep their order.
void stableSort(std::vector<OrderRow>& rows, const OrderRow::Compare& compare);

}  // namespace km
