#pragma once

// Internal to the campaign sources: the field descriptors of the common campaign part, which each
// kind of campaign places in its own writer order.

#include <algorithm>
#include <initializer_list>
#include <stdexcept>
#include <string_view>
#include <type_traits>

#include "campaign.h"
#include "foundation/json_fields.h"

namespace km::json {

// The common fields of campaign kind R under the given keys, in the given order. "searchDescription"
// is written from the computed search text; on reading it must be text and is dropped.
template <class R>
Fields<R> campaignFields(std::initializer_list<std::string_view> keys) {
    static_assert(std::is_base_of_v<Campaign, R>);
    using IntList = List<Int<>>;
    const Fields<R> all{
        baseField<R>("_id", &Campaign::id, Text{}),
        baseField<R>("isActive", &Campaign::isActive, Bool{}),
        baseField<R>("priority", &Campaign::priority, Int<>{}),
        baseField<R>("code", &Campaign::code, Text{}),
        baseField<R>("description", &Campaign::description, Text{}),
        baseField<R>("validityDays", &Campaign::validityDays, IntList{}),
        baseField<R>("validFrom", &Campaign::validFrom, Date{}),
        baseField<R>("validTo", &Campaign::validTo, Date{}),
        baseField<R>("validOnlyOnShopCodes", &Campaign::validOnlyOnShopCodes, TextList{}),
        baseField<R>("statTags", &Campaign::statTags, TextList{}),
        baseField<R>("validOnlyOnSomeProducts", &Campaign::validOnlyOnSomeProducts, TextList{}),
        baseField<R>("targetingOnlySomeProducts", &Campaign::targetingOnlySomeProducts, TextList{}),
        baseField<R>("createdAt", &Campaign::createdAt, Date{}),
        baseField<R>("deletedAt", &Campaign::deletedAt, Date{}),
        baseField<R>("updatedAt", &Campaign::updatedAt, Date{}),
        baseField<R>("version", &Campaign::version, Int<>{}),
        custom<R>(
            "searchDescription", [](R&, const value& v) { asText(v); },
            [](const R& r) { return value(r.searchDescription()); }),
    };
    Fields<R> out;
    out.reserve(keys.size());
    for (std::string_view key : keys) {
        auto it = std::find_if(all.begin(), all.end(), [&](const Field<R>& f) { return f.key == key; });
        if (it == all.end()) throw std::logic_error("no campaign field of this name");
        out.push_back(*it);
    }
    return out;
}

}  // namespace km::json
