#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/json/fwd.hpp>

#include "foundation/database_object.h"
#include "foundation/date_time.h"
#include "foundation/decimal.h"
#include "foundation/json_fwd.h"
#include "foundation/ordered_map.h"

namespace km {

// A VAT computation on a department whose rate text is not a decimal (or is -100 percent, which
// leaves no net amount). Callers catch it like any other failed computation; it names the
// department, not the rate text.
class VatRateError : public std::runtime_error {
  public:
    explicit VatRateError(std::int64_t departmentId, const char* reason);
    std::int64_t departmentId() const { return _departmentId; }

  private:
    std::int64_t _departmentId;
};

// The named arguments of the SellDepartment constructor.
struct SellDepartmentOptions {
    std::optional<std::string> vatExemptionNature{};
    std::string objectType = "good";
    std::vector<std::string> externalData{};
    bool usedForTobaccos = false;
    std::optional<std::string> businessVatCode{};
    std::optional<Decimal> limit{};
};

// A VAT class: every order row names one, and row pricing takes from it the VAT rate and the
// split of a gross amount into net amount and VAT.
class SellDepartment : public DatabaseObject {
  public:
    std::int64_t id = 0;
    std::string description;
    bool isVatFree = false;
    // The rate in percent, with "." or "," as decimal separator, as the server sends it.
    std::string vatRate;
    // Exemption nature code of a VAT-free department ("N1").
    std::optional<std::string> vatExemptionNature;
    std::optional<std::string> businessVatCode;
    std::optional<Decimal> limit;
    DateTime createdAt;
    std::optional<DateTime> updatedAt;
    std::optional<DateTime> deletedAt;
    // "good" or "service".
    std::string objectType = "good";
    bool usedForTobaccos = false;
    std::vector<std::string> externalData;
    std::optional<std::int64_t> version;

    using Options = SellDepartmentOptions;

    // An empty department, the starting point of the reader.
    SellDepartment() = default;
    // A department built in code: version 1, created now (UTC).
    SellDepartment(std::string description, std::int64_t id, bool isVatFree, std::string vatRate,
                   Options options = {});

    static SellDepartment fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    SellDepartment copy() const { return *this; }

    // The rate as an exact decimal: zero when VAT-free. Throws VatRateError when the rate text
    // is not a decimal.
    Decimal vat() const;
    // The gross divided by one plus the rate (exact when finite, else cut after
    // priceComputingDecimalPrecision decimals), rounded half away from zero to
    // currencyDecimalPrecision decimals. A VAT-free department returns the gross unchanged.
    std::optional<Decimal> netPrice(const std::optional<Decimal>& gross) const;
    // The gross minus its net price.
    std::optional<Decimal> vatValue(const std::optional<Decimal>& gross) const;

    std::string storeName() const override { return "selldepartments"; }
    std::string key() const override { return std::to_string(id); }

    // The built-in tables "Horeca" and "Retail", each from id to department, built on first use.
    static const OrderedMap<std::string, OrderedMap<std::int64_t, SellDepartment>>& DefaultSellDepartments();
};

}  // namespace km
