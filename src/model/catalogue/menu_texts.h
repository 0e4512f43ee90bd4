#pragma once

#include <string>
#include <vector>

#include "model/catalogue/item_description.h"

namespace km {

class GenericItem;
class OrderRow;

namespace Functions {

// The text, in upper case, of the item's description for the configuration's default language
// (looked up in upper case) in the context; "senza descrizione" without item, without a
// description or when its text is none or empty.
std::string getMenuDescription(const GenericItem* item,
                               ItemDescriptionContext type = ItemDescriptionContext::Menu);

// A message row's message as it stands, when it has one. Otherwise the sign, a blank and the
// capitalised menu text of the row's item: the sign is the quantity for a product row and for a
// variant or ingredient marked `quantificabile`; else the label of the row's dose when it is a
// scale dose; else "-" below zero and "+" otherwise.
std::string getVariantDescription(const OrderRow& row);

// getVariantDescription of each child in order; empty without children.
std::vector<std::string> getVariantDescriptionList(const OrderRow& row);

}  // namespace Functions

}  // namespace km
