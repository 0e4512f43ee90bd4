/*
 * Reads and writes catalogue entries as JSON and works out their price, load and slice count.
 * Reading has two stages: a key table whose errors reach the caller, then a guarded group whose
 * JsonError is logged and leaves the entry partly filled. Writing emits the table's keys and then
 * the remaining ones by hand, through one template that serves both the text and the tree writer.
 * Items write their availability keys ahead of the generic ones but read them last; tags write two
 * keys of their own first.
 */
#include "item.h"

#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string_view>

#include "foundation/field_order.h"
#include "foundation/flag_definition.h"
#include "foundation/functions.h"
#include "foundation/json.h"
#include "foundation/logger.h"
#include "foundation/money.h"
#include "lenient_codecs.h"

namespace km {

namespace {

using GI = GenericItem;
using Helpers = ItemDescriptionContextHelpers;

// ---- codecs --------------------------------------------------------------------------------------

// The value's text form as an ISO-8601 date-time; a text that does not parse keeps the default.
struct TextFormDate : json::ValueWriting<TextFormDate> {
    using ValueWriting::write;
    // A string is parsed as it stands, any other kind through its text form. On failure the target
    // is left untouched and false is returned, which for "createdAt" leads to the fallback given
    // in the key table.
    bool read(const json::value& v, DateTime& out) const {
        auto d = v.is_string() ? DateTime::parse(v.get_string()) : DateTime::parse(json::textForm(v));
        if (!d) return false;
        out = *d;
        return true;
    }
    template <class W>
    void write(W& out, const DateTime& d) const {
        json::writeDate(out, d);
    }
};

// The value's text form split at every ","; written joined again.
struct CommaSeparated {
    // Empty pieces are kept: "a,,b" gives "a", "" and "b". An empty text gives one empty name, so
    // after a read the list has at least one element.
    bool read(const json::value& v, std::vector<std::string>& out) const {
        const std::string text = json::textForm(v);
        out.clear();
        std::size_t start = 0;
        for (std::size_t comma; (comma = text.find(',', start)) != std::string::npos; start = comma + 1)
            out.push_back(text.substr(start, comma - start));
        // The piece after the last comma, or the whole text without one. When the text ends in a
        // comma, start equals its length, which substr accepts: "a," gives "a" and "".
        out.push_back(text.substr(start));
        return true;
    }
    json::value write(const std::vector<std::string>& names) const { return json::value(joined(names)); }
    template <class W>
    void write(W& out, const std::vector<std::string>& names) const {
        out.string(joined(names));
    }
    // Both writers go through here, so tree and text output agree. An empty list and a list of one
    // empty name both give "", which reads back as one empty name.
    static std::string joined(const std::vector<std::string>& names) {
        std::string text;
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (i) text.push_back(',');
            text += names[i];
        }
        return text;
    }
};

// A decimal that must travel as text; a text that does not parse reads as none.
struct DecimalTextOrNone : json::MoneyWriting<DecimalTextOrNone> {
    using MoneyWriting::write;
    bool read(const json::value& v, Decimal& out) const {
        auto d = Decimal::parse(json::asText(v));
        if (!d) return false;
        out = std::move(*d);
        return true;
    }
};

// Null both without properties and with properties that have no tag list. The pointer leads into
// the item, so it is good only while the item lives and its properties stay unchanged.
const std::vector<std::string>* constraintTagsOf(const GI& item) {
    return item.extraProps && item.extraProps->constraintTags ? &*item.extraProps->constraintTags : nullptr;
}

// The property's constraint tags, [] without any.
template <class W>
void writeConstraintTags(const GI& item, W& out) {
    if (const auto* tags = constraintTagsOf(item)) {
        json::TextList{}.write(out, *tags);
    } else {
        out.beginArray();
        out.endArray();
    }
}

// ---- the entry's own keys ------------------------------------------------------------------------

// Writer order of keys 1 to 40; the descriptions, prices, suggested products and properties follow
// by hand (writeGeneric). "constraintTags" belongs to the properties and is only written here.
const json::Fields<GI>& genericFields() {
    static const json::Fields<GI> f{
        json::field("_id", &GI::id, json::Text{}),
        json::field("ccrvn", &GI::ccrvn, json::Text{}),
        json::fieldWrittenWhenUnset("active", &GI::active, json::Bool{}, false),
        json::field("img", &GI::img, json::Text{}),
        json::field("icon", &GI::icon, json::Text{}),
        json::listOrEmptyField("barCodes", &GI::barCodes, json::TextList{}),
        json::listOrEmptyField("packageBarcodes", &GI::packageBarcodes,
                               json::List<json::Record<PackageBarcode>>{}),
        json::listOrEmptyField("tags", &GI::tags, json::TextList{}),
        json::listOrEmptyField("statTags", &GI::statTags, json::TextList{}),
        json::listOrEmptyField("varIngr", &GI::varIngr, json::TextList{}),
        json::listOrEmptyField("suggestedProducts", &GI::suggestedProducts, json::TextList{}),
        json::field("scalaPeso", &GI::scalaPeso, json::Text{}),
        json::fieldWrittenWhenUnset("stampante", &GI::stampante, CommaSeparated{}, ""),
        // Without a readable date the entry is created now.
        json::field("createdAt", &GI::createdAt, TextFormDate{}).orElse([](GI& r) {
            r.createdAt = DateTime::nowUtc();
        }),
        json::field("updatedAt", &GI::updatedAt, TextFormDate{}),
        json::field("deletedAt", &GI::deletedAt, TextFormDate{}),
        json::fieldWrittenWhenUnset("tipo", &GI::tipo, json::ProductType{}, "INVALID"),
        json::custom<GI>(
            "constraintTags", [](GI&, const json::value&) {},
            [](const GI& r, auto& out) { writeConstraintTags(r, out); }, json::WriteOnly),
        json::field("color", &GI::color, json::Text{}),
        json::field("tableColor", &GI::tableColor, json::Text{}),
        json::field("orderOrdering", &GI::orderOrdering, json::Int<>{}),
        json::field("billOrdering", &GI::billOrdering, json::Int<>{}),
        json::field("priceComputeCode", &GI::priceComputeCode, json::Text{}),
        json::field("printerMappings", &GI::printerMappings, json::Record<PrinterMappings>{}),
        json::field("productionCost", &GI::productionCost, DecimalTextOrNone{}),
        json::field("readOnly", &GI::readOnly, json::Bool{}),
        json::listOrEmptyField("externalCodes", &GI::externalCodes, json::TextList{}),
        json::field("plu", &GI::plu, json::Text{}),
        json::field("chargeablePoints", &GI::chargeablePoints, DecimalTextOrNone{}),
        // Read straight into place: a composed item built by default costs ids and descriptions.
        json::custom<GI>(
            "composedItem", [](GI& r, const json::value& v) { r.composedItem = ComposedItem::fromJson(v); },
            [](const GI& r) { return r.composedItem ? r.composedItem->toJson() : json::value(nullptr); }),
        json::field("perCoverOrderability", &GI::perCoverOrderability, json::Int<>{}),
        json::field("riderLoadCapacityClass", &GI::riderLoadCapacityClass,
                    json::RiderLoadCapacityClassCodec{}),
        json::baseField<GI>("flags", &ObjectWithGenericFlags::flags, json::TextMap{}),
        // The legacy load gives both the whole load and, unless "plFrac" is present, the fraction.
        json::custom<GI>(
            "prodLoad",
            [](GI& r, const json::value& v) {
                // A load of 1.5 sets prodLoad to 2 and plFrac to 1.5. Both are assigned, so a
                // whole load also clears the fraction; a "plFrac" key read afterwards then
                // replaces it.
                LegacyProdLoad load = GI::parseLegacyProdLoad(&v);
                r.prodLoad = load.whole;
                r.plFrac = std::move(load.fraction);
            },
            [](const GI& r) { return r.prodLoad ? json::value(*r.prodLoad) : json::value(nullptr); }),
        json::custom<GI>(
            "plFrac", [](GI& r, const json::value& v) { r.plFrac = string2MoneyOrNull(v); },
            [](const GI& r) { return r.plFrac ? json::value(r.plFrac->toString()) : json::value(nullptr); }),
        json::field("prodTime", &GI::prodTime, json::Int<>{}),
        json::field("forcedParentPriceListId", &GI::forcedParentPriceListId, json::Text{}),
        json::field("slNum", &GI::slNum, json::Int<>{}),
        json::field("slDen", &GI::slDen, json::Int<>{}),
        json::listOrEmptyField("varGroups", &GI::varGroups, json::List<json::Record<VariantGroup>>{}),
    };
    return f;
}

// The first group of the reader, in its own order: the first wrong key is the one reported.
const json::Fields<GI>& firstGroupFields() {
    // "prodLoad" must stay ahead of "plFrac": the other way round, the fraction derived from the
    // load would overwrite the explicit one. "constraintTags" is absent because its table entry is
    // for writing; its value is read with the properties in the second group.
    static constexpr auto kOrder = std::to_array<std::string_view>({"_id",
                                                                    "ccrvn",
                                                                    "active",
                                                                    "img",
                                                                    "icon",
                                                                    "barCodes",
                                                                    "packageBarcodes",
                                                                    "varIngr",
                                                                    "suggestedProducts",
                                                                    "scalaPeso",
                                                                    "stampante",
                                                                    "createdAt",
                                                                    "updatedAt",
                                                                    "deletedAt",
                                                                    "tipo",
                                                                    "tags",
                                                                    "externalCodes",
                                                                    "statTags",
                                                                    "color",
                                                                    "tableColor",
                                                                    "orderOrdering",
                                                                    "billOrdering",
                                                                    "priceComputeCode",
                                                                    "printerMappings",
                                                                    "productionCost",
                                                                    "readOnly",
                                                                    "plu",
                                                                    "chargeablePoints",
                                                                    "composedItem",
                                                                    "perCoverOrderability",
                                                                    "riderLoadCapacityClass",
                                                                    "flags",
                                                                    "prodLoad",
                                                                    "plFrac",
                                                                    "prodTime",
                                                                    "forcedParentPriceListId",
                                                                    "slNum",
                                                                    "slDen",
                                                                    "varGroups"});
    // Only the order differs from the writer's table: the field definitions come from there, so a
    // codec changed in genericFields() holds for reading and writing alike.
    static const json::Fields<GI> f = json::inKeyOrder(genericFields(), kOrder);
    return f;
}

// ---- the availability keys of an item ------------------------------------------------------------

const json::Fields<LimitedAvailability>& availabilityFields() {
    using L = LimitedAvailability;
    // The table is typed on the LimitedAvailability base, not on the item, which is why readItem
    // and writeItem cast the item to that base before using it.
    static const json::Fields<L> f{
        json::field("disponibilita", &L::disponibilita, json::LenientInt{}),
        json::field("disponibilitaBase", &L::disponibilitaBase, json::LenientInt{}),
        json::field("disponibilitaAssoluta", &L::disponibilitaAssoluta, json::LenientInt{}),
        json::field("disponibilitaAssolutaBase", &L::disponibilitaAssolutaBase, json::LenientInt{}),
        json::field("notAvailable", &L::notAvailable, json::Bool{}),
        json::field("reorderThreshold", &L::reorderThreshold, json::LenientInt{}),
        json::field("minimumOrderQuantity", &L::minimumOrderQuantity, json::LenientInt{}),
    };
    return f;
}

// ---- the guarded second group --------------------------------------------------------------------

template <class R>
std::vector<R> listOrEmpty(const json::object& o, std::string_view key) {
    // An absent key gives an empty list, not none, so an entry that was read has its prices set
    // even when there are none. underKey adds the key to the path that an error reports.
    std::vector<R> out;
    if (const json::value* v = json::member(o, key))
        json::underKey(key, [&] { json::List<json::Record<R>>{}.read(*v, out); });
    return out;
}

// Descriptions, prices, properties and suggested products. A step that fails sets nothing and ends
// the group; the item keeps what the earlier steps read.
void readSecondGroup(GI& item, const json::value& v, const json::object& o) {
    // The whole value is passed, not one member, because the descriptions are not gathered under a
    // single key here. The order of the steps decides what survives an error: a bad "extraProps"
    // keeps the descriptions and prices already read but leaves the suggested product objects
    // unread.
    item.descriptions = Helpers::itemDescriptionByContextFromJson(v);
    item.prezzo = listOrEmpty<ItemPrice>(o, "prezzo");
    if (const json::value* props = json::member(o, "extraProps"))
        item.extraProps = json::underKey("extraProps", [&] { return ItemProperties::fromJson(*props); });
    item.suggestedProductObjects = listOrEmpty<SuggestedProductObject>(o, "suggestedProductObjects");
    // The four top-level values below are stored inside the properties, so without an "extraProps"
    // member there is no place for them and they are ignored.
    if (!item.extraProps) return;
    // Four properties travel at the item's top level ("contraintTags" is written, never read).
    std::optional<bool> isFavorite;
    // The values are gathered in locals first. If a later one fails, none of the four is assigned
    // and the properties stay as their own reader left them.
    std::optional<bool> noProductionCost;
    std::optional<std::int64_t> manufacturingDays;
    std::vector<std::string> constraintTags;
    if (const json::value* f = json::member(o, "isFavorite"))
        isFavorite = json::underKey("isFavorite", [&] { return json::asBool(*f); });
    if (const json::value* n = json::member(o, "noProductionCost"))
        noProductionCost = json::underKey("noProductionCost", [&] { return json::asBool(*n); });
    if (const json::value* m = json::member(o, "manufacturingDays")) {
        std::int64_t days = 0;
        // When the codec returns false the days stay unset, without an error, and the group goes
        // on to the tags.
        if (json::IntegerOrDefault{}.read(*m, days)) manufacturingDays = days;
    }
    if (const json::value* c = json::member(o, "constraintTags"))
        json::underKey("constraintTags", [&] { json::TextList{}.read(*c, constraintTags); });
    // The top-level keys win over the same properties inside "extraProps", also when they are
    // absent: a missing "isFavorite" resets the property to none, and missing tags give a list
    // that is set but empty.
    item.extraProps->isFavorite = isFavorite;
    item.extraProps->noProductionCost = noProductionCost;
    item.extraProps->manufacturingDays = manufacturingDays;
    item.extraProps->constraintTags = std::move(constraintTags);
}

// ---- the item flag list --------------------------------------------------------------------------

GenericFlagSpec itemFlag(std::string key, std::string label, std::string description) {
    // Holds what the item flags have in common, so that the list below gives just a key, a label
    // and a description for each.
    return makeFlagDefinition("Flag articolo", "check_box", GenericFlagType::Boolean, std::move(key),
                              std::move(label), std::move(description), boost::json::value("0"));
}

}  // namespace

// ---- GenericItem ---------------------------------------------------------------------------------

const std::vector<GenericFlagSpec>& GenericItem::flagSpec() {
    // Built once, on first use, by a lambda that runs immediately; later calls return the same
    // list. The flags that need more than the common attributes are built first and then put into
    // the list at their places.
    static const std::vector<GenericFlagSpec> definitions = [] {
        GenericFlagSpec f6 =
            itemFlag("f6", "Non riproporzionare l'articolo quando viene inviato a Tomato",
                     "Quando viene inviato a Tomato, lascia il prezzo di questo articolo a 0 e "
                     "non riproporzionare le sue componenti");
        f6.featureKey = "tomato";
        GenericFlagSpec f11 =
            itemFlag("f11", "Specificatore di spicchi",
                     "Questo elemento determina gli spicchi di suddivisione del prodotto (es. "
                     "intero, metà, terzo, quarto, ...)");
        f11.numericAttribute = 27;
        GenericFlagSpec f12 =
            itemFlag("f12", "Forza il listino dell'articolo genitore",
                     "Quando questo formato viene applicato, il listino dell'articolo genitore "
                     "viene forzato a quello indicato in questo formato");
        // Refers to another flag of this list by its key, so a change of the key "f11" has to be
        // made here too.
        f12.conditionKey = "f11";
        f12.numericAttribute = 27;
        return std::vector<GenericFlagSpec>{
            itemFlag("dont_sort_child", "Non ordinare gli elementi alfabeticamente",
                     "Non ordinare le varianti, gli ingredienti e i messaggi dell'articolo alfabeticamente"),
            itemFlag("expand_widget_on_ext_desc", "Espandi lo widget su articoli a descrizione estesa",
                     "Se l'articolo ha una descrizione estesa, espandi l'elemento di menu verticalmente per "
                     "mostrare la descrizione completa"),
            itemFlag(
                "allow_price_override",
                "Consenti la modifica del prezzo nonostante l'operatore non abbia il diritto",
                "Consenti la modifica del prezzo dell'articolo nonostante l'operatore non abbia il diritto"),
            itemFlag("f4", "Ignora il prezzo a 0 dell'articolo nel controllo al conto",
                     "In fase di conto ignora il prezzo a 0 di questo articolo"),
            itemFlag("f5", "Eroga denaro", "Questo articolo provoca l'erogazione di denaro"),
            f6,
            itemFlag("f7", "Conta questo gruppo nelle comande",
                     "Gli articoli di questo gruppo devono essere contati nelle comande/riepiloghi"),
            itemFlag("f8", "Genera credito anticipato al tavolo",
                     "Quando questo articolo viene fatturato su un tavolo, il suo importo viene accreditato "
                     "come credito anticipato sul tavolo stesso"),
            itemFlag(
                "f9", "Aggiorna la disponibilità alla conferma di un carico magazzino",
                "Quando viene confermato un documento di carico magazzino, incrementa la disponibilità "
                "locale dell'articolo in base alla quantità caricata. Funziona solo per articoli venduti "
                "a pezzi e con disponibilità già configurata"),
            f11,
            f12,
        };
    }();
    return definitions;
}

// Shared by the create() functions of GenericItem, Item and Tag. The JSON readers do not call it:
// an entry that was read takes its active state and flags from its own data, not from these
// defaults.
void GenericItem::setNewEntryDefaults() {
    createdAt = DateTime::nowUtc();
    active = true;
    // The starting flags come from the same list that flagSpec() hands out, so a flag added there
    // is taken into account for new entries without a change here.
    flags = loadDefaultFlags(flagSpec(), std::nullopt);
}

GenericItem GenericItem::create() {
    GenericItem item;
    item.setNewEntryDefaults();
    return item;
}

// Fills this entry from a JSON object. An error in the first group reaches the caller, so fromJson
// returns no entry, while a JsonError in the second group is absorbed here and the entry is
// returned with what had been read by then.
void GenericItem::readGeneric(const boost::json::value& v) {
    const json::object& o = json::asObject(v);
    // The reader's own defaults for absent keys (the creation time is the field's own).
    tipo = ProductTypes::Invalid;
    // The defaults have to be set before readFields: set after it, they would wipe out what the
    // keys had given.
    packageBarcodes.emplace();
    suggestedProducts.emplace();
    json::readFields(firstGroupFields(), o, *this);
    // The guard covers the second group alone and catches JsonError alone. Any exception of
    // another type, such as a failed allocation, still leaves this method.
    try {
        readSecondGroup(*this, v, o);
    } catch (const JsonError& e) {
        // The message names the key path and what was wrong, never a value.
        MorvexLogger& log = Logging::logger();
        log.d([&] { return "Json error: " + std::string(e.what()); });
        log.d([] { return std::string("Stack: GenericItem.fromJson"); });
    }
}

// An optional list of records under its key, written as [] when unset.
template <class W, class R>
void writeListOrEmpty(W& out, std::string_view key, const std::optional<std::vector<R>>& list) {
    out.key(key);
    if (list) {
        json::List<json::Record<R>>{}.write(out, *list);
    } else {
        // The reader turns this [] into a list that is set but empty, so the difference between an
        // unset and an empty list is lost once an entry has been written and read again.
        out.beginArray();
        out.endArray();
    }
}

// Writes keys into an object that the caller has already opened and will close. That is what lets
// Item and Tag put their own keys into the same object ahead of these.
template <class W>
void GenericItem::writeGeneric(W& out) const {
    json::writeFields(genericFields(), *this, out);
    Helpers::writeItemDescriptions(descriptions, out);
    writeListOrEmpty(out, "prezzo", prezzo);
    writeListOrEmpty(out, "suggestedProductObjects", suggestedProductObjects);
    if (extraProps) {
        // These properties are repeated at the top level because the reader takes them from there.
        // An unset flag is written as false, so it reads back as false rather than none; unset
        // manufacturing days stay distinct as null. Without properties the three keys are left
        // out.
        out.key("isFavorite");
        out.boolean(extraProps->isFavorite.value_or(false));
        out.key("noProductionCost");
        out.boolean(extraProps->noProductionCost.value_or(false));
        out.key("manufacturingDays");
        if (extraProps->manufacturingDays) {
            out.integer(*extraProps->manufacturingDays);
        } else {
            out.null();
        }
        out.key("contraintTags");
        // The key table has already written the same tags under "constraintTags", which is the key
        // that the reader takes.
        writeConstraintTags(*this, out);
        out.key("extraProps");
        json::Record<ItemProperties>{}.write(out, *extraProps);
    } else {
        out.key("extraProps");
        out.null();
    }
}

// The template's body is in this source file, so callers elsewhere can link against just the
// writer types instantiated here. A further writer type needs a line of its own.
template void GenericItem::writeGeneric(json::TextWriter& out) const;
template void GenericItem::writeGeneric(json::TreeWriter& out) const;

GenericItem GenericItem::fromJson(const boost::json::value& v) {
    GenericItem item;
    item.readGeneric(v);
    return item;
}

// Gives the same keys in the same order as writeJson, since both wrap writeGeneric in one object;
// here the result is a value tree instead of text.
boost::json::value GenericItem::toJson() const {
    json::TreeWriter out;
    out.beginObject();
    writeGeneric(out);
    out.endObject();
    return out.release();
}

void GenericItem::writeJson(json::TextWriter& out) const {
    out.beginObject();
    writeGeneric(out);
    out.endObject();
}

// Searches in two passes, first for prices of the entry's own type, then for Product prices. A
// price of the own type therefore wins even when a Product price stands earlier in the list. For
// an entry of type Product, or of none, the second pass repeats the first. The pointer leads into
// the price list and is lost when that list changes; null means no match.
const ItemPrice* GenericItem::getItemPrice(const std::optional<std::string>& priceListId) const {
    if (!prezzo) return nullptr;
    for (ProductTypes kind : {tipo.value_or(ProductTypes::Product), ProductTypes::Product}) {
        for (const ItemPrice& price : *prezzo) {
            if (price.when != kind) continue;
            // Without a price list id, this test is skipped and the first price of the kind is
            // taken, whichever list it belongs to.
            if (priceListId && price.listino != priceListId) continue;
            return &price;
        }
    }
    return nullptr;
}

// The fraction goes before the whole load because the whole is rounded up when it comes from a
// legacy value: a load of 0.25 is kept as prodLoad 1 and plFrac 0.25, and 0.25 is the exact
// figure. None means that no load is known, which differs from a load of zero.
std::optional<Decimal> GenericItem::effectiveProdLoad() const {
    // An unset optional does not equal true, so the load becomes zero just when the property is
    // set and true.
    if (extraProps && extraProps->noProductionCost == true) return Decimal();
    if (plFrac) return plFrac;
    if (prodLoad) return Decimal::fromInt64(*prodLoad);
    return std::nullopt;
}

// An explicit slDen is returned as stored. Otherwise the count is the inverse of the load, rounded
// to the nearest integer: 0.25 gives 4, and 0.3 gives 3.33 and so 3. Without a load the result is
// 1.
std::int64_t GenericItem::effectiveSliceDenominator() const {
    if (slDen) return *slDen;
    const std::optional<Decimal> load = effectiveProdLoad();
    if (!load) return 1;
    const double d = load->toDouble();
    // Written as a negation so that NaN is caught along with zero and negative loads. Zero does
    // occur, for an entry marked as having no production cost, and would otherwise be divided by.
    if (!(d > 0)) return 1;
    // A load too small for a double gives a quotient beyond any integer: saturate.
    const double slices = std::round(1.0 / d);
    // As a double this limit is 2^63, one more than the largest 64-bit integer, hence the >=
    // rather than >. The test must come before the cast, which is undefined for a value out of
    // range.
    if (!std::isfinite(slices) || slices >= 9223372036854775807.0)
        return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(slices);
}

// Splits one legacy value into a whole load, rounded up, and the exact value when that is not
// whole: 0.25 gives 1 and 0.25, while 2 gives 2 and no fraction. An absent, null or unreadable
// value gives neither.
LegacyProdLoad GenericItem::parseLegacyProdLoad(const boost::json::value* value) {
    if (!value || value->is_null()) return {};
    std::optional<Decimal> d = string2MoneyOrNull(*value);
    if (!d) return {};
    // Rounds up by cutting the decimals and adding one if that made the value smaller: 1.5 is cut
    // to 1 and becomes 2. A negative value is already rounded up by the cut: -1.5 gives -1 and
    // nothing is added.
    Decimal ceiling = d->truncate(0);
    if (*d > ceiling) ceiling += Decimal(1);
    std::optional<std::int64_t> whole = ceiling.toInt64();
    // A value outside the 64-bit range is held at the nearest end of it, chosen by sign, so a
    // readable load still gives a whole part.
    if (!whole)
        whole = ceiling.isNegative() ? std::numeric_limits<std::int64_t>::min()
                                     : std::numeric_limits<std::int64_t>::max();
    return {whole, d->isWhole() ? std::nullopt : d};
}

// ---- Item ----------------------------------------------------------------------------------------

Item Item::create() {
    // GenericItem::create() cannot be reused, as it returns the base type; the shared defaults are
    // applied to an Item instead.
    Item item;
    item.setNewEntryDefaults();
    return item;
}

Item Item::fromJson(const boost::json::value& v) {
    Item item;
    item.readItem(v);
    return item;
}

// The item is filled in place inside the box, which spares a move or copy of a large object. If
// the reading throws, the box goes with it and the caller gets nothing.
SharedBox<Item> Item::sharedFromJson(const boost::json::value& v) {
    SharedBox<Item> box;
    box.emplace().readItem(v);
    return box;
}

// The generic part must be read first: it passes the value through asObject, while get_object
// below relies on the value being an object already. The availability keys are outside the guard
// of the second group, so an error in them reaches the caller, but a failure inside that group
// does not keep them from being read.
void Item::readItem(const boost::json::value& v) {
    readGeneric(v);
    json::readFields(availabilityFields(), v.get_object(), static_cast<LimitedAvailability&>(*this));
}

// Opens and closes the object itself, unlike writeGeneric, so toJson and writeJson just supply the
// writer.
template <class W>
void Item::writeItem(W& out) const {
    out.beginObject();
    json::writeFields(availabilityFields(), static_cast<const LimitedAvailability&>(*this), out);
    writeGeneric(out);
    out.endObject();
}

boost::json::value Item::toJson() const {
    json::TreeWriter out;
    writeItem(out);
    return out.release();
}

void Item::writeJson(json::TextWriter& out) const {
    writeItem(out);
}

// The tip article is known by a fixed id derived from the text "TIP", worked out once on the first
// call. An item without an id does not match.
bool Item::isTip() const {
    static const std::string kTipId = Functions::stringToObjectId("TIP");
    return id == kTipId;
}

// Throws rather than returning an empty key, under which items without an id would all fall
// together. The caller has to make sure that the id is set.
std::string Item::key() const {
    if (!id) throw std::logic_error("an item without id has no store key");
    return *id;
}

// ---- Tag -----------------------------------------------------------------------------------------

Tag Tag::create() {
    Tag tag;
    tag.setNewEntryDefaults();
    return tag;
}

// The tag's two own keys come first, and writeGeneric then adds the common ones to the same open
// object.
boost::json::value Tag::toJson() const {
    json::TreeWriter out;
    out.beginObject();
    out.key("padre");
    out.value(padre);
    out.key("columnQuantity");
    out.value(columnQuantity);
    writeGeneric(out);
    out.endObject();
    return out.release();
}

}  // namespace km
