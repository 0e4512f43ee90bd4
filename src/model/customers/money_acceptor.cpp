/*
 * Converts money acceptor records to and from JSON and keeps their flags in step with their kind.
 * Both ways of making one, from given values or from JSON, end in the same completion step, which
 * settles the id, then the kind's name, then the flags. The flags come from a fixed table of kinds
 * that is built once and also answers flag lookups from outside. Two validators for operator input
 * stand apart from this flow.
 */
#include "money_acceptor.h"

#include "foundation/json_fields.h"
#include "foundation/uuid.h"
#include "model/catalogue/decimal_integer.h"
#include "model/table_record.h"

namespace km {

namespace {

const json::Fields<MoneyAcceptor>& moneyAcceptorFields() {
    using M = MoneyAcceptor;
    static const json::Fields<M> f{
        json::field("id", &M::id, json::Text{}),
        json::field("description", &M::description, json::Text{}),
        json::field("type", &M::type, json::Text{}),
        json::field("address", &M::address, json::Text{}),
        json::field("enabledTerminalIds", &M::enabledTerminalIds, json::TextList{}),
        json::field("options", &M::options, json::TextMap{}),
        json::baseField<M, ObjectWithGenericFlags>("flags", &ObjectWithGenericFlags::flags, json::TextMap{}),
    };
    return f;
}

// A general boolean setting that starts off.
GenericFlagSpec acceptorFlag(std::string key, std::string label, std::string description) {
    GenericFlagSpec s;
    s.group = "Impostazioni generali";
    s.icon = "settings";
    s.key = std::move(key);
    s.label = std::move(label);
    s.description = std::move(description);
    s.type = GenericFlagType::Boolean;
    // The text "0" rather than a JSON false, because the flags are kept as a map of texts.
    s.defaultValue = boost::json::value("0");
    return s;
}

std::vector<GenericFlagSpec> roundingFlags() {
    return {acceptorFlag("round_5_cents", "Arrotonda automaticamente a 5 centesimi",
                         "Implementa l'arrotondamento del pagamento secondo ")};
}

struct KindFlags {
    std::string_view type;
    std::vector<GenericFlagSpec> definitions;
};

// Views and pointers into this table stay valid until the program ends: the type names are
// literals and the vector is const after its first use.
const std::vector<KindFlags>& kindFlags() {
    static const std::vector<KindFlags> table{
        {"argentea",
         {acceptorFlag("argentea_staging", "Ambiente di test (staging)",
                       "Usa l'ambiente di test Argentea invece della produzione"),
          acceptorFlag("argentea_attach_receipt", "Stampa ricevuta su scontrino fiscale",
                       "Accoda allo scontrino fiscale la ricevuta del POS restituita da Argentea"),
          acceptorFlag(
              "debug_mode", "Attiva la registrazione di debug",
              "Registra il traffico con il cloud Argentea nel file di debug pos_argentea.log (il token "
              "non viene mai salvato)")}},
        {"cashlogy", roundingFlags()},
        {"cashmatic", roundingFlags()},
        {"vne", roundingFlags()},
        {"ditron_safemoney", roundingFlags()},
        {"ingenico",
         {acceptorFlag("ingenico_attach_receipt", "Stampa ricevuta su scontrino fiscale",
                       "Accoda allo scontrino fiscale la ricevuta stampata dal terminale di pagamento")}},
    };
    return table;
}

void complete(MoneyAcceptor& a, bool newId) {
    if (newId) a.id = uuidV4();
    // Has to come before the lookup: the table knows "ingenico" only, so the older name would find
    // no list and the flags would be lost.
    if (a.type == "ingenicoV2") a.type = "ingenico";
    const std::vector<GenericFlagSpec>* definitions =
        a.type ? MoneyAcceptor::flagDefinitions(*a.type) : nullptr;
    if (definitions) {
        a.flags = ObjectWithGenericFlags::loadDefaultFlags(*definitions, a.flags);
    } else {
        // A missing type ends here too, as does a type that the table does not list.
        a.flags.reset();
    }
}

}  // namespace

const std::vector<GenericFlagSpec>* MoneyAcceptor::flagDefinitions(std::string_view type) {
    for (const auto& k : kindFlags())
        if (k.type == type) return &k.definitions;
    return nullptr;
}

MoneyAcceptor MoneyAcceptor::create(MoneyAcceptor values) {
    MoneyAcceptor a = std::move(values);
    // Evaluated after the move, on the new record, so it tests the id the caller supplied.
    complete(a, a.id.empty());
    return a;
}

MoneyAcceptor MoneyAcceptor::fromJson(const boost::json::value& v) {
    MoneyAcceptor a = json::readRecord(moneyAcceptorFields(), v);
    // Here the absence of the key decides, not an empty text: an "id" that is present but empty is
    // kept, whereas create() would replace it.
    complete(a, !json::member(v.get_object(), "id"));
    return a;
}

KM_TABLE_RECORD_WRITE(MoneyAcceptor, moneyAcceptorFields)

std::optional<std::string> MoneyAcceptor::emptyValidator(const std::optional<std::string>& text) {
    if (!text || text->empty()) return "Il valore va inserito";
    return std::nullopt;
}

std::optional<std::string> MoneyAcceptor::twipsValidator(const std::optional<std::string>& text) {
    if (!text || text->empty()) return "Il numero va inserito";
    const auto n = parseDecimalInteger(*text);
    // Text that does not parse as an integer gets the same message as missing text; "32768" parses
    // and gets the range message, while "0" and "32767" pass.
    if (!n) return "Il numero va inserito";
    if (*n < 0 || *n > 32767) return "Il numero deve essere compreso tra 0 e 32767";
    return std::nullopt;
}

}  // namespace km
