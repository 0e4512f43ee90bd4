#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/fwd.hpp>

#include "foundation/json_fwd.h"

namespace km {

// The columns a statistics export can have; each travels by its name.
enum class StatisticExportFieldCode {
    billId,
    billNumber,
    rowType,
    customerCode,
    billDate,
    room,
    table,
    terminal,
    operator_,  // "operator"
    customer,
    description,
    paymentDescription,
    quantity,
    splitBillType,
    price,
    priceAbs,
    discountedPrice,
    discountedPriceAbs,
    unitPrice,
    unitPriceAbs,
    vat,
    vatRate,
    externalCodes,
    hotelRoom,
    hotelGuest,
    itemCode,
    billType,
    libraryPrice,
    printedOn,
    priceListId,
    paymentTotals,
    paymentTotalsAbs,
    itemTotals,
    itemTotalsAbs,
    discountTotals,
    discountTotalsAbs,
    paymentsOnFirstLineOnly,
    paymentsOnFirstLineOnlyAbs,
    rtCashDeviceSerialNumber,
};

std::string_view statisticExportFieldCodeName(StatisticExportFieldCode code);

enum class StatisticExportStatSpecFunctionCode { mainExcelStatsExport, userExport };

// One column of an export, optionally with its own title.
struct StatisticExportFieldSpec {
    StatisticExportFieldCode code = StatisticExportFieldCode::billId;
    std::optional<std::string> titleOverride{};

    static StatisticExportFieldSpec fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    friend bool operator==(const StatisticExportFieldSpec&, const StatisticExportFieldSpec&) = default;
};

// A statistics export of the shop configuration: a named list of columns. The system only
// carries it.
struct StatisticExportStatSpec {
    std::string uuid{};
    std::string name{};
    StatisticExportStatSpecFunctionCode type = StatisticExportStatSpecFunctionCode::mainExcelStatsExport;
    std::vector<StatisticExportFieldSpec> fields{};
    bool spanPaymentsOnRows = false;
    bool considerVoidedToo = false;

    // A new UUID version 4 text when no uuid is given.
    StatisticExportStatSpec();
    StatisticExportStatSpec(std::string name, StatisticExportStatSpecFunctionCode type,
                            std::vector<StatisticExportFieldSpec> fields, bool spanPaymentsOnRows,
                            bool considerVoidedToo, std::optional<std::string> uuid = std::nullopt);

    // "name", "type", "fields" and "spanPaymentsOnRows" are required; without "uuid" the
    // export gets a new identifier.
    static StatisticExportStatSpec fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    friend bool operator==(const StatisticExportStatSpec&, const StatisticExportStatSpec&) = default;
};

}  // namespace km
