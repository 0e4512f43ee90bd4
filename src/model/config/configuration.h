#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/json/fwd.hpp>
#include <boost/json/value.hpp>

#include "foundation/json_fwd.h"
#include "foundation/ordered_map.h"
#include "model/catalogue/sell_department.h"
#include "model/catalogue/statistic_export_stat_spec.h"
#include "model/catalogue/tip_preset.h"
#include "model/config/api_connector_spec.h"
#include "model/config/asterisk_pbx_config.h"
#include "model/config/cost_center.h"
#include "model/config/dynamic_barcode_pattern.h"
#include "model/config/notification_channel.h"
#include "model/config/order_management.h"
#include "model/config/qel_menu.h"
#include "model/config/sale_target.h"
#include "model/config/shop_definition.h"
#include "model/config/signage_config.h"
#include "model/config/stock_config_section.h"
#include "model/config/storage_descriptor.h"
#include "model/customers/discount.h"
#include "model/customers/discount_code_config_section.h"
#include "model/customers/fattura_elettronica_config.h"
#include "model/customers/fidelity_card_config_section.h"
#include "model/customers/money_acceptor.h"
#include "model/customers/payment.h"
#include "model/customers/reservation_config_section.h"
#include "model/customers/reservation_service.h"
#include "model/customers/scratch_card_config.h"
#include "model/customers/weight_scale_device.h"
#include "model/customers/welcome_ticket.h"
#include "model/printing/joined_printer_rule.h"
#include "model/printing/printer.h"
#include "model/printing/printer_mappings_scenario.h"
#include "model/shop/terminal.h"

namespace km {

// Course names by course level, in insertion order; level -1 is the course served at once.
using LevelDescriptions = OrderedMap<std::int64_t, std::string>;

// The shop configuration: one object per process, built with its defaults on first access and
// filled from each configuration document that the server sends. Every reader takes it afresh
// with Configuration::instance() at each use; the object is never replaced, so references to it
// stay valid.
//
// One member per document key, in the document's order; the member initialisers are the defaults
// of a key that a document lacks, except the three that the reader sets apart (fromJson).
// Credentials (`jwt`, `mqttToken`, and the passwords and keys inside the sections) are held in
// memory only and never reach the log.
class Configuration {
  public:
    static Configuration& instance();
    // Puts every setting back to its default (tests).
    static void resetForTests();

    LevelDescriptions levelDescriptions = defaultLevelDescriptions();
    // Before the first document, the "Horeca" default departments.
    std::vector<SellDepartment> sellDepartments = horecaSellDepartments();
    std::vector<Printer> printers;
    std::vector<Terminal> terminals;
    std::vector<CostCenter> costCenters;
    std::vector<Payment> payments;
    bool orderPaymentsManually = false;
    std::vector<Discount> discounts;
    bool orderDiscountsManually = false;
    std::vector<Discount> productDiscounts;
    std::vector<MoneyAcceptor> moneyAcceptors;
    std::optional<std::vector<std::string>> voidReasons;
    std::optional<std::string> id;  // JSON "_id"
    std::string groupCode = "INVALID";
    std::string shopCode = "INVALID";
    std::optional<std::string> resellerCode;
    // Required in a document; before the first one, every field empty.
    ShopDefinition shop;
    // Decimals kept by a division that does not terminate.
    std::int64_t priceComputingDecimalPrecision = 4;
    // Decimals of final amounts.
    std::int64_t currencyDecimalPrecision = 2;
    // Decimals of weights.
    std::int64_t entityDecimals = 4;
    std::string defaultLanguage = "IT";
    std::string defaultCurrencySymbol = "EUR";
    bool isNegativeVariantQuantityAllowed = true;
    bool isNegativeSublevelPriceAllowed = false;
    bool printPricesOnOrder = false;
    bool printNullItemsOnBill = false;
    bool showCoverDialogAtOrderStart = false;
    bool inheritContextStatTags = true;
    bool printShopDefinitionOnNonFiscalBill = false;
    bool clearCountersOnDailyClosure = true;
    std::vector<std::string> enabledLanguages{"IT"};
    std::optional<std::string> nonFiscalBillPrompt;
    bool askReasonForVoid = false;
    // Drives the rounding flag of the cash payments (alignCashPaymentsRounding).
    bool enableCashRoundingWithFillerAndDiscount = false;
    bool enableCashRoundingHandledByFiscalPrinter = false;
    bool enableItemSortingOnOrder = false;
    bool enableItemSortingOnBill = false;
    std::string dateFormat = "d/M/y";
    std::string timeFormat = "HH:mm";
    // The notification service of the notification printers.
    std::string apiUrl = defaultApiUrl();
    std::string mqttServer;
    std::optional<std::string> mqttToken;
    std::string operatorApiUrl = defaultOperatorApiUrl();
    std::string imagesApiUrl = defaultImagesApiUrl();
    std::string cdnBase = defaultCdnBase();
    std::optional<std::string> logoPrimaryColor;
    StorageDescriptor storage;
    std::string dashboardUrl = defaultDashboardUrl();
    std::string splitBillDescription = "PASTO CONVENZIONATO";
    std::string printOrderMode = "all";
    std::string ticketOverflowMode = "deny";
    std::string summaryPrintMode = "single";
    std::optional<std::vector<std::string>> summaryExcludedPrinters;
    bool summaryPrintItemsInSummaryWhenWithOtherItems = false;
    std::optional<std::string> jwt;
    std::int64_t staleTableThreshold = 15;
    std::int64_t tableCompactionMinOrders = 10;
    std::int64_t tableCompactionMinDays = 14;
    // Seconds.
    std::int64_t printBillWaitTimeout = 30;
    std::int64_t printConnectionTimeout = 5;
    std::optional<FatturaElettronicaConfig> fatturaElettronicaConfig;
    std::optional<std::vector<std::string>> barAllowedPayments;
    std::optional<std::vector<std::string>> barAllowedDiscounts;
    std::optional<std::vector<JoinedPrinterRule>> joinedPrinters;
    std::int64_t syncRetry = 3;
    std::string logoImg;
    std::string infoImg;
    std::string printLogoImg;
    // The server set-up opens the log file when set.
    bool enableLogging = false;
    // Log lines are written in batches.
    bool bufferedLogging = false;
    // The syslog server's address.
    std::optional<std::string> loggingServer;
    // The choice of the work directory.
    std::string windowsWorkDirectory = "auto";
    std::int64_t daysToKeepData = 30;
    std::int64_t featureLevel = 0;
    std::optional<std::string> softwareVersion;
    bool acceptTakeAwayAndDeliveryOrderAskingAddressAtEnd = false;
    std::optional<OrderManagement> orderManagement;
    std::optional<ReservationService> reservationService;
    // None before the first document; a document without it gives the default settings.
    std::optional<QelMenu> qelMenu;
    std::optional<std::vector<APIConnectorSpec>> apiConnectors;
    std::optional<std::vector<SaleTarget>> saleTargets;
    std::optional<WelcomeTicket> welcomeTicket;
    std::optional<ReservationConfigSection> reservationConfigSection;
    std::optional<std::vector<NotificationChannel>> notificationChannels;
    std::optional<std::vector<WeightScaleDevice>> weightScaleDevices;
    bool doNotConsiderComposedItemInJoinedRulesEvaluation = false;
    bool doNotNotifyKitchenMonitorsOnBill = false;
    // Replaced by the server's notification "updateFavoriteCustomers".
    std::optional<std::vector<std::string>> favoriteCustomersIds;
    std::optional<FidelityCardConfigSection> fidelityCardConfigSection;
    std::optional<DiscountCodeConfigSection> discountCodeConfigSection;
    std::optional<StockConfigSection> stockConfigSection;
    std::optional<SignageConfig> signageConfig;
    std::string ticketFillerDescription = "PAREGGIATORE TICKET";
    std::int64_t ticketFillerSellDepartment = 1;  // a sell-department id
    std::int64_t tableUnlockCodeDuration = 60;
    std::int64_t tableLockDefaultDuration = 10;
    std::int64_t robotLockDefaultDuration = 10;
    std::optional<std::int64_t> midnightDailyClosureMinutesSinceMidnight;
    std::optional<std::vector<DynamicBarcodePattern>> dynamicBarcodesPatterns;
    std::optional<ScratchCardConfig> scratchCardConfig;
    std::optional<std::vector<std::string>> dailyTotalPrintingAutomations;
    bool enableKitchenMonitorMappings = false;
    std::optional<std::vector<PrinterMappingsScenario>> printerMappingsScenarios;
    bool tableColorIsPermanent = false;
    std::int64_t tableWarningMinutes = 30;
    std::int64_t tableCriticalMinutes = 60;
    std::string tableStatePaletteName = "Corvane";
    bool liveTableStatusEnabled = false;
    bool liveRoomTotalsEnabled = false;
    bool workingStatusEnabled = false;
    bool resetProductAvailabilityEveryDay = false;
    bool pviIsFromGroup = false;
    bool handleVATFreeWithDifferentBill = false;
    bool tipsEnabled = false;
    std::int64_t tipSellDepartmentId = 1;  // a sell-department id
    std::vector<TipPreset> tipPresets;
    std::optional<std::vector<Robot>> robotConfigurations;
    bool delayNonFiscalBillSync = false;
    bool disableOrderBlocks = false;
    bool keepLastOrderMenu = false;
    bool adminProtected = false;
    bool enableTableRanks = false;
    bool disableIncrementalSync = false;
    bool disableSyncDownloadPendingGuard = false;
    bool doNotPrintOnlyExemptBill = false;
    bool forceExemptBillsAsFiscal = false;
    bool disableTableOverflowCheck = false;
    std::optional<std::vector<std::string>> groupingTags;
    std::optional<AsteriskPBXConfig> asteriskPBXConfig;
    // Any JSON value, kept as received.
    std::optional<boost::json::value> setupNotes;
    std::optional<std::string> dbServer;
    std::optional<std::vector<StatisticExportStatSpec>> statisticExportStatSpecs;
    std::optional<std::vector<std::string>> withdrawalReasons;
    std::optional<std::vector<std::string>> depositReasons;
    bool requireFondoCassa = false;
    // Numbered copies kept of older log files.
    std::optional<std::int64_t> logsToRetain;
    std::optional<std::int64_t> maskingSellDepartmentId;  // a sell-department id
    bool useDirectSellScreenForBar = false;
    std::string fallbackLanguage = "IT";
    std::string syncMode = "auto";

    // Fills the one configuration from a document and returns it. The document is read whole into
    // a new configuration first, which replaces the settings in force only once it has read: a
    // document that fails (a value of the wrong type, no "shop", a course level that is no integer,
    // a section's own failure) throws JsonError naming the key path and leaves the configuration
    // in force as it was. Then the cash payments are aligned with the rounding setting.
    static Configuration& fromJson(const boost::json::value& document);
    // Every key in the document's order, empty values as null.
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;

    // Sets "round_5_cents" of every payment of type "cash" to the rounding setting.
    void alignCashPaymentsRounding();
    // The department of `sellDepartments` with that id; none when no department or more than one
    // has it.
    std::optional<SellDepartment> sellDepartmentById(std::int64_t id) const;

    // The course names of a document's "levelDescriptions": null gives the eleven default names;
    // otherwise an object whose keys are integers in decimal and whose values are texts, and only
    // those levels.
    static LevelDescriptions levelDescriptionsFromJson(const boost::json::value& v);
    // "Subito" for -1, then "Prima portata" to "Decima portata" for 1 to 10; a new map each call.
    static LevelDescriptions defaultLevelDescriptions();
    // The online-menu settings of a document's "qelMenu": null gives the default settings.
    static QelMenu qelMenuFromJson(const boost::json::value& v);

    // The service addresses used until a document names them: neutral placeholders over https, set
    // when the program is built (KM_DEFAULT_API_URL, KM_DEFAULT_OPERATOR_API_URL with "/api/v1",
    // KM_DEFAULT_CDN_BASE, KM_DEFAULT_DASHBOARD_URL); the images service is the API service's
    // address with "/storage". The environment variable KM_API_URL, when set, replaces the API
    // service's address.
    static std::string defaultApiUrl();
    static std::string defaultOperatorApiUrl();
    static std::string defaultImagesApiUrl();
    static std::string defaultCdnBase();
    static std::string defaultDashboardUrl();
    // Makes the process-wide logger read its settings from this configuration (done on first
    // access; again after a logger is replaced in tests).
    static void installLoggerSettings();

  private:
    Configuration() = default;
    // The document reader's starting point: no sell departments and no online-menu settings yet,
    // which the document's keys give.
    struct ForDocument {};
    explicit Configuration(ForDocument) : sellDepartments() {}
    // Only the configuration itself replaces its settings: the document reader and the reset.
    Configuration(Configuration&&) = default;
    Configuration& operator=(Configuration&&) = default;
    Configuration(const Configuration&) = delete;
    Configuration& operator=(const Configuration&) = delete;

    static std::vector<SellDepartment> horecaSellDepartments();
};

}  // namespace km
