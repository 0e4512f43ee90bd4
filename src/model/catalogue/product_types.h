#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <boost/json/fwd.hpp>

namespace km {

// The kind of a catalogue entry, of an order row and of a price entry.
enum class ProductTypes {
    Product,
    Variant,
    Tag,
    Ingredient,
    Message,
    CompositionMember,
    ProductDiscount,
    FromOtherPrinter,
    Invalid,
};

// The kind named by a JSON code, compared exactly; anything else (null, another text, a number)
// is Invalid.
ProductTypes parseProductType(const boost::json::value& v);
ProductTypes parseProductType(std::string_view code);

// The JSON code of a kind ("prod", "var", ..., "INVALID").
std::string_view productTypeCode(ProductTypes t);
// The JSON form of a kind that may be unset: an unset kind is written "INVALID".
boost::json::value productTypeToJson(std::optional<ProductTypes> t);

// The kind's name ("Message") and its text form for messages ("ProductTypes.Message").
std::string_view productTypeName(ProductTypes t);
std::string productTypeText(ProductTypes t);

namespace json {

// Field codec for product types: read by parseProductType, written as the code.
struct ProductType {
    bool read(const boost::json::value& v, ProductTypes& out) const;
    boost::json::value write(ProductTypes t) const;
    template <class W>
    void write(W& out, ProductTypes t) const {
        out.string(productTypeCode(t));
    }
};

}  // namespace json

}  // namespace km
