#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/json/fwd.hpp>
#include <boost/json/value.hpp>

#include "foundation/database_object.h"
#include "foundation/date_time.h"
#include "foundation/decimal.h"
#include "foundation/generic_flags.h"
#include "foundation/json_fwd.h"
#include "foundation/shared_box.h"
#include "model/catalogue/item_description.h"
#include "model/catalogue/item_price.h"
#include "model/catalogue/item_properties.h"
#include "model/catalogue/package_barcode.h"
#include "model/catalogue/product_types.h"
#include "model/catalogue/suggested_product_object.h"
#include "model/catalogue/variant_group.h"
#include "model/config/rider.h"
#include "model/orders/composed_item.h"
#include "model/printing/printer_mappings.h"

namespace km {

// The production load read from the legacy "prodLoad" value, which may hold a decimal.
struct LegacyProdLoad {
    std::optional<std::int64_t> whole;  // the ceiling, clamped to 64 bits
    std::optional<Decimal> fraction;    // the decimal itself when it is not whole
};

// The snapshot of a catalogue entry that an order row carries: a product, variant, ingredient,
// message or group. Its flags are kept as received when it is read; only a new entry gets the
// defaults of the item flag list.
class GenericItem : public ObjectWithGenericFlags, public ObjectWithItemDescriptions {
  public:
    std::optional<std::string> id;  // JSON "_id"
    std::optional<std::string> ccrvn;
    std::optional<ProductTypes> tipo;
    std::optional<bool> active;
    std::optional<std::vector<ItemPrice>> prezzo;
    std::optional<ItemProperties> extraProps;
    std::optional<std::string> img;
    std::optional<std::string> icon;
    std::optional<std::vector<std::string>> varIngr;
    std::optional<std::vector<VariantGroup>> varGroups;
    std::optional<std::vector<std::string>> suggestedProducts;
    std::optional<std::vector<SuggestedProductObject>> suggestedProductObjects;
    std::optional<std::vector<std::string>> barCodes;
    std::optional<std::vector<PackageBarcode>> packageBarcodes;
    std::optional<std::string> scalaPeso;  // weighing unit
    // The printers the entry goes to; travels as one text joined with ",".
    std::optional<std::vector<std::string>> stampante;
    std::optional<std::vector<std::string>> tags;
    std::optional<std::vector<std::string>> statTags;
    std::optional<std::string> color;
    std::optional<std::string> tableColor;
    std::optional<std::int64_t> orderOrdering;
    std::optional<std::int64_t> billOrdering;
    std::optional<std::string> priceComputeCode;
    std::optional<Decimal> productionCost;
    bool readOnly = false;
    std::optional<std::vector<std::string>> externalCodes;
    std::optional<std::string> plu;
    std::optional<Decimal> chargeablePoints;
    std::optional<ComposedItem> composedItem;
    std::optional<std::int64_t> perCoverOrderability;
    std::optional<std::int64_t> prodLoad;  // production load, whole part
    std::optional<Decimal> plFrac;         // production load as a fraction
    std::optional<std::string> forcedParentPriceListId;
    std::optional<std::int64_t> slNum;  // slice numerator
    std::optional<std::int64_t> slDen;  // slice denominator
    std::optional<std::int64_t> prodTime;
    DateTime createdAt;
    std::optional<DateTime> updatedAt;
    std::optional<DateTime> deletedAt;
    std::optional<PrinterMappings> printerMappings;
    RiderLoadCapacityClass riderLoadCapacityClass = RiderLoadCapacityClass::medium;

    // An empty entry, the reader's starting point.
    GenericItem() = default;
    // A new entry: active, created now (UTC), with the eleven item flags at "0".
    static GenericItem create();

    // The item flag list.
    static const std::vector<GenericFlagSpec>& flagSpec();

    // The first group of keys fails the read on a wrong value; the second (descriptions, prices,
    // properties, suggested products) logs its failure and keeps the item read so far.
    static GenericItem fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    GenericItem copy() const { return *this; }

    // The first price entry of the item's kind (Product when unset), then of Product, for the
    // price list; without a price list any entry of the kind matches.
    const ItemPrice* getItemPrice(const std::optional<std::string>& priceListId) const;
    // Zero without production cost, else plFrac, else prodLoad.
    std::optional<Decimal> effectiveProdLoad() const;
    // slDen, else the integer nearest to 1 / effectiveProdLoad (halves away from zero) when that
    // load is positive, else 1.
    std::int64_t effectiveSliceDenominator() const;

    static LegacyProdLoad parseLegacyProdLoad(const boost::json::value* value);

    friend bool operator==(const GenericItem&, const GenericItem&) = default;

  protected:
    void setNewEntryDefaults();
    // Reads both groups of keys from the object into this entry.
    void readGeneric(const boost::json::value& v);
    // Writes the keys of the entry, in writer order (W: json::TextWriter or json::TreeWriter).
    template <class W>
    void writeGeneric(W& out) const;
};

// The availability fields of a sellable entry.
struct LimitedAvailability {
    std::optional<std::int64_t> disponibilita;
    std::optional<std::int64_t> disponibilitaBase;
    std::optional<std::int64_t> disponibilitaAssoluta;
    std::optional<std::int64_t> disponibilitaAssolutaBase;
    std::optional<std::int64_t> reorderThreshold;
    std::optional<std::int64_t> minimumOrderQuantity;
    bool notAvailable = false;

    friend bool operator==(const LimitedAvailability&, const LimitedAvailability&) = default;
};

// The sellable entry carried by order rows.
class Item : public GenericItem, public LimitedAvailability, public DatabaseObject {
  public:
    Item() = default;
    static Item create();

    static Item fromJson(const boost::json::value& v);
    // The same, read in place into a box of its own.
    static SharedBox<Item> sharedFromJson(const boost::json::value& v);
    // The seven availability keys, then the entry's keys.
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    Item copy() const { return *this; }

    // The tip row's item: its id is the object id of "TIP".
    bool isTip() const;
    // The item of a composed item's virtual rows, which never reach the server.
    bool isVirtualComposedItem() const { return id == "COMPOSEDBLOCKITEM"; }

    std::string storeName() const override { return "items"; }
    // The id; an item without one has no key (std::logic_error).
    std::string key() const override;

    friend bool operator==(const Item& a, const Item& b) {
        return static_cast<const GenericItem&>(a) == b && static_cast<const LimitedAvailability&>(a) == b;
    }

  private:
    void readItem(const boost::json::value& v);
    template <class W>
    void writeItem(W& out) const;
};

// A group of entries, built only by the order cut for a printer; it has no reader.
class Tag : public GenericItem, public DatabaseObject {
  public:
    // Carried as held; this system never sets them.
    boost::json::value padre;
    boost::json::value columnQuantity;

    Tag() = default;
    static Tag create();

    // "padre" and "columnQuantity", then the entry's keys.
    boost::json::value toJson() const;
    Tag copy() const { return *this; }

    std::string storeName() const override { return "tags"; }
    std::string key() const override { return id.value_or(""); }
};

}  // namespace km
