#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/json/fwd.hpp>
#include <boost/json/object.hpp>

#include "foundation/database_object.h"
#include "foundation/date_time.h"
#include "foundation/json_fwd.h"
#include "foundation/ordered_map.h"
#include "model/catalogue/position.h"
#include "model/catalogue/size.h"
#include "model/config/payment_spec.h"
#include "model/customers/reservation.h"
#include "model/printing/printer_mappings.h"

namespace km {

// A table of the shop floor. The server link keeps the tables of the latest download in the
// memory store under "tables". `jwt` is the table's token and never reaches the log.
class Table : public DatabaseObject {
  public:
    std::optional<std::string> id;  // JSON "_id"
    std::optional<std::string> businessRoomId;
    std::optional<std::int64_t> places;
    std::optional<std::string> pixmap;
    std::optional<std::string> explicitSelectionCode;
    std::optional<bool> requireRegisteredUser;
    std::optional<bool> cantBeDeleted;
    std::optional<bool> itsHotelRoom;
    std::optional<bool> isTakeAway;
    std::optional<bool> exClsCheck;
    std::optional<std::string> overrideSblocco;
    std::optional<std::vector<std::string>> stampantiOverride;  // printer names
    std::optional<std::string> jwt;
    std::optional<std::string> descrizione;  // the table's name
    std::optional<std::string> ccrvn;        // legacy code
    bool hidden = false;
    std::optional<std::string> tableType;
    std::optional<Position> position;
    std::optional<PaymentSpec> paymentOverride;
    std::optional<Size> size;
    DateTime createdAt;
    std::optional<DateTime> updatedAt;
    std::optional<DateTime> deletedAt;
    std::optional<std::string> joinedTableID;
    // The two lists that the copies of a table share with it.
    std::shared_ptr<std::vector<std::string>> reservationConfigs;
    std::shared_ptr<std::vector<Reservation>> reservations;
    bool doNotStoreOrders = false;
    std::optional<std::vector<std::string>> menuIDS;
    std::optional<std::vector<std::string>> qelMenuIDS;
    std::optional<std::string> tableRegionId;
    std::optional<PrinterMappings> printerMappings;
    std::optional<std::int64_t> version;
    bool reservable = false;
    bool needsUnlock = false;
    std::optional<std::string> lockType;
    bool browseableMenuFallbackOnMissingLock = false;
    std::optional<std::vector<std::string>> statTags;
    std::optional<std::vector<std::string>> allowedOperators;
    std::optional<StringMap> counterFunctionsMapping;

    // An empty table, the reader's starting point.
    Table() = default;
    // A new table: created now (UTC), version 1.
    static Table create();

    // "createdAt" is required; a table read without "version" has none.
    static Table fromJson(const boost::json::value& v);
    // Every key, absent values as null, but "deletedAt", left out when absent.
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    // A copy whose nested records and lists are its own, but for the shared reservation lists.
    Table copy() const { return *this; }

    std::string storeName() const override { return "tables"; }
    std::string key() const override { return id.value_or("undefined"); }
};

}  // namespace km
