/*
 * Holds the VAT side of a sell department: its JSON form, the split of a gross price into net and
 * VAT, and the built-in tables. Amounts flow from vat, which parses the rate text, to netPrice,
 * and vatValue is what remains of the gross. A bad rate text is therefore noticed at the first
 * computation and not when the department is read. The number of decimals comes from the shared
 * Configuration at each call.
 */
#include "sell_department.h"

#include <algorithm>

#include "foundation/json.h"
#include "foundation/json_fields.h"
#include "foundation/money.h"
#include "model/config/configuration.h"
#include "model/table_record.h"

namespace km {

namespace {

using SD = SellDepartment;

// A JSON number or text read from its decimal text; anything else fails the read.
struct DecimalFromText : json::MoneyWriting<DecimalFromText> {
    using MoneyWriting::write;
    // The kind is checked first, so a wrong type and a text that is no decimal fail with different
    // errors. Neither keeps the default silently.
    bool read(const json::value& v, Decimal& out) const {
        if (!v.is_number() && !v.is_string()) throw JsonError::wrongType("number or text", v.kind());
        auto d = string2MoneyOrNull(v);
        if (!d) throw JsonError("expected decimal");
        out = *d;
        return true;
    }
};

const json::Fields<SD>& sellDepartmentFields() {
    static const json::Fields<SD> f{
        json::field("id", &SD::id, json::Int<>{}, json::Required),
        json::field("description", &SD::description, json::Text{}, json::Required),
        json::field("isVatFree", &SD::isVatFree, json::Bool{}, json::Required),
        json::field("vatRate", &SD::vatRate, json::Text{}, json::Required),
        json::field("vatExemptionNature", &SD::vatExemptionNature, json::Text{}),
        json::field("businessVatCode", &SD::businessVatCode, json::Text{}),
        json::field("limit", &SD::limit, DecimalFromText{}, json::OmitEmpty),
        json::field("createdAt", &SD::createdAt, json::Date{}, json::Required),
        json::field("updatedAt", &SD::updatedAt, json::Date{}),
        json::field("deletedAt", &SD::deletedAt, json::Date{}, json::OmitEmpty),
        json::field("objectType", &SD::objectType, json::Text{}),
        json::field("usedForTobaccos", &SD::usedForTobaccos, json::Bool{}),
        json::field("externalData", &SD::externalData, json::TextList{}),
        json::field("version", &SD::version, json::Int<>{}),
    };
    return f;
}

// A precision from the configuration as a decimal count that the arithmetic can take: a
// document can hold any integer, and a huge one must not make a division allocate without bound.
int precision(std::int64_t configured) {
    // The clamp must come before the cast, since a 64-bit value beyond the range of int would
    // otherwise change in the narrowing. A configured -3 becomes 0.
    return static_cast<int>(std::clamp<std::int64_t>(configured, 0, Decimal::kMaxDigits));
}

}  // namespace

VatRateError::VatRateError(std::int64_t departmentId, const char* reason)
    : std::runtime_error("sell department " + std::to_string(departmentId) + ": " + reason),
      _departmentId(departmentId) {}

// The update and deletion dates stay unset.
SellDepartment::SellDepartment(std::string description, std::int64_t id, bool isVatFree, std::string vatRate,
                               Options options)
    : id(id),
      description(std::move(description)),
      isVatFree(isVatFree),
      vatRate(std::move(vatRate)),
      vatExemptionNature(std::move(options.vatExemptionNature)),
      businessVatCode(std::move(options.businessVatCode)),
      limit(std::move(options.limit)),
      createdAt(DateTime::nowUtc()),
      objectType(std::move(options.objectType)),
      usedForTobaccos(options.usedForTobaccos),
      externalData(std::move(options.externalData)),
      version(1) {}

SellDepartment SellDepartment::fromJson(const boost::json::value& v) {
    return json::readRecord(sellDepartmentFields(), v);
}

KM_TABLE_RECORD_WRITE(SellDepartment, sellDepartmentFields)

Decimal SellDepartment::vat() const {
    // This test comes before the parsing, so a VAT-free department may carry a rate text that is
    // not a number.
    if (isVatFree) return Decimal();
    std::string text = vatRate;
    // The comma is replaced in a copy, so "5,5" is parsed as 5.5 while vatRate keeps its text for
    // writing.
    std::replace(text.begin(), text.end(), ',', '.');
    auto rate = Decimal::parse(text);
    if (!rate) throw VatRateError(id, "VAT rate is not a decimal");
    return *rate;
}

std::optional<Decimal> SellDepartment::netPrice(const std::optional<Decimal>& gross) const {
    if (!gross) return std::nullopt;
    if (isVatFree) return gross;
    const Configuration& config = Configuration::instance();
    // rate / 100 always has a finite decimal form, so it stays exact.
    const Decimal divisor = Decimal(1) + vat().divide(Decimal(100), 0);
    // A rate of "-100" makes the divisor 1 - 1 = 0, which has to be caught before the division
    // below.
    if (divisor.isZero()) throw VatRateError(id, "VAT rate of -100 percent");
    // A gross of 12.20 at 22 percent is divided by 1.22 and gives 10. A gross of 10.00 gives
    // 8.1967..., which is first cut to the computing precision and then rounded to 8.20 with two
    // currency decimals.
    return gross->divide(divisor, precision(config.priceComputingDecimalPrecision))
        .roundHalfAwayFromZero(precision(config.currencyDecimalPrecision));
}

std::optional<Decimal> SellDepartment::vatValue(const std::optional<Decimal>& gross) const {
    if (!gross) return std::nullopt;
    // A present gross makes netPrice return a value or throw, so the dereference always has one.
    // Taking the difference, and not rounding the VAT by itself, keeps net plus VAT equal to the
    // gross: 10.00 splits into 8.20 and 1.80.
    return *gross - *netPrice(gross);
}

const OrderedMap<std::string, OrderedMap<std::int64_t, SellDepartment>>&
SellDepartment::DefaultSellDepartments() {
    // The tables are built once and never deleted, so the returned reference stays valid until the
    // program ends, even while other static objects are destroyed. Their creation dates are the
    // moment of the first call.
    static const auto* tables = [] {
        auto* t = new OrderedMap<std::string, OrderedMap<std::int64_t, SellDepartment>>();
        auto add = [t](const char* table, std::int64_t id, const char* description, const char* rate,
                       const char* objectType) {
            (*t)[table].set(id, SellDepartment(description, id, false, rate, {.objectType = objectType}));
        };
        // An id has a meaning only within its table: 1 is the 10 percent rate in "Horeca" but 22
        // percent in "Retail".
        add("Horeca", 1, "IVA 10%", "10", "service");
        add("Horeca", 2, "IVA 22%", "22", "good");
        add("Horeca", 3, "IVA 4%", "4", "good");
        add("Horeca", 4, "IVA 5%", "5", "good");
        add("Retail", 1, "IVA 22%", "22", "good");
        add("Retail", 2, "IVA 10%", "10", "good");
        add("Retail", 3, "IVA 4%", "4", "good");
        add("Retail", 4, "IVA 5%", "5", "good");
        return t;
    }();
    return *tables;
}

}  // namespace km
