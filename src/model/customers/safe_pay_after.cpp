/*
 * Reads and writes the button and message texts through one table whose two lists share a reader;
 * an absent key leaves its own list empty.
 */
#include "safe_pay_after.h"

#include "model/table_record.h"

namespace km {

namespace {

const json::Fields<SafePayAfter>& safePayAfterFields() {
    using Texts = json::List<json::Record<ItemDescription>>;
    static const json::Fields<SafePayAfter> f{
        json::field("safePayAfterButton", &SafePayAfter::safePayAfterButton, Texts{}),
        json::field("safePayAfterMsg", &SafePayAfter::safePayAfterMsg, Texts{}),
    };
    return f;
}

}  // namespace

KM_TABLE_RECORD_JSON(SafePayAfter, safePayAfterFields)

}  // namespace km
