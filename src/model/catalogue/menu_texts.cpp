#include "menu_texts.h"

#include <cctype>

#include <QString>

#include "foundation/functions.h"
#include "model/catalogue/description_lookup.h"
#include "model/catalogue/item.h"
#include "model/config/configuration.h"
#include "model/orders/order_row.h"

namespace km::Functions {

namespace {

constexpr const char* kNoDescription = "senza descrizione";

std::string upperAscii(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The quantity kind of the quantity badge outside the monitor and for an item not sold by weight.
bool showsQuantity(const OrderRow& row) {
    if (row.productType == ProductTypes::Product) return true;
    const bool variantOrIngredient =
        row.productType == ProductTypes::Variant || row.productType == ProductTypes::Ingredient;
    return variantOrIngredient && row.item && row.item->extraProps && row.item->extraProps->quantificabile;
}

std::string sign(const OrderRow& row) {
    if (showsQuantity(row)) return std::to_string(row.quantity);
    if (const Dose* dose = row.selectedDose(); dose && dose->kind == DoseKind::scale) return dose->label;
    return row.quantity < 0 ? "-" : "+";
}

}  // namespace

std::string getMenuDescription(const GenericItem* item, ItemDescriptionContext type) {
    if (!item) return kNoDescription;
    const auto found = getDescriptionForLanguageAndContext(
        *item, upperAscii(Configuration::instance().defaultLanguage), type);
    if (!found || !found->contenuto || found->contenuto->empty()) return kNoDescription;
    // Upper case as people read it: "caffè" reads "CAFFÈ".
    return QString::fromStdString(*found->contenuto).toUpper().toStdString();
}

std::string getVariantDescription(const OrderRow& row) {
    // A note under a dish (an allergy, a request) is in the row's message, as the waiter wrote it:
    // the item of a message row holds no menu text of it.
    if (row.productType == ProductTypes::Message && row.message && !row.message->empty()) return *row.message;
    const std::string description =
        StringExtension::capitalize(getMenuDescription(row.item ? &*row.item : nullptr));
    return sign(row) + " " + description;
}

std::vector<std::string> getVariantDescriptionList(const OrderRow& row) {
    std::vector<std::string> texts;
    if (!row.child) return texts;
    texts.reserve(row.child->size());
    for (const OrderRow& child : *row.child) texts.push_back(getVariantDescription(child));
    return texts;
}

}  // namespace km::Functions
