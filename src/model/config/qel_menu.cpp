/*
 * Maps the online menu's configuration to and from JSON, with one field table for each record
 * defined here and one large table for the menu itself. Nested records are converted by their own
 * types, some of them, such as PaymentSpec and OpeningTime, defined elsewhere. The menu also
 * carries generic flags, whose definitions come from flagSpec(). Both ways of making a menu, the
 * constructor and fromJson, pass those definitions to loadDefaultFlags, so a menu leaves either
 * one with its flags prepared.
 */
#include "qel_menu.h"

#include "foundation/flag_definition.h"
#include "foundation/money.h"
#include "model/table_record.h"

namespace km {

namespace {

const json::Fields<GeneralQelMenuData>& generalFields() {
    using G = GeneralQelMenuData;
    static const json::Fields<G> f{
        json::field("online", &G::online, json::Bool{}),
        json::field("hideIngredients", &G::hideIngredients, json::Bool{}),
        json::field("prodMaxVar", &G::prodMaxVar, json::Int<>{}),
        json::field("minOrderable", &G::minOrderable, json::MoneyOrZero{}),
        json::field("maxOrderable", &G::maxOrderable, json::MoneyOrZero{}),
        json::field("imageType", &G::imageType, json::Text{}),
        json::field("viewType", &G::viewType, json::Text{}),
        json::field("highResImages", &G::highResImages, json::Bool{}),
        json::field("fidelityCardThreshold", &G::fidelityCardThreshold, json::MoneyOrZero{}),
    };
    return f;
}

// One list of texts per language key; the member names are the keys themselves.
const json::Fields<CustomDestination>& destinationFields() {
    using D = CustomDestination;
    static const json::Fields<D> f{
        json::field("IT", &D::IT, json::TextList{}), json::field("DE", &D::DE, json::TextList{}),
        json::field("FR", &D::FR, json::TextList{}), json::field("ES", &D::ES, json::TextList{}),
        json::field("EN", &D::EN, json::TextList{}),
    };
    return f;
}

const json::Fields<QRText>& qrTextFields() {
    static const json::Fields<QRText> f{
        json::field("size", &QRText::size, json::Int<>{}),
        json::field("font", &QRText::font, json::Text{}),
        json::field("textX", &QRText::textX, json::Int<>{}),
        json::field("textY", &QRText::textY, json::Int<>{}),
        json::field("textMask", &QRText::textMask, json::Int<>{}),
    };
    return f;
}

// The text placement is a nested record inside the template. The template in turn is used three
// times: as the front and back of CustomQRCoordinates, and directly in the menu as
// "customQRTemplate".
const json::Fields<CustomQRTemplate>& templateFields() {
    using T = CustomQRTemplate;
    static const json::Fields<T> f{
        json::field("file", &T::file, json::Text{}), json::field("qrX", &T::qrX, json::Int<>{}),
        json::field("qrY", &T::qrY, json::Int<>{}),  json::field("qrW", &T::qrW, json::Int<>{}),
        json::field("qrH", &T::qrH, json::Int<>{}),  json::field("text", &T::text, json::Record<QRText>{}),
    };
    return f;
}

const json::Fields<CustomQRCoordinates>& coordinatesFields() {
    using C = CustomQRCoordinates;
    static const json::Fields<C> f{
        json::field("isActive", &C::isActive, json::Bool{}),
        json::field("file", &C::file, json::Text{}),
        json::field("front", &C::front, json::Record<CustomQRTemplate>{}),
        json::field("back", &C::back, json::Record<CustomQRTemplate>{}),
    };
    return f;
}

const json::Fields<AppVersion>& appVersionFields() {
    static const json::Fields<AppVersion> f{
        json::field("ios", &AppVersion::ios, json::Text{}),
        json::field("android", &AppVersion::android, json::Text{}),
    };
    return f;
}

// Key and member usually share a name, but "payment" fills paymentObject, so search for both when
// tracing it. No key is required at this level. What a nested record demands applies only when
// that record is present.
const json::Fields<QelMenu>& qelMenuFields() {
    using Q = QelMenu;
    // "flags" goes through baseField because the member is inherited: a pointer to it has the type
    // of a member of ObjectWithGenericFlags, not of QelMenu, so the record type is named
    // explicitly.
    static const json::Fields<Q> f{
        json::field("minRequiredOrderVersion", &Q::minRequiredOrderVersion, json::Int<>{}),
        json::field("shortAppLink", &Q::shortAppLink, json::Text{}),
        json::field("personalPwaUrl", &Q::personalPwaUrl, json::Text{}),
        json::field("privacyPageUrl", &Q::privacyPageUrl, json::Text{}),
        json::field("hasPrivateAppCustomerDB", &Q::hasPrivateAppCustomerDB, json::Bool{}),
        json::field("telegramChatID", &Q::telegramChatID, json::Text{}),
        json::field("appBundleId", &Q::appBundleId, json::Text{}),
        json::field("customDestinations", &Q::customDestinations,
                    json::List<json::Record<CustomDestination>>{}),
        json::field("general", &Q::general, json::Record<GeneralQelMenuData>{}),
        json::field("payment", &Q::paymentObject, json::Record<PaymentSpec>{}),
        json::field("accountSMS", &Q::accountSMS, json::Record<AccountSMS>{}),
        json::field("customQRTemplate", &Q::customQRTemplate, json::Record<CustomQRTemplate>{}),
        json::field("customQRCoordinates", &Q::customQRCoordinates, json::Record<CustomQRCoordinates>{}),
        json::field("openingTime", &Q::openingTime, json::Record<OpeningTime>{}),
        json::field("publicOpeningTime", &Q::publicOpeningTime, json::Record<OpeningTime>{}),
        json::field("creditCardInformation", &Q::creditCardInformation,
                    json::Record<CreditCardInformation>{}),
        json::field("fidelityCoupon", &Q::fidelityCoupon, json::Record<FidelityCoupon>{}),
        json::field("appVersion", &Q::appVersion, json::Record<AppVersion>{}),
        json::field("deliveryObject", &Q::deliveryObject, json::Record<DeliveryObject>{}),
        json::field("safePayAfter", &Q::safePayAfter, json::Record<SafePayAfter>{}),
        json::field("selfOrdering", &Q::selfOrdering, json::Record<SelfOrdering>{}),
        json::field("newWebappSelfOrdering", &Q::newWebappSelfOrdering, json::Bool{}),
        json::field("showPlusMinusButtons", &Q::showPlusMinusButtons, json::Bool{}),
        json::field("hideTagIcons", &Q::hideTagIcons, json::Bool{}),
        json::field("ignoreTakeAwayLoad", &Q::ignoreTakeAwayLoad, json::Bool{}),
        json::field("printerMappings", &Q::printerMappings, json::Record<PrinterMappings>{}),
        json::field("dynamicHomePageSettings", &Q::dynamicHomePageSettings,
                    json::Record<DynamicHomePageSettings>{}),
        json::field("qrExpirationMinutes", &Q::qrExpirationMinutes, json::Int<>{}),
        json::field("alwaysOpenDetail", &Q::alwaysOpenDetail, json::Bool{}),
        json::field("showBarCodeAtTheEnd", &Q::showBarCodeAtTheEnd, json::Bool{}),
        json::field("askCoverOnFirstOrder", &Q::askCoverOnFirstOrder, json::Bool{}),
        json::baseField<Q>("flags", &ObjectWithGenericFlags::flags, json::TextMap{}),
        json::field("mandatoryRoles", &Q::mandatoryRoles, json::TextList{}),
    };
    return f;
}

// Builds one yes/no flag of the bill group, so that the group's title, its second argument and the
// kind are written once. The value passed last is the text "0", not a JSON false, in keeping with
// the flags being stored as a map of texts. The strings are taken by value and moved on.
GenericFlagSpec billFlag(std::string key, std::string label, std::string description) {
    return makeFlagDefinition("Impostazioni relative al conto", "receipt", GenericFlagType::Boolean,
                              std::move(key), std::move(label), std::move(description),
                              boost::json::value("0"));
}

}  // namespace

KM_TABLE_RECORD_JSON(GeneralQelMenuData, generalFields)

KM_TABLE_RECORD_JSON(CustomDestination, destinationFields)

KM_TABLE_RECORD_JSON(QRText, qrTextFields)

KM_TABLE_RECORD_JSON(CustomQRTemplate, templateFields)

KM_TABLE_RECORD_JSON(CustomQRCoordinates, coordinatesFields)

KM_TABLE_RECORD_JSON(AppVersion, appVersionFields)

const std::vector<GenericFlagSpec>& QelMenu::flagSpec() {
    // The first argument of each entry is the flag's key. Changing it would part the flag from
    // values already stored under the old key, while the label and description can be reworded.
    // Being local to the function, the list is built on first use, so even a menu constructed
    // during static initialization of another file finds it ready.
    static const std::vector<GenericFlagSpec> definitions{
        billFlag("dematerialize_bill", "Dematerializza lo scontrino fiscale",
                 "Attiva l'opzione che dematerializza lo scontrino fiscale"),
        billFlag("always_print_dematerialized_bill", "Di default stampa lo scontrino dematerializzato",
                 "Attiva l'opzione che provvede anche a stampare lo scontrino dematerializzato"),
    };
    return definitions;
}

QelMenu::QelMenu() {
    // nullopt stands for "nothing stored", so the flags come from the definitions alone.
    flags = loadDefaultFlags(flagSpec(), std::nullopt);
}

QelMenu QelMenu::fromJson(const boost::json::value& v) {
    // Read into a menu without flags, so that the rebuild sees only the stored ones.
    QelMenu menu;
    // The constructor has just filled the flags. Without this reset, JSON that has no "flags" key
    // would leave those values in place, and the rebuild below would take them for stored ones.
    menu.flags.reset();
    // readFields fills an existing menu, which is what allows the reset to come first; readRecord
    // returns a record of its own and leaves no room for that step. If reading throws, the
    // half-filled menu is dropped and the caller gets none.
    json::readFields(qelMenuFields(), json::asObject(v), menu);
    // This must follow the read, which supplies the stored flags. For an empty object the flags
    // are still unset here, so the call matches the one in the constructor and gives the same
    // flags as a new menu.
    menu.flags = loadDefaultFlags(flagSpec(), menu.flags);
    return menu;
}

// Only the writing half is generated, because fromJson is written by hand above to rebuild the
// flags. Reading the menu through the table alone would skip that rebuild.
KM_TABLE_RECORD_WRITE(QelMenu, qelMenuFields)

}  // namespace km
