#pragma once

#include <optional>
#include <string_view>

#include "model/catalogue/item_description.h"

namespace km {

class GenericItem;
class OrderRow;

// The one description to show for a language and a context:
// 1. a row with a forced description gives a new main description of that text in the language;
// 2. otherwise the context's description in the language, else the context's first one in any
//    language, even when its text is none or empty;
// 3. for Order and Bill, when step 2 finds nothing, step 2 again with Menu;
// 4. then, unless `onlyIfExists`, the first description of any context and language whose text
//    is not empty;
// else none. Language codes compare exactly, letter case included.
std::optional<ItemDescription> getDescriptionForLanguageAndContext(const ItemDescriptionMap& descriptions,
                                                                   std::string_view language,
                                                                   ItemDescriptionContext context,
                                                                   const OrderRow* forRow = nullptr,
                                                                   bool onlyIfExists = false);

// The lookup above on the entry's own descriptions.
std::optional<ItemDescription> getDescriptionForLanguageAndContext(const GenericItem& item,
                                                                   std::string_view language,
                                                                   ItemDescriptionContext context,
                                                                   const OrderRow* forRow = nullptr,
                                                                   bool onlyIfExists = false);

}  // namespace km
