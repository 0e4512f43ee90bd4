#include "item_price.h"

#include <array>
#include <string_view>

#include "foundation/field_order.h"
#include "foundation/json_fields.h"
#include "foundation/money.h"
#include "model/table_record.h"

namespace km {

namespace {

// Writer order. Prices are plain decimal text: a number fails the read, and a "," makes the
// text unparsable, so it reads as zero.
const json::Fields<ItemPrice>& priceWriteFields() {
    static const json::Fields<ItemPrice> f{
        json::field("valuta", &ItemPrice::valuta, json::Text{}),
        json::field("main", &ItemPrice::main, json::Bool{}),
        json::field("when", &ItemPrice::when, json::ProductType{}),
        json::field("livello", &ItemPrice::livello, json::IntOnly<>{}),
        json::field("tipo", &ItemPrice::tipo, json::IntOnly<>{}),
        json::field("prezzop", &ItemPrice::prezzop, json::DecimalText{}),
        json::field("prezzom", &ItemPrice::prezzom, json::DecimalText{}),
        json::field("listino", &ItemPrice::listino, json::Text{}),
        json::field("sellDepartment", &ItemPrice::sellDepartment, json::IntOnly<>{}),
        json::field("levelLock", &ItemPrice::levelLock, json::Bool{}),
        json::field("childPriceListId", &ItemPrice::childPriceListId, json::Text{}),
        json::field("hidden", &ItemPrice::hidden, json::Bool{}),
        json::field("cascade", &ItemPrice::cascade, json::Bool{}),
    };
    return f;
}

// The same fields in the order the reader takes them, so that the first wrong key is the one
// reported.
const json::Fields<ItemPrice>& priceReadFields() {
    static constexpr std::array<std::string_view, 13> kOrder{
        "main",      "when",   "livello",          "tipo",   "sellDepartment", "listino",
        "levelLock", "valuta", "childPriceListId", "hidden", "cascade",        "prezzop",
        "prezzom"};
    static const json::Fields<ItemPrice> f = json::inKeyOrder(priceWriteFields(), kOrder);
    return f;
}

}  // namespace

ItemPrice ItemPrice::fromJson(const boost::json::value& v) {
    return json::readRecord(priceReadFields(), v);
}

KM_TABLE_RECORD_WRITE(ItemPrice, priceWriteFields)

}  // namespace km
