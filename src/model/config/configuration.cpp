/*
 * Keeps the one settings object of the process and fills it from JSON documents. A table pairs
 * document keys with members and codecs, and serves both reading and writing. A document is read
 * into a separate object that starts from the defaults, goes through the cash rounding step there,
 * and is then moved into the shared object that instance() returns. Creating the shared object
 * also gives the logger a callback that reads its settings from it. The functions at the end
 * supply defaults, which member initialisers call each time a configuration is built.
 */
#include "configuration.h"

#include <cstdlib>

#include "foundation/json_fields.h"
#include "foundation/logger.h"
#include "model/table_record.h"

#ifndef KM_DEFAULT_API_URL
// Applies only when the build does not define the macro, so a definition given to the compiler
// wins and the code still compiles without one; the three below work alike.
#define KM_DEFAULT_API_URL ""
#endif
#ifndef KM_DEFAULT_OPERATOR_API_URL
#define KM_DEFAULT_OPERATOR_API_URL ""
#endif
#ifndef KM_DEFAULT_CDN_BASE
#define KM_DEFAULT_CDN_BASE ""
#endif
#ifndef KM_DEFAULT_DASHBOARD_URL
#define KM_DEFAULT_DASHBOARD_URL ""
#endif

namespace km {

namespace {

using C = Configuration;

// Serves plain vectors such as `printers` as well as optional ones such as `joinedPrinters`. When
// a document lacks the key, the plain kind ends up an empty vector and the optional kind none.
template <class R>
using Records = json::List<json::Record<R>>;
// "levelDescriptions": integer keys in decimal, text values.
struct LevelDescriptionsCodec {
    // Replaces `out` as a whole instead of adding to it, so the default course names that the
    // member starts with do not survive next to those of the document. A failed read leaves by
    // exception, hence the constant true.
    bool read(const json::value& v, LevelDescriptions& out) const {
        out = Configuration::levelDescriptionsFromJson(v);
        return true;
    }
    // Uses the same map codec that levelDescriptionsFromJson reads with, so what is written can be
    // read back: level -1 goes out under the key "-1". Change the key format in both places
    // together.
    json::value write(const LevelDescriptions& m) const { return json::IntKeyMap<json::Text>{}.write(m); }
};

// The document's keys in their order, each with its member and codec. A key that a document lacks
// or holds as null leaves the member at the value of the configuration the reader starts from.
const json::Fields<C>& documentFields() {
    // Built once, on the first read or write. A member without a row here is neither read nor
    // written: after each document it is back at its initialiser's value, because the reader
    // starts from a fresh object. Moving a row changes the order of the written keys. Only "shop"
    // is marked as required.
    static const json::Fields<C> f{
        json::field("levelDescriptions", &C::levelDescriptions, LevelDescriptionsCodec{}),
        json::field("sellDepartments", &C::sellDepartments, Records<SellDepartment>{}),
        json::field("printers", &C::printers, Records<Printer>{}),
        json::field("terminals", &C::terminals, Records<Terminal>{}),
        json::field("costCenters", &C::costCenters, Records<CostCenter>{}),
        json::field("payments", &C::payments, Records<Payment>{}),
        json::field("orderPaymentsManually", &C::orderPaymentsManually, json::Bool{}),
        json::field("discounts", &C::discounts, Records<Discount>{}),
        json::field("orderDiscountsManually", &C::orderDiscountsManually, json::Bool{}),
        json::field("productDiscounts", &C::productDiscounts, Records<Discount>{}),
        json::field("moneyAcceptors", &C::moneyAcceptors, Records<MoneyAcceptor>{}),
        json::field("voidReasons", &C::voidReasons, json::TextList{}),
        json::field("_id", &C::id, json::Text{}),
        json::field("groupCode", &C::groupCode, json::Text{}),
        json::field("shopCode", &C::shopCode, json::Text{}),
        json::field("resellerCode", &C::resellerCode, json::Text{}),
        json::field("shop", &C::shop, json::Record<ShopDefinition>{}, json::Required),
        json::field("priceComputingDecimalPrecision", &C::priceComputingDecimalPrecision, json::Int<>{}),
        json::field("currencyDecimalPrecision", &C::currencyDecimalPrecision, json::Int<>{}),
        json::field("entityDecimals", &C::entityDecimals, json::Int<>{}),
        json::field("defaultLanguage", &C::defaultLanguage, json::Text{}),
        json::field("defaultCurrencySymbol", &C::defaultCurrencySymbol, json::Text{}),
        json::field("isNegativeVariantQuantityAllowed", &C::isNegativeVariantQuantityAllowed, json::Bool{}),
        json::field("isNegativeSublevelPriceAllowed", &C::isNegativeSublevelPriceAllowed, json::Bool{}),
        json::field("printPricesOnOrder", &C::printPricesOnOrder, json::Bool{}),
        json::field("printNullItemsOnBill", &C::printNullItemsOnBill, json::Bool{}),
        json::field("showCoverDialogAtOrderStart", &C::showCoverDialogAtOrderStart, json::Bool{}),
        json::field("inheritContextStatTags", &C::inheritContextStatTags, json::Bool{}),
        json::field("printShopDefinitionOnNonFiscalBill", &C::printShopDefinitionOnNonFiscalBill,
                    json::Bool{}),
        json::field("clearCountersOnDailyClosure", &C::clearCountersOnDailyClosure, json::Bool{}),
        json::field("enabledLanguages", &C::enabledLanguages, json::TextList{}),
        json::field("nonFiscalBillPrompt", &C::nonFiscalBillPrompt, json::Text{}),
        json::field("askReasonForVoid", &C::askReasonForVoid, json::Bool{}),
        json::field("enableCashRoundingWithFillerAndDiscount", &C::enableCashRoundingWithFillerAndDiscount,
                    json::Bool{}),
        json::field("enableCashRoundingHandledByFiscalPrinter", &C::enableCashRoundingHandledByFiscalPrinter,
                    json::Bool{}),
        json::field("enableItemSortingOnOrder", &C::enableItemSortingOnOrder, json::Bool{}),
        json::field("enableItemSortingOnBill", &C::enableItemSortingOnBill, json::Bool{}),
        json::field("dateFormat", &C::dateFormat, json::Text{}),
        json::field("timeFormat", &C::timeFormat, json::Text{}),
        json::field("apiUrl", &C::apiUrl, json::Text{}),
        json::field("mqttServer", &C::mqttServer, json::Text{}),
        json::field("mqttToken", &C::mqttToken, json::Text{}),
        json::field("operatorApiUrl", &C::operatorApiUrl, json::Text{}),
        json::field("imagesApiUrl", &C::imagesApiUrl, json::Text{}),
        json::field("cdnBase", &C::cdnBase, json::Text{}),
        json::field("logoPrimaryColor", &C::logoPrimaryColor, json::Text{}),
        json::field("storage", &C::storage, json::Record<StorageDescriptor>{}),
        json::field("dashboardUrl", &C::dashboardUrl, json::Text{}),
        json::field("splitBillDescription", &C::splitBillDescription, json::Text{}),
        json::field("printOrderMode", &C::printOrderMode, json::Text{}),
        json::field("ticketOverflowMode", &C::ticketOverflowMode, json::Text{}),
        json::field("summaryPrintMode", &C::summaryPrintMode, json::Text{}),
        json::field("summaryExcludedPrinters", &C::summaryExcludedPrinters, json::TextList{}),
        json::field("summaryPrintItemsInSummaryWhenWithOtherItems",
                    &C::summaryPrintItemsInSummaryWhenWithOtherItems, json::Bool{}),
        json::field("jwt", &C::jwt, json::Text{}),
        json::field("staleTableThreshold", &C::staleTableThreshold, json::Int<>{}),
        json::field("tableCompactionMinOrders", &C::tableCompactionMinOrders, json::Int<>{}),
        json::field("tableCompactionMinDays", &C::tableCompactionMinDays, json::Int<>{}),
        json::field("printBillWaitTimeout", &C::printBillWaitTimeout, json::Int<>{}),
        json::field("printConnectionTimeout", &C::printConnectionTimeout, json::Int<>{}),
        json::field("fatturaElettronicaConfig", &C::fatturaElettronicaConfig,
                    json::Record<FatturaElettronicaConfig>{}),
        json::field("barAllowedPayments", &C::barAllowedPayments, json::TextList{}),
        json::field("barAllowedDiscounts", &C::barAllowedDiscounts, json::TextList{}),
        json::field("joinedPrinters", &C::joinedPrinters, Records<JoinedPrinterRule>{}),
        json::field("syncRetry", &C::syncRetry, json::Int<>{}),
        json::field("logoImg", &C::logoImg, json::Text{}),
        json::field("infoImg", &C::infoImg, json::Text{}),
        json::field("printLogoImg", &C::printLogoImg, json::Text{}),
        json::field("enableLogging", &C::enableLogging, json::Bool{}),
        json::field("bufferedLogging", &C::bufferedLogging, json::Bool{}),
        json::field("loggingServer", &C::loggingServer, json::Text{}),
        json::field("windowsWorkDirectory", &C::windowsWorkDirectory, json::Text{}),
        json::field("daysToKeepData", &C::daysToKeepData, json::Int<>{}),
        json::field("featureLevel", &C::featureLevel, json::Int<>{}),
        json::field("softwareVersion", &C::softwareVersion, json::Text{}),
        json::field("acceptTakeAwayAndDeliveryOrderAskingAddressAtEnd",
                    &C::acceptTakeAwayAndDeliveryOrderAskingAddressAtEnd, json::Bool{}),
        json::field("orderManagement", &C::orderManagement, json::Record<OrderManagement>{}),
        json::field("reservationService", &C::reservationService, json::Record<ReservationService>{}),
        // A document without online-menu settings has the default ones.
        json::field("qelMenu", &C::qelMenu, json::Record<QelMenu>{}).orElse([](C& c) {
            // The reader's starting object has no online-menu settings, since the member has no
            // initialiser; without this step a document lacking the key would leave them none, the
            // state that stands for "no document yet".
            c.qelMenu.emplace();
        }),
        json::field("apiConnectors", &C::apiConnectors, Records<APIConnectorSpec>{}),
        json::field("saleTargets", &C::saleTargets, Records<SaleTarget>{}),
        json::field("welcomeTicket", &C::welcomeTicket, json::Record<WelcomeTicket>{}),
        json::field("reservationConfigSection", &C::reservationConfigSection,
                    json::Record<ReservationConfigSection>{}),
        json::field("notificationChannels", &C::notificationChannels, Records<NotificationChannel>{}),
        json::field("weightScaleDevices", &C::weightScaleDevices, Records<WeightScaleDevice>{}),
        json::field("doNotConsiderComposedItemInJoinedRulesEvaluation",
                    &C::doNotConsiderComposedItemInJoinedRulesEvaluation, json::Bool{}),
        json::field("doNotNotifyKitchenMonitorsOnBill", &C::doNotNotifyKitchenMonitorsOnBill, json::Bool{}),
        json::field("favoriteCustomersIds", &C::favoriteCustomersIds, json::TextList{}),
        json::field("fidelityCardConfigSection", &C::fidelityCardConfigSection,
                    json::Record<FidelityCardConfigSection>{}),
        json::field("discountCodeConfigSection", &C::discountCodeConfigSection,
                    json::Record<DiscountCodeConfigSection>{}),
        json::field("stockConfigSection", &C::stockConfigSection, json::Record<StockConfigSection>{}),
        json::field("signageConfig", &C::signageConfig, json::Record<SignageConfig>{}),
        json::field("ticketFillerDescription", &C::ticketFillerDescription, json::Text{}),
        json::field("ticketFillerSellDepartment", &C::ticketFillerSellDepartment, json::Int<>{}),
        json::field("tableUnlockCodeDuration", &C::tableUnlockCodeDuration, json::Int<>{}),
        json::field("tableLockDefaultDuration", &C::tableLockDefaultDuration, json::Int<>{}),
        json::field("robotLockDefaultDuration", &C::robotLockDefaultDuration, json::Int<>{}),
        json::field("midnightDailyClosureMinutesSinceMidnight", &C::midnightDailyClosureMinutesSinceMidnight,
                    json::Int<>{}),
        json::field("dynamicBarcodesPatterns", &C::dynamicBarcodesPatterns, Records<DynamicBarcodePattern>{}),
        json::field("scratchCardConfig", &C::scratchCardConfig, json::Record<ScratchCardConfig>{}),
        json::field("dailyTotalPrintingAutomations", &C::dailyTotalPrintingAutomations, json::TextList{}),
        json::field("enableKitchenMonitorMappings", &C::enableKitchenMonitorMappings, json::Bool{}),
        json::field("printerMappingsScenarios", &C::printerMappingsScenarios,
                    Records<PrinterMappingsScenario>{}),
        json::field("tableColorIsPermanent", &C::tableColorIsPermanent, json::Bool{}),
        json::field("tableWarningMinutes", &C::tableWarningMinutes, json::Int<>{}),
        json::field("tableCriticalMinutes", &C::tableCriticalMinutes, json::Int<>{}),
        json::field("tableStatePaletteName", &C::tableStatePaletteName, json::Text{}),
        json::field("liveTableStatusEnabled", &C::liveTableStatusEnabled, json::Bool{}),
        json::field("liveRoomTotalsEnabled", &C::liveRoomTotalsEnabled, json::Bool{}),
        json::field("workingStatusEnabled", &C::workingStatusEnabled, json::Bool{}),
        json::field("resetProductAvailabilityEveryDay", &C::resetProductAvailabilityEveryDay, json::Bool{}),
        json::field("pviIsFromGroup", &C::pviIsFromGroup, json::Bool{}),
        json::field("handleVATFreeWithDifferentBill", &C::handleVATFreeWithDifferentBill, json::Bool{}),
        json::field("tipsEnabled", &C::tipsEnabled, json::Bool{}),
        json::field("tipSellDepartmentId", &C::tipSellDepartmentId, json::Int<>{}),
        json::field("tipPresets", &C::tipPresets, Records<TipPreset>{}),
        json::field("robotConfigurations", &C::robotConfigurations, Records<Robot>{}),
        json::field("delayNonFiscalBillSync", &C::delayNonFiscalBillSync, json::Bool{}),
        json::field("disableOrderBlocks", &C::disableOrderBlocks, json::Bool{}),
        json::field("keepLastOrderMenu", &C::keepLastOrderMenu, json::Bool{}),
        json::field("adminProtected", &C::adminProtected, json::Bool{}),
        json::field("enableTableRanks", &C::enableTableRanks, json::Bool{}),
        json::field("disableIncrementalSync", &C::disableIncrementalSync, json::Bool{}),
        json::field("disableSyncDownloadPendingGuard", &C::disableSyncDownloadPendingGuard, json::Bool{}),
        json::field("doNotPrintOnlyExemptBill", &C::doNotPrintOnlyExemptBill, json::Bool{}),
        json::field("forceExemptBillsAsFiscal", &C::forceExemptBillsAsFiscal, json::Bool{}),
        json::field("disableTableOverflowCheck", &C::disableTableOverflowCheck, json::Bool{}),
        json::field("groupingTags", &C::groupingTags, json::TextList{}),
        json::field("asteriskPBXConfig", &C::asteriskPBXConfig, json::Record<AsteriskPBXConfig>{}),
        json::field("setupNotes", &C::setupNotes, json::Raw{}),
        json::field("dbServer", &C::dbServer, json::Text{}),
        json::field("statisticExportStatSpecs", &C::statisticExportStatSpecs,
                    Records<StatisticExportStatSpec>{}),
        json::field("withdrawalReasons", &C::withdrawalReasons, json::TextList{}),
        json::field("depositReasons", &C::depositReasons, json::TextList{}),
        json::field("requireFondoCassa", &C::requireFondoCassa, json::Bool{}),
        json::field("logsToRetain", &C::logsToRetain, json::Int<>{}),
        json::field("maskingSellDepartmentId", &C::maskingSellDepartmentId, json::Int<>{}),
        json::field("useDirectSellScreenForBar", &C::useDirectSellScreenForBar, json::Bool{}),
        json::field("fallbackLanguage", &C::fallbackLanguage, json::Text{}),
        json::field("syncMode", &C::syncMode, json::Text{}),
    };
    return f;
}

}  // namespace

Configuration& Configuration::instance() {
    // The local static makes the first caller build the object and later callers get the same one.
    // It is allocated with new and never deleted, so code that runs while the program shuts down
    // can still read it.
    static Configuration* singleton = [] {
        auto* c = new Configuration();
        // Runs while the static above is still being initialised. The callback it registers calls
        // instance(), so it must not be invoked before this initialiser has returned: entering the
        // initialisation again from the same thread is undefined behaviour.
        installLoggerSettings();
        return c;
    }();
    return *singleton;
}

void Configuration::installLoggerSettings() {
    // The callback captures nothing and fetches the configuration at each call. The logger
    // therefore gets the values of a newly read document the next time it asks, and fromJson need
    // not register anything again.
    Logging::logger().setSettingsSource([] {
        const Configuration& c = instance();
        LoggerSettings s;
        // Copies the four settings the logger takes from here, so the result holds no reference
        // into the configuration. Until a document gives a shop code, the logger is handed the
        // default "INVALID".
        s.bufferedLogging = c.bufferedLogging;
        s.logsToRetain = c.logsToRetain;
        s.loggingServer = c.loggingServer;
        s.shopCode = c.shopCode;
        return s;
    });
}

void Configuration::resetForTests() {
    // Moves a new default object into the existing one, so references to the configuration stay
    // valid. The default constructor is used here, not the document one: the "Horeca" departments
    // are back and the online-menu settings are none, as before the first document.
    instance() = Configuration();
    installLoggerSettings();
}

Configuration& Configuration::fromJson(const boost::json::value& document) {
    // A document's defaults differ from those before the first document in three keys: no sell
    // departments, the default online-menu settings, and "shop", which it must carry.
    Configuration read{ForDocument{}};
    // Works on the local object only, so an exception from here passes to the caller before
    // anything in force has changed. Keys that the document lacks keep the defaults built just
    // above, not the values of the previous document: a setting left out of a new document goes
    // back to its default.
    json::readFields(documentFields(), json::asObject(document), read);
    // Must come after the read, since it needs both the payments and the rounding setting, and
    // before the move, so that the settings in force never hold payments with an unaligned flag.
    read.alignCashPaymentsRounding();
    Configuration& current = instance();
    // Assigns into the same object, whose address stays the same, but its contents are replaced. A
    // pointer or reference to an element of a list, such as one payment or one printer, does not
    // survive this line and has to be fetched again.
    current = std::move(read);
    return current;
}

// Only the writing functions come from the macro; reading is written out above because it has to
// fill the shared object and align the payments.
KM_TABLE_RECORD_WRITE(Configuration, documentFields)

void Configuration::alignCashPaymentsRounding() {
    // The `km::` is needed: inside the class the plain name finds this member, which takes no
    // arguments and hides the namespace function that does the work.
    km::alignCashPaymentsRounding(payments, enableCashRoundingWithFillerAndDiscount);
}

// Goes through the whole list even after a match, because a second department with the same id may
// still follow. With ids 1, 2, 1, asking for 2 gives the second department, while asking for 1 or
// 3 gives none.
std::optional<SellDepartment> Configuration::sellDepartmentById(std::int64_t departmentId) const {
    const SellDepartment* found = nullptr;
    for (const auto& department : sellDepartments) {
        if (department.id != departmentId) continue;
        if (found) return std::nullopt;  // an id that two departments share names neither
        found = &department;
    }
    if (!found) return std::nullopt;
    // Hands out a copy instead of a pointer into `sellDepartments`, whose elements the next
    // document replaces.
    return found->copy();
}

LevelDescriptions Configuration::levelDescriptionsFromJson(const boost::json::value& v) {
    // Null stands for "not specified" and gets the defaults; an empty object is a different case
    // and gives a map without any level.
    if (v.is_null()) return defaultLevelDescriptions();
    LevelDescriptions levels;
    // The map starts empty and the defaults are not merged in: {"1": "Antipasti"} gives one entry,
    // and levels -1 and 2 then have no name.
    json::IntKeyMap<json::Text>{}.read(v, levels);
    return levels;
}

LevelDescriptions Configuration::defaultLevelDescriptions() {
    // The order of the entries is the order of the map, which puts -1 ahead of 1. Level 0 has no
    // entry, so code that looks up a name must be ready to find none.
    return {
        {-1, "Subito"},        {1, "Prima portata"},  {2, "Seconda portata"}, {3, "Terza portata"},
        {4, "Quarta portata"}, {5, "Quinta portata"}, {6, "Sesta portata"},   {7, "Settima portata"},
        {8, "Ottava portata"}, {9, "Nona portata"},   {10, "Decima portata"},
    };
}

QelMenu Configuration::qelMenuFromJson(const boost::json::value& v) {
    // The document table does not call this; it reaches the same default through its own `orElse`
    // step, so a change to the default belongs in both places.
    return v.is_null() ? QelMenu() : QelMenu::fromJson(v);
}

std::vector<SellDepartment> Configuration::horecaSellDepartments() {
    std::vector<SellDepartment> departments;
    // A missing "Horeca" group gives an empty list instead of a failure. Copies are stored so that
    // the configuration owns its departments apart from the shared default table. This runs for a
    // default-constructed configuration only: the document constructor initialises the list
    // itself, which overrides the member initialiser.
    if (const auto* horeca = SellDepartment::DefaultSellDepartments().get("Horeca"))
        for (const auto& [departmentId, department] : *horeca) departments.push_back(department.copy());
    return departments;
}

std::string Configuration::defaultApiUrl() {
    // An unset variable and one set to an empty text both fall through to the built-in address. It
    // is looked up at each call, thus again for each document read, and an "apiUrl" in the
    // document still takes precedence.
    if (const char* env = std::getenv("KM_API_URL"); env && *env) return env;
    return KM_DEFAULT_API_URL;
}

std::string Configuration::defaultOperatorApiUrl() {
    // The conversion to std::string comes first because two character literals cannot be joined
    // with `+`.
    return std::string(KM_DEFAULT_OPERATOR_API_URL) + "/api/v1";
}

std::string Configuration::defaultImagesApiUrl() {
    // Built on defaultApiUrl(), so KM_API_URL moves the images address too: a value A gives
    // A/storage. An "apiUrl" in a document does not, because this default is computed before the
    // document is read; the document has to give "imagesApiUrl" as well.
    return defaultApiUrl() + "/storage";
}

// Comes from the build alone, like the operator and dashboard addresses: KM_API_URL does not
// affect these three.
std::string Configuration::defaultCdnBase() {
    return KM_DEFAULT_CDN_BASE;
}

std::string Configuration::defaultDashboardUrl() {
    return KM_DEFAULT_DASHBOARD_URL;
}

}  // namespace km
