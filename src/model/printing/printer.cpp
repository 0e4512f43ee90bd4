/*
 * Holds the configuration of a printer: its JSON form, its list of known flags, the extra text
 * rows and the length checks for display texts. Both public constructors and the JSON reader end
 * in the same flag rebuild, which takes its defaults from the flag list, so a new printer starts
 * with a complete flag map whichever way it was made. The extra rows carry their centring as tags
 * inside the text, and the row helpers recognise and remove these tags. The display checks count
 * visible characters, not bytes.
 */
#include "printer.h"

#include <QString>
#include <QTextBoundaryFinder>

#include "foundation/flag_definition.h"
#include "foundation/json_fields.h"
#include "model/table_record.h"

namespace km {

namespace {

// The tags are compared exactly, including case, and their sizes (8 and 9) are used to cut the
// plain text out of a row.
constexpr std::string_view kCenterOpen = "<center>";
constexpr std::string_view kCenterClose = "</center>";

const json::Fields<AdditionalRow>& additionalRowFields() {
    static const json::Fields<AdditionalRow> f{
        json::field("docModel", &AdditionalRow::docModel, json::Int<>{}, json::Required),
        json::field("when", &AdditionalRow::when, json::Text{}),
        json::field("rows", &AdditionalRow::rows, json::TextList{}),
    };
    return f;
}

// The flag map belongs to the base class, hence baseField for that one entry. The table includes
// the login password, so JSON made from it must stay out of logs too.
const json::Fields<Printer>& printerFields() {
    using P = Printer;
    static const json::Fields<P> f{
        json::field("name", &P::name, json::Text{}, json::Required),
        json::field("description", &P::description, json::Text{}),
        json::field("type", &P::type, json::Text{}, json::Required),
        json::field("address", &P::address, json::Text{}, json::Required),
        json::field("transport", &P::transport, json::Text{}, json::Required),
        json::field("indirectLocation", &P::indirectLocation, json::Text{}),
        json::field("costCenterId", &P::costCenterId, json::Text{}),
        json::field("iconCode", &P::iconCode, json::Text{}),
        json::field("sellDepartmentMapping", &P::sellDepartmentMapping, json::IntKeyMap<json::Int<>>{}),
        json::field("isOrderPrinter", &P::isOrderPrinter, json::Bool{}),
        json::baseField<P>("flags", &ObjectWithGenericFlags::flags, json::TextMap{}),
        json::field("username", &P::username, json::Text{}),
        json::field("password", &P::password, json::Text{}),
        json::field("languages", &P::languages, json::TextList{}),
        json::field("pairedPrinters", &P::pairedPrinters, json::TextList{}),
        json::field("additionalRows", &P::additionalRows, json::List<json::Record<AdditionalRow>>{}),
    };
    return f;
}

// Puts every printer flag under the same heading and group key, so the list below gives only what
// differs. A condition key refers to another flag of the list, as "talloon" does, or has a "!" in
// front, as in "!dont_poll_status".
GenericFlagSpec printerFlag(GenericFlagType type, std::string key, std::string label, std::string description,
                            std::optional<boost::json::value> defaultValue = std::nullopt,
                            std::optional<std::string> conditionKey = std::nullopt) {
    return makeFlagDefinition("Impostazioni generali", "settings", type, std::move(key), std::move(label),
                              std::move(description), std::move(defaultValue), std::move(conditionKey));
}

GenericFlagSpec booleanPrinterFlag(std::string key, std::string label, std::string description,
                                   std::optional<boost::json::value> defaultValue = std::nullopt,
                                   std::optional<std::string> conditionKey = std::nullopt) {
    return printerFlag(GenericFlagType::Boolean, std::move(key), std::move(label), std::move(description),
                       std::move(defaultValue), std::move(conditionKey));
}

// The number of characters a person sees in a UTF-8 text.
qsizetype visibleLength(const std::string& text) {
    // The bytes are decoded first because an accented letter takes several of them: "Caffè" is 6
    // bytes in UTF-8 but 5 characters.
    const QString s = QString::fromUtf8(text.data(), qsizetype(text.size()));
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    // The finder starts at position 0 and each step moves to the end of the next character, so the
    // number of successful steps is the length: "ab" stops at 1 and 2, then gives -1. An empty
    // text gives -1 at once and counts 0.
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1) ++count;
    return count;
}

// The result is the error message, so none means the text is accepted. A length equal to the limit
// passes: with limit 20, 20 characters give none and 21 give "Massimo 20 caratteri (attualmente
// 21)".
std::optional<std::string> validateDisplayText(const std::optional<std::string>& text, qsizetype limit) {
    if (!text) return std::nullopt;
    const qsizetype length = visibleLength(*text);
    if (length <= limit) return std::nullopt;
    return "Massimo " + std::to_string(limit) + " caratteri (attualmente " + std::to_string(length) + ")";
}

}  // namespace

// ---- AdditionalRow -------------------------------------------------------------------------------

AdditionalRow AdditionalRow::fromJson(const boost::json::value& v) {
    return json::readRecord(additionalRowFields(), v);
}

KM_TABLE_RECORD_WRITE(AdditionalRow, additionalRowFields)

bool AdditionalRow::isCentered(std::string_view row) {
    // Both tags must be there, at the very ends. A row with a space before "<center>", or without
    // the closing tag, is an ordinary row.
    return row.starts_with(kCenterOpen) && row.ends_with(kCenterClose);
}

// For "<center>Ciao</center>" the size is 21, and 21 - 8 - 9 leaves the 4 characters of "Ciao".
// The check comes first because it guarantees at least 17 characters; on a shorter row the
// unsigned subtraction would wrap around.
std::string AdditionalRow::stripFormat(std::string_view row) {
    if (!isCentered(row)) return std::string(row);
    // The two tags cannot overlap: only the first character of "<center>" is a "<".
    return std::string(row.substr(kCenterOpen.size(), row.size() - kCenterOpen.size() - kCenterClose.size()));
}

// A row "<center></center>" counts as empty because its tags are stripped first, while a row of
// spaces counts as text. The first row with text ends the search.
bool AdditionalRow::isEmpty() const {
    for (const auto& row : rows)
        if (!stripFormat(row).empty()) return false;
    return true;
}

// ---- Printer -------------------------------------------------------------------------------------

const std::vector<GenericFlagSpec>& Printer::flagSpec() {
    // Built once, on the first call, and shared by all printers. The keys are what stored flag
    // maps are matched against, so renaming one here makes printers lose the value stored under
    // the old key.
    static const std::vector<GenericFlagSpec> definitions = [] {
        // Built apart from the others because it also needs a list of choices; its default 1 is
        // one of them.
        GenericFlagSpec copies = printerFlag(GenericFlagType::Integer, "copies", "Numero copie",
                                             "Imposta il numero di copie dei documenti stampati qui", 1);
        copies.options = std::vector<boost::json::value>{1, 2, 3, 4};
        return std::vector<GenericFlagSpec>{
            copies,
            booleanPrinterFlag("dont_poll_status", "Non richiedere lo status",
                               "Disattiva la richiesta status per questa stampante"),
            booleanPrinterFlag(
                "f5", "Considera la carta quasi esaurita come offline (su stp fiscali)",
                "In caso la carta sia quasi finita e la stampante lo segnali, considerala offline",
                std::nullopt, "!dont_poll_status"),
            booleanPrinterFlag("talloon", "Stampa talloon",
                               "Gestisci la stampa dei tagliandi in modalità talloon"),
            booleanPrinterFlag(
                "print_talloons_by_aggregated_row_quantity",
                "Sui talloon separa gli articoli senza separare le quantità",
                "Durante la stampa di un talloon, non produrre X biglietti per ogni articolo, dove X è "
                "la quantità dell'articolo, ma solo 1 biglietto per articolo con quantità X",
                std::nullopt, "talloon"),
            booleanPrinterFlag("print_width_58", "Larghezza stampa a 58mm",
                               "Questa stampante monta carta da 58mm", "0"),
            booleanPrinterFlag("sort_by_group_on_bill", "Riordina in base ai gruppi nel conto",
                               "Riordina in base ai criteri di gruppo nella stampa del conto", "0"),
            // The flags below are read by the order cut for a printer, the drivers and the fiscal
            // transports; without an entry here the rebuild of the flag map would drop them.
            booleanPrinterFlag("sort_by_group_on_order", "Riordina in base ai gruppi nella comanda",
                               "Riordina in base ai criteri di gruppo nella stampa della comanda"),
            booleanPrinterFlag(
                "prefix_group_on_order", "Stampa il gruppo prima degli articoli nella comanda",
                "Nella stampa della comanda, raggruppa gli articoli e anteponi a ogni gruppo il suo "
                "nome"),
            booleanPrinterFlag(
                "aggregate_composed_item_elements", "Raggruppa gli elementi degli articoli composti",
                "Unisci in una sola riga gli articoli uguali anche quando appartengono ad articoli "
                "composti diversi"),
            booleanPrinterFlag("encoding_utf8", "Codifica del testo UTF-8",
                               "Invia il testo alla stampante in UTF-8 invece che in Windows-1252"),
            booleanPrinterFlag("print_copy_of_credit_billed_documento_commerciale",
                               "Stampa una copia del documento commerciale non riscosso",
                               "Dopo un documento commerciale pagato a credito, stampa anche una sua copia"),
            // Free texts of the customer display: validateDisplayCustomText checks the first,
            // validateDadoDisplayCustomText the second.
            printerFlag(GenericFlagType::Text, "display_custom_text", "Testo del display cliente",
                        "Testo mostrato sul display cliente della stampante (massimo 20 caratteri)"),
            printerFlag(GenericFlagType::Text, "dado_display_custom_text", "Testo del display cliente Dado",
                        "Testo mostrato sul display cliente di una stampante Dado (massimo 16 caratteri)"),
        };
    }();
    return definitions;
}

// Even a printer without any data needs the rebuild, or its flags would lack the defaults.
Printer::Printer() {
    normalizeFlags();
}

// Takes the arguments by value and moves their contents into the members, so a caller that passes
// a temporary pays for no copies of the texts.
Printer::Printer(Init init)
    : name(std::move(init.name)),
      description(std::move(init.description)),
      type(std::move(init.type)),
      address(std::move(init.address)),
      transport(std::move(init.transport)),
      indirectLocation(std::move(init.indirectLocation)),
      costCenterId(std::move(init.costCenterId)),
      iconCode(std::move(init.iconCode)),
      sellDepartmentMapping(std::move(init.sellDepartmentMapping)),
      isOrderPrinter(init.isOrderPrinter),
      username(std::move(init.username)),
      password(std::move(init.password)),
      languages(std::move(init.languages)),
      pairedPrinters(std::move(init.pairedPrinters)),
      additionalRows(std::move(init.additionalRows)) {
    // The flags are a member of the base class and cannot stand in the initializer list above.
    // They must be set before the rebuild, which reads them and replaces them with the completed
    // map.
    flags = std::move(init.flags);
    normalizeFlags();
}

void Printer::normalizeFlags() {
    // Made from the flag list once and then used for each printer, as the list does not change
    // while the program runs.
    static const FlagDefaults defaults(flagSpec());
    flags = defaults.load(flags);
}

Printer Printer::fromJson(const boost::json::value& v) {
    // Read into a printer without flags, so that the rebuild sees only the stored ones.
    Printer p{WithoutFlags{}};
    json::readFields(printerFields(), json::asObject(v), p);
    // Must follow the reading: run earlier, it would fill in defaults before the stored values had
    // arrived.
    p.normalizeFlags();
    return p;
}

// The rebuilt flags are what gets written, so a printer that is read and written back can carry
// more flags than its source did, with the defaults filled in.
KM_TABLE_RECORD_WRITE(Printer, printerFields)

std::optional<SellDepartmentMapping> Printer::sellDepartmentMappingFromJson(const boost::json::value& v) {
    // Handled before the reader, so that null means no mapping at all, which is distinct from a
    // mapping without entries.
    if (v.is_null()) return std::nullopt;
    SellDepartmentMapping mapping;
    json::IntKeyMap<json::Int<>>{}.read(v, mapping);
    return mapping;
}

// Name, flags and login are not part of the key, so printers that differ only in these give the
// same one. An empty address keeps its separators: type "Email" and transport "x" give "Email//x".
std::string Printer::transportHash() const {
    return type + "/" + address + "/" + transport;
}

// The limit of 20 also stands in the description of the "display_custom_text" flag; change both
// together.
std::optional<std::string> validateDisplayCustomText(const std::optional<std::string>& text) {
    return validateDisplayText(text, 20);
}

// The limit of 16 is repeated in the description of "dado_display_custom_text".
std::optional<std::string> validateDadoDisplayCustomText(const std::optional<std::string>& text) {
    return validateDisplayText(text, 16);
}

}  // namespace km
