#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace km {

// The shop configuration: one object per process, built with its defaults on first access and
// overwritten in place by each configuration document from the server, so references to it stay
// valid. Every reader takes it afresh with Configuration::instance() at each use.
class Configuration {
  public:
    static Configuration& instance();
    // Puts every setting back to its default (tests).
    static void resetForTests();

    std::string shopCode = "INVALID";
    std::int64_t priceComputingDecimalPrecision = 4;
    std::int64_t currencyDecimalPrecision = 2;
    std::string defaultLanguage = "IT";
    std::string defaultCurrencySymbol = "EUR";
    bool isNegativeVariantQuantityAllowed = true;
    bool isNegativeSublevelPriceAllowed = false;
    bool enableItemSortingOnOrder = false;
    bool enableItemSortingOnBill = false;
    bool doNotConsiderComposedItemInJoinedRulesEvaluation = false;
    std::string apiUrl = defaultApiUrl();
    std::int64_t printBillWaitTimeout = 30;
    std::int64_t printConnectionTimeout = 5;
    bool enableLogging = false;
    bool bufferedLogging = false;
    std::optional<std::int64_t> logsToRetain;
    std::optional<std::string> loggingServer;
    std::string windowsWorkDirectory = "auto";
    bool enableCashRoundingWithFillerAndDiscount = false;

    // The API service address used until a document names one: the build's setting
    // KM_DEFAULT_API_URL, overridden by the environment variable KM_API_URL when set.
    static std::string defaultApiUrl();
    // Makes the process-wide logger read its settings from this configuration (done on first
    // access; again after a logger is replaced in tests).
    static void installLoggerSettings();

  private:
    Configuration();
    // Only the configuration itself copies its fields (the reset and, later, the document reader).
    Configuration(const Configuration&) = default;
    Configuration& operator=(const Configuration&) = default;
};

}  // namespace km
