/*
 * Turns a print job's JSON payload into an ordered list of command texts, and matches such lists
 * and the printer's answers against fixed prefixes and fragments. The list from rowsOf is what the
 * matching functions take, and billIdentifiers turns two raw answers into the identifiers that
 * mapText writes to the log. Matching is on exact text, so case and leading spaces count.
 */
#include "ditron_commands.h"

#include <algorithm>
#include <cctype>

#include <boost/json/value.hpp>

#include "foundation/json.h"
#include "model/printing/print_job.h"
#include "spooler/drivers/driver.h"

namespace km::DitronCommands {

std::vector<std::string> rowsOf(const PrintJob& job) {
    if (!job.doc.payload)
        throw std::invalid_argument("Il lavoro " + job.id + " non ha contenuto da stampare");
    const boost::json::value payload = json::parse(*job.doc.payload);
    // The pointer is null for a non-object payload and for a missing key, so one check below
    // covers both. It points into payload, which must stay alive through the loop.
    const auto* rows = payload.is_object() ? payload.get_object().if_contains("rows") : nullptr;
    if (!rows || !rows->is_array())
        throw std::invalid_argument("Il contenuto del lavoro " + job.id + " non ha l'elenco \"rows\"");
    std::vector<std::string> commands;
    std::size_t index = 0;
    for (const boost::json::value& row : rows->get_array()) {
        const auto* cmd = row.is_object() ? row.get_object().if_contains("cmd") : nullptr;
        // Built before the checks so that index moves on once per row: a bad second row is
        // reported as rows[1].cmd.
        const std::string where = "rows[" + std::to_string(index++) + "].cmd";
        if (!cmd || !cmd->is_string()) throw RowError(where + ": expected text");
        const std::string text(cmd->get_string());
        if (text.find_first_of("\r\n") != std::string::npos)
            throw RowError(where + ": line break in a command");
        commands.push_back(text);
    }
    return commands;
}

const std::vector<std::string>& creditCloseCommands() {
    static const std::vector<std::string> commands{"CHIUS TEND=2", "CHIUS TEND=13", "CHIUS TEND=11"};
    return commands;
}

bool anyStartsWith(const std::vector<std::string>& rows, std::string_view prefix) {
    return std::any_of(rows.begin(), rows.end(),
                       [prefix](const std::string& r) { return r.starts_with(prefix); });
}

bool anyContains(const std::vector<std::string>& rows, std::string_view part) {
    return std::any_of(rows.begin(), rows.end(),
                       [part](const std::string& r) { return r.find(part) != std::string::npos; });
}

bool closesOnCredit(const std::vector<std::string>& rows) {
    const auto& credit = creditCloseCommands();
    return std::any_of(credit.begin(), credit.end(),
                       [&rows](const std::string& prefix) { return anyStartsWith(rows, prefix); });
}

// Without an answer a closing row counts as possibly done: "CHIUS TEND=2" gives true with none and
// false with "ERRORE 4/224".
bool mayHaveClosed(std::string_view row, std::optional<std::string_view> answer) {
    return (row.starts_with(kClose) || row.starts_with(kDailyClosure)) &&
           !(answer && answer->starts_with("ERRORE"));
}

// The cast to unsigned char is needed because std::isspace is undefined for negative values. Text
// of white space alone becomes empty.
std::string trimmedRight(std::string_view text) {
    std::size_t end = text.size();
    while (end > 0 && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    return std::string(text.substr(0, end));
}

bool isShortBillNumber(std::string_view billText) {
    return trimmedRight(billText).size() == 4;
}

StringMap billIdentifiers(std::string_view serialNumber, std::string_view billText) {
    std::string bill = trimmedRight(billText);
    // Padding comes before the length check: "0012" becomes "00120000", hence znumber "0012" and
    // number "0000".
    if (bill.size() == 4) bill += "0000";
    if (bill.size() < 4) throw std::runtime_error("Numero del documento troppo corto");
    StringMap identifiers;
    identifiers["serialNumber"] = trimmedRight(serialNumber);
    identifiers["number"] = bill.substr(4);
    identifiers["znumber"] = bill.substr(0, 4);
    return identifiers;
}

std::string mapText(const StringMap& map) {
    std::string text = "{";
    bool first = true;
    for (const auto& [key, value] : map) {
        if (!first) text += ", ";
        first = false;
        text += key + ": " + value;
    }
    return text + "}";
}

}  // namespace km::DitronCommands
