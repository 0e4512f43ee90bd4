/*
 * Converts the server's reply to a submitted order from JSON and back, with one table of fields
 * behind both directions. Reading takes two steps: the table first, then "information" by hand, so
 * a failure in another key is reported before one in "information". The table orders go their own
 * way: the object's id is classified by OrderLocation, which picks one of three record kinds, and
 * a set that cannot be read becomes none instead of failing the reply.
 */
#include "order_information.h"

#include <exception>

#include "foundation/json_fields.h"
#include "model/table_record.h"

namespace km {

namespace {

using I = OrderInformation;

const json::Fields<I>& orderInformationFields() {
    static const json::Fields<I> f{
        json::custom<I>(
            "tableOrders",
            [](I& r, const json::value& v) {
                // This check has to stay outside tableOrdersFromJson, which turns its own failures
                // into none: a "tableOrders" of 5 would otherwise pass as a reply without table
                // orders.
                json::asObject(v);  // anything but an object fails the reply
                r.tableOrders = I::tableOrdersFromJson(&v);
            },
            [](const I& r) {
                if (!r.tableOrders) return json::value(nullptr);
                // The visitor receives the set as the kind it holds, so that kind's own toJson is
                // called.
                return std::visit([](const auto& set) { return set.toJson(); }, *r.tableOrders);
            }),
        json::field("lastBillLocation", &I::lastBillLocation, json::Record<OrderLocation>{}),
        json::field("subOrderTag", &I::subOrderTag, json::Text{}),
        json::field("sendResult", &I::sendResult,
                    json::Record<FatturaElettronicaServiceProviderOperationResult>{}),
        json::field("error", &I::error, json::Text{}),
        json::field("isFatal", &I::isFatal, json::Bool{}),
        json::field("requireDailyClosureFirst", &I::requireDailyClosureFirst, json::Bool{}),
        // Read last, by hand, once the other keys have read.
        json::field("information", &I::information, json::RawObject{}, json::WriteOnly),
        json::field("discountCodePrintables", &I::discountCodePrintables,
                    json::List<json::Record<DiscountCodePrintableWithMappings>>{}),
        json::field("dematerializedBillRetrievalUrl", &I::dematerializedBillRetrievalUrl, json::Text{}),
        json::field("overflowedProducts", &I::overflowedProducts, json::Record<OverflowedProducts>{}),
        json::field("billChangeResult", &I::billChangeResult, json::Record<BillChangeResult>{}),
        json::field("directlyPrintQR", &I::directlyPrintQR, json::Bool{}),
        json::field("billId", &I::billId, json::Text{}),
    };
    return f;
}

}  // namespace

// The explicit return type is needed: with plain deduction the lambda would return copies, of a
// different type for each kind. The reference points into the set and ends when the set is
// destroyed or takes another kind.
TableOrders& tableOrdersOf(TableOrdersSet& set) {
    return std::visit([](auto& s) -> TableOrders& { return s; }, set);
}

const TableOrders& tableOrdersOf(const TableOrdersSet& set) {
    return std::visit([](const auto& s) -> const TableOrders& { return s; }, set);
}

// An id of "ext:7" gives TakeAwayDeliveryOrders, "totem:7" gives TotemOrders, and "12" or no id
// gives TableOrders. The id is read inside the try, so an id that asText refuses also leads to
// none.
std::optional<TableOrdersSet> OrderInformation::tableOrdersFromJson(const boost::json::value* v) {
    if (!v) return std::nullopt;
    // The reply stands without its table orders: any failure here reads as none.
    try {
        const json::value* id = json::member(json::asObject(*v), "id");
        const std::optional<std::string> text =
            id ? std::optional<std::string>(json::asText(*id)) : std::nullopt;
        switch (OrderLocation::classify(text)) {
            case OrderLocationType::takeAway:
                return TakeAwayDeliveryOrders::fromJson(*v);
            case OrderLocationType::totem:
                return TotemOrders::fromJson(*v);
            case OrderLocationType::table:
                break;
        }
        return TableOrders::fromJson(*v);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

OrderInformation OrderInformation::fromJson(const boost::json::value& v) {
    OrderInformation r = json::readRecord(orderInformationFields(), v);
    // The table only writes this key, so readRecord leaves the member an empty object until it is
    // filled here. An absent key throws; it is not taken as an empty object.
    const json::value* information = json::member(v.as_object(), "information");
    if (!information) throw JsonError::missing().prefixKey("information");
    json::underKey("information", [&] { r.information = json::asObject(*information); });
    return r;
}

KM_TABLE_RECORD_WRITE(OrderInformation, orderInformationFields)

}  // namespace km
