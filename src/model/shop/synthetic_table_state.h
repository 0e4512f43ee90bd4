#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/json/fwd.hpp>

#include "foundation/database_object.h"
#include "foundation/date_time.h"
#include "foundation/decimal.h"
#include "foundation/json_fwd.h"

namespace km {

// The working-status summary of one printer in a live table state.
struct PrinterWorkingStatusSummary {
    std::string pn;  // the printer
    std::int64_t d = 0;
    std::int64_t t = 0;
    std::string st = "pending";  // a working-status word

    // "pn", "d" and "t" are required.
    static PrinterWorkingStatusSummary fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    friend bool operator==(const PrinterWorkingStatusSummary&, const PrinterWorkingStatusSummary&) = default;
};

// The compact summary of one table, or of one of its sub-tables, that the server pushes with
// "tableStatusUpdate". Only the table id and the sub-table name mean something here; every other
// field is read, held and written back.
class SyntheticTableState : public DatabaseObject {
  public:
    std::string ti;                    // the table id
    std::string sot = "default";       // the sub-table
    std::vector<std::int64_t> states;  // JSON "s": state codes without repeats, in first-seen order
    std::optional<DateTime> fot;
    std::optional<std::string> fon;
    std::optional<std::int64_t> lod;
    std::optional<std::int64_t> lrd;
    std::optional<std::string> lon;
    std::int64_t ps = 0;
    Decimal lba{};
    Decimal ct{};
    Decimal ap{};
    std::optional<std::string> lbi;
    std::int64_t cb = 0;
    std::int64_t mb = 0;
    bool se = false;
    bool sp = false;
    std::optional<std::string> tc;
    std::optional<std::string> tuc;
    std::optional<std::string> fok;
    std::optional<std::string> fn;
    std::optional<std::string> jt;
    bool ov = false;
    std::optional<std::vector<PrinterWorkingStatusSummary>> pws;
    std::optional<Decimal> ac;

    // "ti" is required; every integer accepts any number and drops its fraction; an amount whose
    // text does not parse is zero ("ac": absent).
    static SyntheticTableState fromJson(const boost::json::value& v);
    // All 25 keys, absent values as null.
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;

    std::string storeName() const override { return "syntheticTableStates"; }
    // The sub-table, "@" and the table id ("default@T12").
    std::string key() const override { return sot + "@" + ti; }
};

}  // namespace km
