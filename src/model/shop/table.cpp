/*
 * Binds the JSON keys of a table record to its members in one static list, so that reading and
 * writing work from the same description. The reader passes that list to the shared record reader,
 * and the macro at the end is given it for the writing side. The two reservation lists get a codec
 * of their own, because they sit behind shared pointers that copies of a table have in common. New
 * tables don't pass through the list: they start empty and are stamped here.
 */
#include "table.h"

#include "foundation/json_fields.h"
#include "model/table_record.h"

namespace km {

namespace {

using T = Table;

// A list that the copies of the record share; null reads and writes as absent.
template <class E, class C>
json::Field<T> sharedList(std::string key, std::shared_ptr<std::vector<E>> T::*m, C element) {
    // Both lambdas capture the codec by value, since they outlive this call inside the static
    // field list.
    const json::List<C> codec{element};
    return json::custom<T>(
        std::move(key),
        [m, codec](T& t, const json::value& v) {
            // The elements go into a local list first, so the member keeps its old pointer if the
            // codec throws.
            std::vector<E> list;
            codec.read(v, list);
            // A new vector replaces the pointer instead of refilling the old one; copies of the
            // record that share the old list would otherwise change with this read.
            t.*m = std::make_shared<std::vector<E>>(std::move(list));
        },
        [m, codec](const T& t) { return t.*m ? codec.write(*(t.*m)) : json::value(nullptr); });
}

// Built on the first call and kept, as function-local statics are initialised once, even with
// several threads calling.
const json::Fields<T>& tableFields() {
    static const json::Fields<T> f{
        json::field("_id", &T::id, json::Text{}),
        json::field("businessRoomId", &T::businessRoomId, json::Text{}),
        json::field("places", &T::places, json::Int<>{}),
        json::field("pixmap", &T::pixmap, json::Text{}),
        json::field("explicitSelectionCode", &T::explicitSelectionCode, json::Text{}),
        json::field("requireRegisteredUser", &T::requireRegisteredUser, json::Bool{}),
        json::field("cantBeDeleted", &T::cantBeDeleted, json::Bool{}),
        json::field("itsHotelRoom", &T::itsHotelRoom, json::Bool{}),
        json::field("isTakeAway", &T::isTakeAway, json::Bool{}),
        json::field("exClsCheck", &T::exClsCheck, json::Bool{}),
        json::field("overrideSblocco", &T::overrideSblocco, json::Text{}),
        json::field("stampantiOverride", &T::stampantiOverride, json::TextList{}),
        json::field("jwt", &T::jwt, json::Text{}),
        json::field("descrizione", &T::descrizione, json::Text{}),
        json::field("ccrvn", &T::ccrvn, json::Text{}),
        json::field("hidden", &T::hidden, json::Bool{}),
        json::field("tableType", &T::tableType, json::Text{}),
        json::field("position", &T::position, json::Record<Position>{}),
        json::field("paymentOverride", &T::paymentOverride, json::Record<PaymentSpec>{}),
        json::field("size", &T::size, json::Record<Size>{}),
        json::field("createdAt", &T::createdAt, json::Date{}, json::Required),
        json::field("updatedAt", &T::updatedAt, json::Date{}),
        json::field("deletedAt", &T::deletedAt, json::Date{}, json::OmitEmpty),
        json::field("joinedTableID", &T::joinedTableID, json::Text{}),
        sharedList("reservationConfigs", &T::reservationConfigs, json::Text{}),
        sharedList("reservations", &T::reservations, json::Record<Reservation>{}),
        json::field("doNotStoreOrders", &T::doNotStoreOrders, json::Bool{}),
        json::field("menuIDS", &T::menuIDS, json::TextList{}),
        json::field("qelMenuIDS", &T::qelMenuIDS, json::TextList{}),
        json::field("tableRegionId", &T::tableRegionId, json::Text{}),
        json::field("printerMappings", &T::printerMappings, json::Record<PrinterMappings>{}),
        json::field("version", &T::version, json::Int<>{}),
        json::field("reservable", &T::reservable, json::Bool{}),
        json::field("needsUnlock", &T::needsUnlock, json::Bool{}),
        json::field("lockType", &T::lockType, json::Text{}),
        json::field("browseableMenuFallbackOnMissingLock", &T::browseableMenuFallbackOnMissingLock,
                    json::Bool{}),
        json::field("statTags", &T::statTags, json::TextList{}),
        json::field("allowedOperators", &T::allowedOperators, json::TextList{}),
        json::field("counterFunctionsMapping", &T::counterFunctionsMapping, json::TextMap{}),
    };
    return f;
}

}  // namespace

// Sets no id, so key() gives "undefined" until the caller fills it; two new tables without ids
// would share that key.
Table Table::create() {
    Table t;
    t.createdAt = DateTime::nowUtc();
    t.version = 1;
    return t;
}

// Does not go through create(), so the version 1 set there is not a default for tables that are
// read.
Table Table::fromJson(const boost::json::value& v) {
    return json::readRecord(tableFields(), v);
}

// Supplies only the writing methods, because fromJson is defined by hand above.
KM_TABLE_RECORD_WRITE(Table, tableFields)

}  // namespace km
