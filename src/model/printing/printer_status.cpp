/*
 * Keeps a printer's status codes as a small set and converts the status to and from JSON. The
 * codes live in a vector, and both the reader and addCode skip a code already present, so order is
 * kept without repeats.
 */
#include "printer_status.h"

#include <algorithm>

#include "foundation/json_fields.h"
#include "model/table_record.h"

namespace km {

namespace {

// A list of numbers read as a set of integers in first-seen order.
struct CodeSet {
    bool read(const json::value& v, std::vector<std::int64_t>& out) const {
        const json::array& a = json::asArray(v);
        // Clears whatever the target held, so the result comes from the JSON alone.
        out.clear();
        for (std::size_t i = 0; i < a.size(); ++i) {
            try {
                // Numbers are cut before the comparison, so [1, 1.9, 3] gives 1 and 3.
                const std::int64_t code = json::asTruncatedInt(a[i]);
                if (std::find(out.begin(), out.end(), code) == out.end()) out.push_back(code);
            } catch (JsonError& e) {
                // Adds the element's position, so the error tells which entry of the list was
                // wrong.
                e.prefixIndex(i);
                throw;
            }
        }
        return true;
    }
    json::value write(const std::vector<std::int64_t>& codes) const {
        json::array a;
        for (std::int64_t c : codes) a.emplace_back(c);
        return json::value(std::move(a));
    }
};

const json::Fields<PrinterStatus>& printerStatusFields() {
    static const json::Fields<PrinterStatus> f{
        json::field("p", &PrinterStatus::p, json::Text{}),
        json::field("s", &PrinterStatus::s, json::Text{}),
        json::field("f", &PrinterStatus::f, CodeSet{}, json::Required),
        json::field("w", &PrinterStatus::w, json::Date{}, json::Required),
        json::field("r", &PrinterStatus::r, json::TextList{}, json::Required),
        json::field("e", &PrinterStatus::e, json::Text{}),
    };
    return f;
}

}  // namespace

PrinterStatus PrinterStatus::create() {
    PrinterStatus status;
    status.w = DateTime::nowUtc();
    return status;
}

PrinterStatus PrinterStatus::fromJson(const boost::json::value& v) {
    return json::readRecord(printerStatusFields(), v);
}

KM_TABLE_RECORD_WRITE(PrinterStatus, printerStatusFields)

bool PrinterStatus::hasCode(std::int64_t code) const {
    return std::find(f.begin(), f.end(), code) != f.end();
}

void PrinterStatus::addCode(std::int64_t code) {
    if (!hasCode(code)) f.push_back(code);
}

void PrinterStatus::removeCode(std::int64_t code) {
    // Removing a code that is not there changes nothing.
    std::erase(f, code);
}

bool PrinterStatus::isOnline() const {
    // Codes 3 and 4 overrule 1: {1, 5} is online, {1, 4} is not. A fresh status has no codes and
    // so is not online.
    return hasCode(1) && !hasCode(3) && !hasCode(4);
}

}  // namespace km
