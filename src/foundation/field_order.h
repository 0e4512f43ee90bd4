#pragma once

#include <string_view>

#include "json_fields.h"

namespace km::json {

// The fields of a writer-order table in another order (a reader's), given by their keys. Keys
// that the table does not hold are skipped; fields the list does not name are left out.
template <class R, class Keys>
Fields<R> inKeyOrder(const Fields<R>& fields, const Keys& keys) {
    Fields<R> out;
    out.reserve(fields.size());
    for (std::string_view key : keys)
        for (const auto& f : fields)
            if (f.key == key) out.push_back(f);
    return out;
}

}  // namespace km::json
