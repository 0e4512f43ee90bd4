#pragma once

// Rows, items and payment lines built in code for the pricing tests, and a summary of a priced row
// as canonical money texts.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/decimal.h"
#include "foundation/functions.h"
#include "foundation/money.h"
#include "model/config/configuration.h"
#include "model/orders/order.h"
#include "model/orders/order_row.h"
#include "model/orders/order_total_context.h"
#include "model/orders/pricing.h"

namespace km::test {

inline Decimal dec(std::string_view text) {
    return Decimal::parse(text).value();
}

inline std::string money(const std::optional<Decimal>& d) {
    return d ? money2String(*d) : "-";
}

// One price entry of the row kind `when`.
struct Entry {
    const char* p = "0";  // prezzop
    const char* m = "0";  // prezzom
    std::optional<std::int64_t> tipo{};
    std::optional<bool> levelLock{};
    std::int64_t sellDepartment = 1;
    std::optional<std::string> listino{};
};

inline Item itemOf(const std::string& id, ProductTypes kind, const Entry& e,
                   std::vector<std::string> printers = {}) {
    Item item;
    item.id = id;
    item.tipo = kind;
    ItemPrice price;
    price.when = kind;
    price.prezzop = dec(e.p);
    price.prezzom = dec(e.m);
    price.tipo = e.tipo;
    price.levelLock = e.levelLock;
    price.sellDepartment = e.sellDepartment;
    price.listino = e.listino;
    item.prezzo = std::vector<ItemPrice>{price};
    if (!printers.empty()) item.stampante = std::move(printers);
    return item;
}

// A row of the kind with its own item `id` (the kind's code when empty).
inline OrderRow rowOf(ProductTypes kind, std::int64_t quantity, const Entry& e = {}, std::string id = {},
                      std::vector<std::string> printers = {}) {
    OrderRow r = OrderRow::create(1, 0, quantity);
    r.productType = kind;
    if (id.empty()) id = std::string(productTypeCode(kind));
    r.item = itemOf(id, kind, e, std::move(printers));
    return r;
}

// The row with the children appended one level below it.
inline OrderRow withChildren(OrderRow parent, std::vector<OrderRow> children) {
    for (auto& c : children) {
        c.level = parent.level + 1;
        c.block = parent.block;
    }
    if (!parent.child) parent.child.emplace();
    for (auto& c : children) parent.child->push_back(std::move(c));
    return parent;
}

// A discount line: a percentage, or an amount imposed on the line.
struct DiscountLine {
    std::optional<const char*> percent{};
    std::optional<const char*> imposed{};
    bool applyBefore = false;
};

inline OrderRow discountRow(const DiscountLine& line, std::int64_t quantity = 1) {
    OrderRow r = OrderRow::create(1, 0, quantity);
    BillPayment payment = BillPayment::create();
    Discount discount;
    discount.isPercentage = line.percent.has_value();
    if (line.percent) discount.value = dec(*line.percent);
    discount.applyBefore = line.applyBefore;
    payment.discount = discount;
    if (line.imposed) payment.imposedValue = dec(*line.imposed);
    r.payment = payment;
    return r;
}

// A payment line of a cash payment with a fixed amount.
inline OrderRow paymentRow(const char* amount) {
    OrderRow r = OrderRow::create(1, 0, 1);
    BillPayment payment = BillPayment::create();
    payment.payment = Payment::create();
    payment.payment->type = "cash";
    payment.imposedValue = dec(amount);
    r.payment = payment;
    return r;
}

inline OrderRow tipRow(std::optional<TipPercentageBase> base = std::nullopt) {
    OrderRow r = rowOf(ProductTypes::Product, 1, {.p = "1"}, Functions::stringToObjectId("TIP"));
    r.tipPercentageBase = base;
    return r;
}

// "unit/computed/total" of the row, with its children's in parentheses.
inline std::string summary(const OrderRow& r) {
    std::string s = money(r.unitPrice) + "/" + money(r.computedPrice) + "/" + money(r.computedRowTotal);
    if (r.child && !r.child->empty()) {
        s += " (";
        for (std::size_t i = 0; i < r.child->size(); ++i) s += (i ? ", " : "") + summary((*r.child)[i]);
        s += ")";
    }
    return s;
}

// Every test starts and ends with the default configuration.
class PricingTest : public ::testing::Test {
  protected:
    void SetUp() override { Configuration::resetForTests(); }
    void TearDown() override { Configuration::resetForTests(); }
};

}  // namespace km::test
