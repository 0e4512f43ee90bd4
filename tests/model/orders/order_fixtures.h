/*
 * Builds JSON texts for the order records and the records nested in them, from small ones up to a
 * full order. The small fixtures pass hand-written JSON through asWritten, and the larger ones
 * paste those results into their own text. The location, row and order texts are not passed
 * through it, so their keys have to stand in the writer's sequence and form to compare equal.
 * Parameters are pasted in unescaped, so ids must not hold quotes or backslashes. Each call builds
 * its text afresh.
 */
#pragma once

// JSON fixtures of the order records. The records nest the shop, catalogue and customer records,
// whose own tests pin their forms; here each nested record is given as the text its own writer
// gives, so the fixtures of the order records compare as exact text.

#include <string>
#include <string_view>

#include "support/record_text.h"

#include "../customers/customer_fixtures.h"
#include "model/catalogue/item.h"
#include "model/customers/bill_payment.h"
#include "model/orders/delivery_information.h"
#include "model/orders/order.h"
#include "model/orders/order_row.h"
#include "model/orders/order_row_correction.h"
#include "model/shop/operator.h"
#include "model/shop/room.h"
#include "model/shop/table.h"
#include "model/shop/terminal.h"

namespace km::test {

// The text that the record read from `text` writes.
template <class R>
std::string asWritten(std::string_view text) {
    // The result may hold more than the input, since the writer also gives the keys the record
    // filled in. Where a record fills a missing id or time with a new one, the text would differ
    // at each call, so fixtures compared as text have to name those keys.
    return roundTrip<R>(text);
}

inline std::string roomFixture() {
    // The "t6" listed here is the default id of tableFixture, whose table names "room-1" in
    // return; change the ids together.
    return asWritten<Room>(R"({"_id":"room-1","description":"Sala grande","tables":["t6"],"ordering":2})");
}

// The id can be chosen so that two locations in one record can be told apart, as the kitchen order
// test does with "t9" against the default "t6".
inline std::string tableFixture(const std::string& id = "t6") {
    return asWritten<Table>(R"({"_id":")" + id +
                            R"(","businessRoomId":"room-1","places":6,"descrizione":"Tavolo 6",)"
                            R"("createdAt":"2024-04-01T10:00:00.000Z","version":2})");
}

// The printer name holds two names separated by a comma, the form the kitchen monitor splits into
// its set of printers.
inline std::string terminalFixture() {
    return asWritten<Terminal>(R"({"sn":"KM-01","type":"KitchenMonitor","description":"Monitor cucina",)"
                               R"("kitchenMonitor":{"virtualPrinterName":"Cucina,Pizzeria"},"pin":"9876"})");
}

inline std::string operatorFixture() {
    return asWritten<Operator>(R"({"uuid":"op-1","firstName":"Anna","lastName":"Rossi","pin":"1234",)"
                               R"("createdAt":"2024-02-01T08:00:00.000Z","version":3})");
}

// The external id is a parameter because a kitchen order takes its orderId from it when the
// location has no virtual id.
inline std::string deliveryFixture(const std::string& externalId = "ext:42") {
    return asWritten<DeliveryInformation>(
        R"({"id":"del1","source":"web","externalId":")" + externalId +
        R"(","type":"delivery","customerRequestedDeliveryTime":"2024-03-05T19:30:00.000Z","address":)" +
        kAddressFixture + "}");
}

// A location with every key set.
inline std::string locationFixture() {
    // Written by hand around the nested fixtures, so a key added to the location's writer has to
    // be added here in the same place. The virtual id "v-6" takes precedence over the delivery and
    // the table, and the kitchen order's expected orderId depends on it.
    return R"({"room":)" + roomFixture() + R"(,"table":)" + tableFixture() + R"(,"terminal":)" +
           terminalFixture() + R"(,"operator":)" + operatorFixture() + R"(,"deliveryInformations":)" +
           deliveryFixture() + R"(,"virtualId":"v-6","suffixDescription":" - dehors","subOrderTag":"B"})";
}

// A pizza with its printers, prices for two price lists and a dose list.
inline std::string itemFixture(const std::string& id = "pizza-1", const std::string& printers = "Cucina",
                               const std::string& extraProps = R"({"isProdotto":true})") {
    // Several printers are given as one text, such as "Cucina,Bar". extraProps is pasted as JSON,
    // not as text, so it must be a complete object, as in the call from childRowFixture. Prices
    // are given as text, which keeps decimals such as "7.5" exact.
    return asWritten<Item>(
        R"({"_id":")" + id + R"(","tipo":"prod","active":true,"stampante":")" + printers +
        R"(","statTags":["pizze"],"orderOrdering":3,"createdAt":"2024-01-10T09:00:00.000Z",)"
        R"("descrizione":[{"main":true,"contenuto":"Margherita","lingua":"IT"}],)"
        R"("prezzo":[{"valuta":"EUR","main":true,"when":"prod","listino":"L1","prezzop":"7.5",)"
        R"("prezzom":"0","sellDepartment":2}],"extraProps":)" +
        extraProps + "}");
}

// A cash payment line with a card-terminal receipt.
inline std::string billPaymentFixture() {
    // The amounts are decimals in text form. In cashRoundings the step from 19.47 to 19.5 is the
    // 0.03 given as "discount", and 19.5 is also the payment's imposed value.
    return asWritten<BillPayment>(
        R"({"id":"bp1","payment":{"id":"pay1","type":"cash","name":"Contanti"},"currency":"EUR",)"
        R"("description":"Contanti","stan":"000123","value":"20","imposedValue":"19.5","isCouponNeeded":true,)"
        R"("isFillerNeeded":true,"hasToBeCut":true,"fillerEntity":"0.5","couponEntity":"1",)"
        R"("isRelatedToFidelityCard":true,"isRelatedToDiscountCode":true,"isHiddenInPrintedBill":true,)"
        R"("externalReference":"X-1","scratchCard":{"code":"SC1","entity":"2"},)"
        R"("cashRoundings":{"filler":"0.02","discount":"0.03","roundedValue":"19.5","valueBeforeRounding":"19.47"},)"
        R"("receiptLines":[{"text":"TOTALE","width":40,"doubleHeight":true,"doubleWidth":true,"bold":true,)"
        R"("compressed":true}],"dueDate":"2024-04-30T00:00:00.000Z"})");
}

// A nested row of the given item, with fixed id and times.
inline std::string childRowFixture(const std::string& id, const std::string& itemId,
                                   std::int64_t quantity = 1, const std::string& extra = "") {
    // The extra text goes in just before the closing brace, so it has to begin with a comma, as in
    // ,"level":0. If it names a key that is already written here, the object holds that key twice.
    // The item is always routed to "Cucina"; a test that needs another printer replaces the item
    // afterwards.
    return asWritten<OrderRow>(
        R"({"id":")" + id + R"(","productType":"var","block":1,"level":1,"quantity":)" +
        std::to_string(quantity) + R"(,"item":)" + itemFixture(itemId, "Cucina", R"({"isVariante":true})") +
        R"(,"createdAt":"2024-03-05T19:00:00.000Z",)"
        R"("kmWorkingStatus":{"updatedAt":"2024-03-05T19:00:00.000","workingStatus":"pending"})" +
        extra + "}");
}

// A row with every key set to a value other than its default, but "parentLocation", which is
// never read.
inline std::string rowFixture() {
    // The text stands for the writer's exact output, so the sequence of keys matters, and so does
    // the missing "Z" in the time of kmWorkingStatus, which createdAt does have. The amounts agree
    // with each other: 3 at 7.5 make the 22.5 of computedRowTotal, and 6.82 net plus 0.68 tax make
    // the unit price of 7.5. The nested payment, child, department and composed item come from the
    // record writers.
    return R"({"id":"row-1","version":2,"productType":"prod","block":2,"level":0,"notes":["ben cotta"],)"
           R"("priceListId":"L1","menuId":"m1","item":)" +
           itemFixture() + R"(,"payment":)" + billPaymentFixture() +
           R"(,"orderId":"o1","statTags":["pizze"],"child":[)" + childRowFixture("row-1a", "var-olive") +
           R"(],"weight":{"weight":"0.35","scale":"Kg"},"quantity":3,"measureUnit":"pz","imposedPrice":"8.5",)"
           R"("computedPrice":"7.5","computedRowTotal":"22.5","discountedRowTotal":"20","isPrinted":true,)"
           R"("isProcessed":false,"isHandledByTrackingLogic":true,"isReadOnly":true,"unitPrice":"7.5",)"
           R"("netUnitPrice":"6.82","taxValue":"0.68","taxRounding":"0.001","taxRate":"10",)"
           R"("composedItemPart":"3","discountedComposedItemPart":"2.5","sellDepartment":)" +
           asWritten<SellDepartment>(
               R"({"id":2,"description":"IVA 10","isVatFree":false,"vatRate":"10","createdAt":"2024-01-01T00:00:00.000Z"})") +
           R"(,"parentQuantity":2,"createdAt":"2024-03-05T19:00:00.000Z","rowType":"OrderRow","isOffered":true,)"
           R"("forcedDescription":"Margherita speciale","message":"senza sale","messagePrinters":["Bar"],)"
           R"("isSplitBill":true,"splitBillRowDetail":{"originalPrice":"7.5","printedPrice":"7","paidPrice":"3.5"},)"
           R"("composedItem":)" +
           asWritten<ComposedItem>(R"({"id":"ci1","blocks":[{"id":"b1","quantityLimit":2}]})") +
           R"(,"composedItemReference":)" +
           asWritten<ComposedItemReference>(R"({"rowId":"row-0","itemId":"menu-1","blockId":"b1"})") +
           R"(,"kmWorkingStatus":{"updatedAt":"2024-03-05T19:10:00.000","finishedQuantity":1,"isNew":true,)"
           R"("workingStatus":"started"},"parentLocation":null,"menuRowTag":"tag-1",)"
           R"("magneticItemContext":{"rowId":"row-9","index":1,"billedTotal":"5"},"prodTime":12,)"
           R"("tipPercentageBase":"beforeDiscounts","doseId":"add","dosePercent":"50"})";
}

// A stored "ChangeQty" correction of a row of the given id, as the writer gives it.
inline std::string correctionFixture(const std::string& rowId) {
    // Both rows carry the same id and differ in quantity alone, 2 before and 1 after, which
    // matches the integerEntity of 1.
    return asWritten<OrderRowCorrection>(
        R"({"uuid":"corr-1","creationTime":"2024-03-05T19:20:00.000Z","originalRow":)" +
        childRowFixture(rowId, "bibita", 2) + R"(,"changedRow":)" + childRowFixture(rowId, "bibita", 1) +
        R"(,"type":"ChangeQty","integerEntity":1,"reason":"errore"})");
}

// An order with every key set, with the given top rows (JSON list elements, comma-separated).
inline std::string orderFixture(const std::string& rows, const std::string& location = locationFixture()) {
    // An empty rows text gives an empty child list. As neither argument is passed through a writer
    // here, both must already be in written form if the order is compared as text. The correction
    // is filed under "row-7", the same id its two rows carry. The totals balance: 30 of items less
    // 3 of discounts less 27 of payments leave a change of 0.
    return R"({"_id":"order-1","type":"takeaway","location":)" + location +
           R"(,"status":{"isPrinted":true,"isParked":true,"createdAt":"2024-03-05T19:00:00.000Z",)"
           R"("parkedAt":"2024-03-05T19:01:00.000Z","printedAt":"2024-03-05T19:02:00.000Z"},)"
           R"("notes":"citofono rotto","orderCounter":"42","currency":"CHF","child":[)" +
           rows + R"(],"corrections":{"row-7":[)" + correctionFixture("row-7") +
           R"(]},"totals":{"items":"30","discounts":"-3","payments":"-27","change":"0"},"dailyCashDelta":"1.5",)"
           R"("isSplitPayment":true,"customercode":"S1","printedAt":"2024-03-05T19:02:00.000Z",)"
           R"("createdAt":"2024-03-05T19:00:00.000Z","updatedAt":"2024-03-05T19:03:00.000Z",)"
           R"("deletedAt":"2024-03-06T00:00:00.000Z","version":4,"globals":{"ctx":{"coperti":2,"nota":"x"}},)"
           R"("getsNumberFromPrinter":true,"counterValueObject":{"value":42,"label":"N.","explicitValue":"A42"},)"
           R"("flags":{"f1":"1","custom":"x"}})";
}

// The keys an order needs and nothing else.
inline std::string minimalOrder(const std::string& extra = "") {
    // Extra keys follow the last one, so the text must begin with a comma, such as ,"version":4.
    // Dropping a key from this list makes the read fail: an order without "status", for instance,
    // is refused with "required key missing".
    return R"({"_id":"o1","status":{},"child":[],"corrections":{},"createdAt":"2024-03-05T19:00:00.000Z",)"
           R"("globals":{"ctx":{}},"getsNumberFromPrinter":false)" +
           extra + "}";
}

}  // namespace km::test
