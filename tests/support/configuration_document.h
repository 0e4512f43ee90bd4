/*
 * Builds JSON text in two stages: first an ordered list of keys with their finished value texts,
 * then one object joined from that list. Four arrays grow with the requested counts, while the
 * other values are fixed. Many structured values pass through their model type's own reader and
 * writer before they enter the list; the remaining ones are literals that must already stand in
 * final form. Because the list exists before the joining, a caller can replace, drop or add
 * entries and then join them. The functions share no state, and the literals contain no clock or
 * random value.
 */
#pragma once

// A full shop configuration document as the server sends it: every key with a value other than its
// default, every section filled, and as many payments, sell departments and terminals as asked.
// Each section is given in the exact form its own writer gives it, so that reading the document
// and writing it back gives the same text. Shared by the configuration's tests and its benchmark.

#include <string>
#include <utility>
#include <vector>

#include "foundation/json.h"
#include "model/config/configuration.h"

namespace km::test {

// The counts are independent of each other, and a count of zero or less gives an empty array,
// since the loop for it never runs. Other entries name fixed ids whatever the counts are, for
// example pay-1 and pay-2 in barAllowedPayments and term-1 in the money acceptor, so a smaller
// document can hold references to records that it does not contain.
struct ConfigurationDocumentSize {
    // Three payments give cash, card and cheque; six are needed before each kind appears once.
    int payments = 3;
    // Two departments show the rates 10 and 22. The first service is department 3 and the first
    // VAT-free one is department 5, so a test that needs those cases must ask for more.
    int sellDepartments = 2;
    // Two terminals are one of each type: the first is a POS and the second a KitchenMonitor.
    int terminals = 2;
    // Four printers use each base name once, including the one fiscal printer. Fixed entries refer
    // to these names, such as Bar in summaryExcludedPrinters and Cassa in welcomeTicket.
    int printers = 4;
};

// The text that the record's writer gives for the record read from `input`.
template <class R>
std::string canonicalRecord(const std::string& input) {
    // The input may have its keys in another order or its values in another accepted form, because
    // only what the record's toJson writes reaches the result. For the same reason, a key that the
    // reader or the writer leaves out is absent here too, and comparing a later round trip with
    // this text does not show it. Errors from parsing or reading are not caught, so a malformed
    // literal stops the building of the document.
    return km::json::serialize(R::fromJson(km::json::parse(input)).toJson());
}

// Nothing is escaped, so the text must hold no quotation mark, backslash or control character. The
// plain key names used here meet this.
inline std::string quoted(const std::string& text) {
    return '"' + text + '"';
}

// The document's keys with their JSON texts, in the document's order.
inline std::vector<std::pair<std::string, std::string>> configurationDocumentEntries(
    ConfigurationDocumentSize size) {
    // The array is assembled as text around records that are already serialized, so its brackets
    // and commas have to be written by hand, without spaces.
    std::string departments = "[";
    // Counting starts at 1 because the counter is also the department's id, which
    // ticketFillerSellDepartment and similar entries refer to by number.
    for (int i = 1; i <= size.sellDepartments; ++i) {
        if (i > 1) departments += ",";
        const std::string n = std::to_string(i);
        // The counter picks the case. The test for a multiple of 5 comes before the odd/even one,
        // so department 5 is VAT-free with rate "0" and nature "N4" instead of getting rate "10".
        // Department 3 has rate "10" and is a service, and department 4 has rate "22" and is a
        // good. The nature's literal carries its own quotation marks because its alternative is a
        // bare null. Each choice stands in parentheses since + binds tighter than ?:.
        departments += canonicalRecord<SellDepartment>(
            R"({"id":)" + n + R"(,"description":"Reparto )" + n + R"(","isVatFree":)" +
            (i % 5 == 0 ? "true" : "false") + R"(,"vatRate":")" +
            (i % 5 == 0 ? "0"
             : i % 2    ? "10"
                        : "22") +
            R"(","vatExemptionNature":)" + (i % 5 == 0 ? R"("N4")" : "null") +
            R"(,"createdAt":"2024-01-15T09:30:00.000Z","updatedAt":"2024-03-01T10:00:00.000Z",)"
            R"("objectType":")" +
            (i % 3 ? "good" : "service") + R"(","externalData":["ext-)" + n + R"("],"version":2})");
    }
    departments += "]";

    std::string payments = "[";
    // The order matters: cash comes first, so the first payment, which is the preferred one, is
    // also the one with cash rounding.
    const char* kinds[] = {"cash", "card", "cheque", "ticket", "credit", "satispay"};
    // Counting starts at 0 here because the counter indexes the kinds; the visible number is one
    // higher, so the first payment is pay-1.
    for (int i = 0; i < size.payments; ++i) {
        if (i > 0) payments += ",";
        const std::string n = std::to_string(i + 1);
        // The divisor must equal the number of kinds: a smaller one would leave kinds unused, a
        // larger one would read past the array. Holding the kind as a std::string makes the later
        // comparison with "cash" compare characters and not pointers.
        const std::string kind = kinds[i % 6];
        // Only the first payment is preferred, while the rounding flag follows the kind. With
        // seven payments the last has counter 6, which wraps to cash: it becomes pay-7 with
        // round_5_cents "1" but isPreferredPayment false. The id ma1 is that of the single entry
        // in moneyAcceptors, so the two must change together.
        payments += canonicalRecord<Payment>(
            R"({"id":"pay-)" + n + R"(","type":")" + kind + R"(","name":"Pagamento )" + n + R"(","code":"P)" +
            n + R"(","isPreferredPayment":)" + (i == 0 ? "true" : "false") +
            R"(,"statTags":["sala"],"canBeUsedOnTakeAway":true,"moneyAcceptorIds":["ma1"],)"
            R"("flags":{"round_5_cents":")" +
            (kind == "cash" ? "1" : "0") + R"("},"descrizione":[{"main":true,"contenuto":"Pagamento )" + n +
            R"(","lingua":"IT"}],"billDescription":[{"main":true,"contenuto":"PAG )" + n +
            R"(","lingua":"IT"}]})");
    }
    payments += "]";

    std::string terminals = "[";
    for (int i = 1; i <= size.terminals; ++i) {
        if (i > 1) terminals += ",";
        const std::string n = std::to_string(i);
        // Odd numbers give a POS and even ones a KitchenMonitor, but the kitchenMonitor section is
        // filled for both, so that its reading and writing is exercised on every terminal. The
        // number goes in bare for cashId and inside quotation marks elsewhere. The mapping's
        // target for terminal 2 is "Cucina2", without a space, which differs from the name "Cucina
        // 2" that a fifth printer gets.
        terminals += canonicalRecord<Terminal>(
            R"({"_id":"term-)" + n + R"(","sn":"SN)" + n + R"(","type":")" +
            (i % 2 ? "POS" : "KitchenMonitor") + R"(","description":"Postazione )" + n +
            R"(","menuIDS":["m1","m2"],"cashId":)" + n +
            R"(,"needsLoginWithPin":true,"kitchenMonitor":{"virtualPrinterName":"Cucina,Pizzeria",)"
            R"("workFlow":"chinese","startStopEnabled":true},"deliveredEnabled":true,)"
            R"("printerMappings":{"mappings":[{"fromPrinter":"Cucina","toPrinter":"Cucina)" +
            n + R"("}]},"statTags":["sala"],"pin":"1234","flags":{"f15":"1","money_calc_in_cents":"1"}})");
    }
    terminals += "]";

    std::string printers = "[";
    // The position decides the kind of printer: the last name, Cassa, falls on remainder 3, which
    // the record below makes the fiscal one.
    const char* printerNames[] = {"Cucina", "Pizzeria", "Bar", "Cassa"};
    for (int i = 0; i < size.printers; ++i) {
        if (i > 0) printers += ",";
        // Four named printers, then numbered ones of the same kinds.
        const std::string name = printerNames[i % 4] + (i < 4 ? "" : " " + std::to_string(i / 4 + 1));
        // Type and transport test the same remainder, so a fiscal printer always goes with
        // epson_ws and the others with tcp. Counter 5 gives "Pizzeria 2" as escpos over tcp, with
        // 25 as the last part of its address; counter 7 gives "Cassa 2" as epson_fiscal over
        // epson_ws, with 27. That last part is 20 plus the counter, so it stays within 255 for up
        // to 236 printers.
        printers += canonicalRecord<Printer>(
            R"({"name":")" + name + R"(","description":"Stampante )" + name + R"(","type":")" +
            (i % 4 == 3 ? "epson_fiscal" : "escpos") + R"(","address":"192.168.1.)" + std::to_string(20 + i) +
            R"(","transport":")" + (i % 4 == 3 ? "epson_ws" : "tcp") +
            R"(","isOrderPrinter":true,"languages":["IT"],"flags":{"copies":"2","talloon":"1"}})");
    }
    printers += "]";

    // This is still input text, not the record's written form; it is converted where the discounts
    // entry is built. Its id is the one that barAllowedDiscounts lists.
    const std::string discount =
        R"({"id":"disc-1","type":"discount","name":"Sconto 10%","isPercentage":true,"value":"10",)"
        R"("applyBefore":true,"descrizione":[{"main":true,"contenuto":"Sconto 10%","lingua":"IT"}]})";
    // Read by the same record type as the discount above, but with other keys filled: it leaves
    // out isPercentage and adds the stat tags, so the two together cover more of the type.
    const std::string productDiscount =
        R"({"id":"pdisc-1","type":"discount","name":"Omaggio","value":"2.5","statTags":["pizze"],)"
        R"("applyToStatTags":true})";

    // Neighbouring raw literals are joined into one string at compile time, so a piece that ends
    // between two keys must carry the comma itself. The amounts are deliberately left as the
    // reader gets them, "10" in one section and "12,5" with a decimal comma in another; the
    // document holds whatever form the record writes for them.
    const std::string qelMenu = canonicalRecord<QelMenu>(
        R"({"minRequiredOrderVersion":7,"shortAppLink":"https://app.example.com/s","appBundleId":"com.example.menu",)"
        R"("customDestinations":[{"IT":["Tavolo"],"EN":["Table"]}],"general":{"online":false,"minOrderable":"10"},)"
        R"("payment":{"how":{"card":true},"when":"PAGAPRIMA"},"accountSMS":{"username":"trattoria",)"
        R"("password":"sms-pw","isActive":true},"customQRTemplate":{"file":"qr.png","qrW":200,"qrH":200,)"
        R"("text":{"size":18,"font":"Arial"}},"openingTime":{"LU":[{"dalle":"12:00","alle":"15:00"}]},)"
        R"("creditCardInformation":{"nexiObject":{"isActive":true,"macPassword":"mac","alias":"A1"}},)"
        R"("fidelityCoupon":{"isActive":true,"threshold":10,"value":5},"appVersion":{"ios":"3.2","android":"3.1"},)"
        R"("deliveryObject":{"deliveryActive":true,"areas":[{"id":"a1","name":"Centro",)"
        R"("vertices":[{"latitude":45.0,"longitude":9.25}]}]},"selfOrdering":{"selfOrderingActive":true,)"
        R"("minOrderable":"12,5"},"printerMappings":{"mappings":[{"fromPrinter":"Cucina","toPrinter":"Pizzeria"}]},)"
        R"("dynamicHomePageSettings":{"enabled":true,"title":"Benvenuti","buttons":[{"dxVertical":10,)"
        R"("title":"Ordina","action":{"action":"askQr"},"shape":"rectangle"}]},"qrExpirationMinutes":30,)"
        R"("flags":{"dematerialize_bill":"1"},"mandatoryRoles":["cassiere"]})");

    // A vector of pairs keeps this order, which a sorted map would lose, and the order is part of
    // the text that a round trip is compared with. Each value is a complete JSON text: strings
    // carry their quotation marks within the raw literal, as in R"("GRP1")", while numbers and
    // booleans stand bare. Values that do not go through canonicalRecord, such as costCenters or
    // welcomeTicket, must be typed with exactly the key order and spacing that the writer
    // produces. A single record in a list gets its brackets added around it.
    return {
        {"levelDescriptions", R"({"-1":"Subito","1":"Antipasti","2":"Primi","3":"Secondi","4":"Dolci"})"},
        {"sellDepartments", departments},
        {"printers", printers},
        {"terminals", terminals},
        {"costCenters", R"([{"id":"cc1","name":"Sala"},{"id":"cc2","name":"Asporto"}])"},
        {"payments", payments},
        {"orderPaymentsManually", "true"},
        {"discounts", "[" + canonicalRecord<Discount>(discount) + "]"},
        {"orderDiscountsManually", "true"},
        {"productDiscounts", "[" + canonicalRecord<Discount>(productDiscount) + "]"},
        {"moneyAcceptors", "[" +
                               canonicalRecord<MoneyAcceptor>(
                                   R"({"id":"ma1","description":"Cassa automatica","type":"cashmatic",)"
                                   R"("address":"192.168.1.40:8080","enabledTerminalIds":["term-1"],)"
                                   R"("options":{"currency":"EUR"}})") +
                               "]"},
        {"voidReasons", R"(["Errore","Cliente"])"},
        {"_id", R"("65f0c2a1e4d3b2c1a09f8e77")"},
        {"groupCode", R"("GRP1")"},
        {"shopCode", R"("SHOP42")"},
        {"resellerCode", R"("RES7")"},
        {"shop", canonicalRecord<ShopDefinition>(
                     R"({"name":"Da Mario","description":"Trattoria","address":"Via Roma 1","city":"Milano",)"
                     R"("vatCode":"01234567890","geolocation":{"latitude":45.4642,"longitude":9.19}})")},
        {"priceComputingDecimalPrecision", "6"},
        {"currencyDecimalPrecision", "3"},
        {"entityDecimals", "3"},
        {"defaultLanguage", R"("EN")"},
        {"defaultCurrencySymbol", R"("CHF")"},
        {"isNegativeVariantQuantityAllowed", "false"},
        {"isNegativeSublevelPriceAllowed", "true"},
        {"printPricesOnOrder", "true"},
        {"printNullItemsOnBill", "true"},
        {"showCoverDialogAtOrderStart", "true"},
        {"inheritContextStatTags", "false"},
        {"printShopDefinitionOnNonFiscalBill", "true"},
        {"clearCountersOnDailyClosure", "false"},
        {"enabledLanguages", R"(["IT","EN","DE"])"},
        {"nonFiscalBillPrompt", R"("Preconto")"},
        {"askReasonForVoid", "true"},
        {"enableCashRoundingWithFillerAndDiscount", "true"},
        {"enableCashRoundingHandledByFiscalPrinter", "true"},
        {"enableItemSortingOnOrder", "true"},
        {"enableItemSortingOnBill", "true"},
        {"dateFormat", R"("dd/MM/yyyy")"},
        {"timeFormat", R"("H:mm")"},
        {"apiUrl", R"("https://api.shop.example.com")"},
        {"mqttServer", R"("mqtt.example.com")"},
        {"mqttToken", R"("mqtt-token-value")"},
        {"operatorApiUrl", R"("https://operators.shop.example.com/api/v1")"},
        {"imagesApiUrl", R"("https://api.shop.example.com/storage")"},
        {"cdnBase", R"("https://cdn.shop.example.com")"},
        {"logoPrimaryColor", R"("#C62828")"},
        {"storage", R"({"backend":"s3","sourceId":"bucket-1"})"},
        {"dashboardUrl", R"("https://dashboard.shop.example.com")"},
        {"splitBillDescription", R"("BUONO PASTO")"},
        {"printOrderMode", R"("new")"},
        {"ticketOverflowMode", R"("allow")"},
        {"summaryPrintMode", R"("multiple")"},
        {"summaryExcludedPrinters", R"(["Bar"])"},
        {"summaryPrintItemsInSummaryWhenWithOtherItems", "true"},
        {"jwt", R"("eyJhbGciOi.payload.signature")"},
        {"staleTableThreshold", "20"},
        {"tableCompactionMinOrders", "12"},
        {"tableCompactionMinDays", "7"},
        {"printBillWaitTimeout", "45"},
        {"printConnectionTimeout", "8"},
        {"fatturaElettronicaConfig",
         canonicalRecord<FatturaElettronicaConfig>(
             R"({"CedentePrestatore":{"DatiAnagrafici":{"IdFiscaleIVA":{"IdPaese":"IT","IdCodice":"01234567890"},)"
             R"("Anagrafica":{"Denominazione":"Da Mario srl"},"RegimeFiscale":"RF01"},"Sede":{"Indirizzo":"Via Roma",)"
             R"("NumeroCivico":"1","CAP":"20121","Comune":"Milano","Provincia":"MI","Nazione":"IT"}},)"
             R"("Username":"shop","Password":"pw","TipiPagamento":["MP01","MP08"]})")},
        {"barAllowedPayments", R"(["pay-1","pay-2"])"},
        {"barAllowedDiscounts", R"(["disc-1"])"},
        {"joinedPrinters",
         "[" +
             canonicalRecord<JoinedPrinterRule>(
                 R"({"type":"sjoin","payload":"P","printerName":"Cucina","withPrinters":["Bar"]})") +
             "]"},
        {"syncRetry", "5"},
        {"logoImg", R"("logo.png")"},
        {"infoImg", R"("info.png")"},
        {"printLogoImg", R"("print-logo.png")"},
        {"enableLogging", "true"},
        {"bufferedLogging", "true"},
        {"loggingServer", R"("192.168.1.10")"},
        {"windowsWorkDirectory", R"("localappdata")"},
        {"daysToKeepData", "60"},
        {"featureLevel", "2"},
        {"softwareVersion", R"("4.12.0")"},
        {"acceptTakeAwayAndDeliveryOrderAskingAddressAtEnd", "true"},
        {"orderManagement",
         canonicalRecord<OrderManagement>(
             R"({"ordersBySlot":4,"orderMargin":20,"slotDuration":10,"defaultOrderType":"takeaway",)"
             R"("highlightedProductDescription":"Consigliato"})")},
        {"reservationService",
         canonicalRecord<ReservationService>(
             R"({"disableReservationService":true,"startOfReservationPeriod":"2024-06-01T00:00:00.000Z",)"
             R"("tableRegions":[{"id":"reg1","descriptions":[]}]})")},
        {"qelMenu", qelMenu},
        {"apiConnectors",
         "[" +
             canonicalRecord<APIConnectorSpec>(
                 R"({"name":"Tomato AI Direct","apiKey":"k-123","serviceApiKey":"s-456",)"
                 R"("userName":"shop1","url":"https://connector.example.com/api","production":true,)"
                 R"("params":{"pushDelayMinutes":"12"}})") +
             "]"},
        {"saleTargets",
         "[" +
             canonicalRecord<SaleTarget>(
                 R"({"id":"0b6f3c1e-8a4d-4f7e-9c2b-1d5e6f7a8b9c","description":"Obiettivo estate",)"
                 R"("start":"2024-06-01T00:00:00.000Z","expiration":"2024-09-01T00:00:00.000Z",)"
                 R"("value":"15000.5","statTags":["estate"]})") +
             "]"},
        {"welcomeTicket", R"({"active":true,"text":"Benvenuti!","printer":"Cassa","excludeOnBar":true})"},
        {"reservationConfigSection",
         canonicalRecord<ReservationConfigSection>(
             R"({"shopDescription":"Da Mario","primaryColor":"#C62828","tableNotificationOffset":15,)"
             R"("shop":{"name":"Da Mario"},"extraQuestions":[{"key":"allergie","type":"string"}]})")},
        {"notificationChannels",
         "[" +
             canonicalRecord<NotificationChannel>(
                 R"({"type":"email","username":"mailer","password":"pw","apiKey":"key",)"
                 R"("serverAddress":"smtp.example.com","senderName":"Da Mario"})") +
             "]"},
        {"weightScaleDevices",
         "[" +
             canonicalRecord<WeightScaleDevice>(R"({"id":"s1","type":"dibal","description":"Bilancia banco",)"
                                                R"("address":"192.168.1.50:3001"})") +
             "]"},
        {"doNotConsiderComposedItemInJoinedRulesEvaluation", "true"},
        {"doNotNotifyKitchenMonitorsOnBill", "true"},
        {"favoriteCustomersIds", R"(["cust-1","cust-2"])"},
        {"fidelityCardConfigSection",
         R"({"printReportOnEachBill":false,"rechargeChangeOnFidelityCard":true,"rechargeTicketChangeOnFidelityCard":false})"},
        {"discountCodeConfigSection",
         R"({"printCouponOnChange":true,"askCustomer":false,"disableCashChangeCoupon":true})"},
        {"stockConfigSection",
         canonicalRecord<StockConfigSection>(R"({"warehouses":[{"code":"W1","description":"Cantina"}],)"
                                             R"("autoUnload":{"enabled":true,"defaultWarehouse":"W1"}})")},
        {"signageConfig", canonicalRecord<SignageConfig>(
                              R"({"enabled":true,"layout":"menu_ticker","menuRefreshSeconds":120})")},
        {"ticketFillerDescription", R"("PAREGGIO")"},
        {"ticketFillerSellDepartment", "2"},
        {"tableUnlockCodeDuration", "90"},
        {"tableLockDefaultDuration", "15"},
        {"robotLockDefaultDuration", "20"},
        {"midnightDailyClosureMinutesSinceMidnight", "180"},
        {"dynamicBarcodesPatterns",
         R"([{"id":"bp1","prefix":"21","pattern":"PPPPPWWWWWC","exactLength":false}])"},
        {"scratchCardConfig", R"({"minimumLength":20,"significantPartLength":6,"enable":true})"},
        {"dailyTotalPrintingAutomations", R"(["Cassa"])"},
        {"enableKitchenMonitorMappings", "true"},
        {"printerMappingsScenarios",
         "[" +
             canonicalRecord<PrinterMappingsScenario>(
                 R"({"active":false,"automaticallySelectable":true,"id":"s-1","name":"Sera",)"
                 R"("scopes":[{"scope":"room","id":"r1","description":"Sala grande"}],)"
                 R"("printerMappings":{"mappings":[{"fromPrinter":"Cucina","toPrinter":"Pizzeria"}]}})") +
             "]"},
        {"tableColorIsPermanent", "true"},
        {"tableWarningMinutes", "25"},
        {"tableCriticalMinutes", "50"},
        {"tableStatePaletteName", R"("Classica")"},
        {"liveTableStatusEnabled", "true"},
        {"liveRoomTotalsEnabled", "true"},
        {"workingStatusEnabled", "true"},
        {"resetProductAvailabilityEveryDay", "true"},
        {"pviIsFromGroup", "true"},
        {"handleVATFreeWithDifferentBill", "true"},
        {"tipsEnabled", "true"},
        {"tipSellDepartmentId", "3"},
        {"tipPresets", "[" +
                           canonicalRecord<TipPreset>(
                               R"({"id":"t1","name":"Dieci","type":"fixed","value":"2.5","sortOrder":3})") +
                           "]"},
        {"robotConfigurations",
         "[" +
             canonicalRecord<Robot>(R"({"active":false,"connector":"Keenon Robot","id":"rb1","name":"Robby",)"
                                    R"("serialNumber":"SN1","location":"Sala","lockDuration":30})") +
             "]"},
        {"delayNonFiscalBillSync", "true"},
        {"disableOrderBlocks", "true"},
        {"keepLastOrderMenu", "true"},
        {"adminProtected", "true"},
        {"enableTableRanks", "true"},
        {"disableIncrementalSync", "true"},
        {"disableSyncDownloadPendingGuard", "true"},
        {"doNotPrintOnlyExemptBill", "true"},
        {"forceExemptBillsAsFiscal", "true"},
        {"disableTableOverflowCheck", "true"},
        {"groupingTags", R"(["pizze","bevande"])"},
        {"asteriskPBXConfig",
         R"({"enabled":true,"host":"pbx.example.com","username":"ami","password":"pw","port":5038})"},
        {"setupNotes", R"({"note":"installato","passi":[1,2.5,"tre"],"ok":true})"},
        {"dbServer", R"("db.example.com")"},
        {"statisticExportStatSpecs",
         "[" +
             canonicalRecord<StatisticExportStatSpec>(
                 R"({"uuid":"u1","name":"Vendite","type":"userExport","fields":[{"code":"billId","titleOverride":"Conto"}],"spanPaymentsOnRows":true,"considerVoidedToo":false})") +
             "]"},
        {"withdrawalReasons", R"(["Versamento"])"},
        {"depositReasons", R"(["Fondo cassa"])"},
        {"requireFondoCassa", "true"},
        {"logsToRetain", "5"},
        {"maskingSellDepartmentId", "4"},
        {"useDirectSellScreenForBar", "true"},
        {"fallbackLanguage", R"("EN")"},
        {"syncMode", R"("manual")"},
    };
}

// Values are inserted as they are and nothing is checked, so a value that is not valid JSON makes
// the whole text invalid, and a key given twice appears twice. An empty list gives {}. The entries
// syncRetry with 5 and logoImg with "logo.png" become {"syncRetry":5,"logoImg":"logo.png"}.
inline std::string joinDocument(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::string text = "{";
    for (const auto& [key, value] : entries) {
        // A length of 1 means that only the opening brace is there, so the first entry gets no
        // comma. Each entry adds at least its quotation marks and colon, which makes the test hold
        // for all later ones.
        if (text.size() > 1) text += ",";
        text += quoted(key) + ":" + value;
    }
    return text + "}";
}

// Without an argument the sizes are the defaults of the struct. Each call parses and writes all
// the records again, so a measurement of reading the document should build the text beforehand.
inline std::string configurationDocument(ConfigurationDocumentSize size = {}) {
    return joinDocument(configurationDocumentEntries(size));
}

}  // namespace km::test
