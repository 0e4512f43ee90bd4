#include "item_price.h"

#include <array>
#include <string_view>

#include "foundation/json_fields.h"
#include "foundation/money.h"
#include "model/table_record.h"

namespace km {

namespace {

// Writer order. Prices are plain decimal text: a number fails the read, and a "," makes the
// text unparsable, so it reads as zero.
const json::Fields<ItemPrice>& writeFields() {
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
const json::Fields<ItemPrice>& readFields() {
    static const json::Fields<ItemPrice> f = [] {
        constexpr std::array<std::string_view, 13> order{
            "main",      "when",   "livello",          "tipo",   "sellDepartment", "listino",
            "levelLock", "valuta", "childPriceListId", "hidden", "cascade",        "prezzop",
            "prezzom"};
        json::Fields<ItemPrice> out;
        for (auto key : order)
            for (const auto& field : writeFields())
                if (field.key == key) out.push_back(field);
        return out;
    }();
    return f;
}

}  // namespace

ItemPrice ItemPrice::fromJson(const boost::json::value& v) {
    return json::readRecord(readFields(), v);
}

KM_TABLE_RECORD_WRITE(ItemPrice, writeFields)

}  // namespace km
