/*
 * Maps product kinds to their JSON codes and names and back by scanning one constant table.
 * Whatever has no match ends as Invalid, so none of these lookups reports an error.
 */
#include "product_types.h"

#include <array>
#include <utility>

namespace km {

namespace {

struct Entry {
    ProductTypes type;
    std::string_view code;
    std::string_view name;
};

// Invalid must stay the last row, because entryOf falls back to it. A kind added to the enum
// without a row here would be written as "INVALID" and could not be read back.
constexpr std::array<Entry, 9> kEntries{{
    {ProductTypes::Product, "prod", "Product"},
    {ProductTypes::Variant, "var", "Variant"},
    {ProductTypes::Tag, "tag", "Tag"},
    {ProductTypes::Ingredient, "ingr", "Ingredient"},
    {ProductTypes::Message, "msg", "Message"},
    {ProductTypes::CompositionMember, "composition_member", "CompositionMember"},
    {ProductTypes::ProductDiscount, "product_discount", "ProductDiscount"},
    {ProductTypes::FromOtherPrinter, "from_other_printer", "FromOtherPrinter"},
    {ProductTypes::Invalid, "INVALID", "Invalid"},
}};

const Entry& entryOf(ProductTypes t) {
    for (const auto& e : kEntries)
        if (e.type == t) return e;
    return kEntries.back();
}

}  // namespace

ProductTypes parseProductType(std::string_view code) {
    for (const auto& e : kEntries)
        if (e.code == code) return e.type;
    return ProductTypes::Invalid;
}

ProductTypes parseProductType(const boost::json::value& v) {
    // A value that is not a text is sorted out before get_string, which needs a string value.
    if (!v.is_string()) return ProductTypes::Invalid;
    return parseProductType(std::string_view(v.get_string()));
}

std::string_view productTypeCode(ProductTypes t) {
    return entryOf(t).code;
}

boost::json::value productTypeToJson(std::optional<ProductTypes> t) {
    return boost::json::value(productTypeCode(t.value_or(ProductTypes::Invalid)));
}

std::string_view productTypeName(ProductTypes t) {
    return entryOf(t).name;
}

std::string productTypeText(ProductTypes t) {
    return "ProductTypes." + std::string(productTypeName(t));
}

// The result is true even for an unknown code, so "VAR" sets the field to Invalid and does not
// count as a value that was not taken.
bool json::ProductType::read(const boost::json::value& v, ProductTypes& out) const {
    out = parseProductType(v);
    return true;
}

boost::json::value json::ProductType::write(ProductTypes t) const {
    return boost::json::value(productTypeCode(t));
}

}  // namespace km
