/*
 * Builds the terminal's flag list and the list of moved flag keys, each once on first use, and
 * hands both out by const reference. An entry starts as a Flag, a small builder whose constructor
 * fills a complete Boolean definition and whose chained calls overwrite single parts of it.
 * buildList then takes the finished definitions out in the order written. Relations between flags
 * are plain key strings, so renaming a key also means changing it wherever another flag depends on
 * it or is excluded by it. No flag's current value is read or changed here.
 */
#include "terminal_flag_definitions.h"

#include <initializer_list>
#include <string>
#include <utility>

#include <boost/json/value.hpp>

#include "foundation/flag_definition.h"

namespace km {

namespace {

// A heading of the flag editor and its icon.
struct Group {
    // Both members point to string literals, whose constant addresses let the groups below be
    // constexpr and which need no freeing.
    const char* name;
    const char* icon;
};

// Flags take their heading and icon from these constants, so the flags of one group carry
// identical texts and a change here reaches all of them. The order of the constants has no effect:
// a flag's place is its position in the list.
constexpr Group kGeneral{"Impostazioni generali", "settings"};
constexpr Group kOrder{"Impostazioni relative alla comanda", "list_alt"};
constexpr Group kBill{"Impostazioni relative al conto", "receipt"};
constexpr Group kClosure{"Impostazioni relative alla chiusura", "lock_clock"};
constexpr Group kAccess{"Impostazioni controllo accessi", "badge"};

// One entry of the list: a Boolean flag with the default "0" unless said otherwise. A flag whose
// meaning only its key tells is labelled "Flag" and the key; the description repeats the label
// where there is nothing more to say.
class Flag {
  public:
    // Leaves a full definition behind, so an entry needs no chained call. Flag(kGeneral, "f38")
    // gets the label and the description "Flag f38", the type Boolean and the default "0".
    Flag(const Group& group, std::string key, std::string label = {}, std::string description = {}) {
        if (label.empty()) label = "Flag " + key;
        // Must follow the label's own fallback, or a flag given only a key would end with an empty
        // description. Both fallbacks come before the call below, which moves the key and the
        // label away.
        if (description.empty()) description = label;
        _d = makeFlagDefinition(group.name, group.icon, GenericFlagType::Boolean, std::move(key),
                                std::move(label), std::move(description), boost::json::value("0"));
    }

    // Like the other chained calls, this works only on a temporary and returns a reference to that
    // same object, not a copy. The reference must be used within the same full expression, as in
    // the list below, where it is moved into a list element; kept in a named reference it would
    // dangle. The JSON type is stored as given: the Boolean flags pass the string "1", the access
    // control numbers the number 1.
    Flag&& byDefault(boost::json::value v) && {
        _d.defaultValue = std::move(v);
        return std::move(*this);
    }
    // Sets the type and the options but leaves the default alone, so options without "0" among
    // them need byDefault too. f8 gets "Dichiarato" and f40 gets "ask", while
    // auto_course_go_minutes keeps "0", its first option.
    Flag&& choice(GenericFlagType type, std::initializer_list<const char*> options) && {
        _d.type = type;
        std::vector<boost::json::value> values;
        // Options become JSON strings whatever the type: the minutes of auto_course_go_minutes are
        // held as "5", not as the number 5.
        for (const char* o : options) values.emplace_back(o);
        _d.options = std::move(values);
        return std::move(*this);
    }
    // Changes the type alone. The default stays the string "0" until byDefault replaces it, as the
    // three flags using this call do with the number 1. Unlike choice, it sets no list of options.
    Flag&& integer() && {
        _d.type = GenericFlagType::Integer;
        return std::move(*this);
    }
    // Labels are found by option value, not by position: in f40 "ask" goes with "Chiedi". They are
    // not compared with the options here, so changing an option's value means changing its key in
    // this map as well.
    Flag&& optionLabels(StringMap labels) && {
        _d.optionLabels = std::move(labels);
        return std::move(*this);
    }
    // Holds a single key, so a second call would replace the first. The string is kept as written,
    // with a leading "!" where there is one: confirm_on_park stores "!cant_park_orders", and the
    // mark is not split off here.
    Flag&& dependsOn(std::string key) && {
        _d.conditionKey = std::move(key);
        return std::move(*this);
    }
    // Records the keys on this flag only; the flags named are not touched. An exclusion that is to
    // be recorded on both sides must be written on both, as f9, f11 and f12 do by each naming the
    // other two.
    Flag&& excludedBy(std::vector<std::string> keys) && {
        _d.exclusiveKeys = std::move(keys);
        return std::move(*this);
    }
    // Used by the two closure flags whose question warns of a wider effect; the text is stored as
    // the whole question, with nothing added to it.
    Flag&& confirm(std::string question) && {
        _d.confirmationQuestion = std::move(question);
        return std::move(*this);
    }

    // Moves the definition out and leaves the builder without usable content, so it has to be the
    // last call on a Flag.
    GenericFlagSpec take() && { return std::move(_d); }

  private:
    GenericFlagSpec _d;
};

std::vector<GenericFlagSpec> buildList(std::initializer_list<Flag> flags) {
    std::vector<GenericFlagSpec> list;
    list.reserve(flags.size());
    // Elements of an initializer list are const and cannot be moved from, while take needs a
    // temporary. So each Flag is copied once, and the definition is moved out of that copy.
    for (const Flag& f : flags) list.push_back(Flag(f).take());
    return list;
}

}  // namespace

const std::vector<GenericFlagSpec>& terminalFlagDefinitions() {
    using T = GenericFlagType;
    // The first call builds the list and later calls return the same object, so references to it
    // and its elements stay valid until the process ends. Groups come back in several separate
    // runs, the order group among them, so code that gathers flags under headings must go by group
    // name and not expect neighbours to belong together. A new entry's position matters, since
    // buildList keeps it.
    static const std::vector<GenericFlagSpec> list = buildList({
        // ---- general
        Flag(kGeneral, "f38"),
        Flag(kGeneral, "alphabetic_sorting_of_tables_in_lists",
             "Ordina alfabeticamente i tavoli negli elenchi"),
        Flag(kGeneral, "show_table_filter_widget", "Mostra il filtro dei tavoli"),
        Flag(kGeneral, "restrict_eye_button", "Limita l'uso del pulsante occhio"),
        Flag(kGeneral, "bar_lock", "Blocca la postazione in modalità bar"),
        Flag(kGeneral, "money_calc_in_cents", "Inserimento degli importi in centesimi"),
        Flag(kGeneral, "f27"),
        Flag(kGeneral, "f28"),
        Flag(kGeneral, "show_all_rooms_scrollable", "Mostra tutte le sale in un elenco scorrevole"),
        Flag(kGeneral, "invert_drawers_positions", "Inverti la posizione dei cassetti"),
        Flag(kGeneral, "enable_virtual_tables", "Abilita i tavoli virtuali"),
        Flag(kGeneral, "f2"),
        Flag(kGeneral, "f4"),
        Flag(kGeneral, "f8", "Criterio ordinamento menu")
            .choice(T::Multiple, {"Alfabetico", "Dichiarato", "Creazione"})
            .byDefault("Dichiarato"),
        // ---- order
        Flag(kOrder, "f42"),
        Flag(kOrder, "f9", "In caso di spostamento ristampa l'ordine").excludedBy({"f11", "f12"}),
        Flag(kOrder, "f11", "In caso di spostamento ristampa il riepilogo del tavolo")
            .excludedBy({"f9", "f12"}),
        Flag(kOrder, "f12", "In caso di spostamento non stampare nulla").excludedBy({"f11", "f9"}),
        Flag(kOrder, "menu_lock", "Blocca il menu"),
        Flag(kOrder, "confirm_exit", "Conferma uscita comanda").byDefault("1"),
        Flag(kOrder, "show_block_sent_time", "Mostra l'ora di invio delle portate"),
        Flag(kOrder, "auto_course_go_minutes", "Vai automatico delle portate (minuti)")
            .choice(T::Integer, {"0", "5", "10", "15", "20", "25", "30"}),
        Flag(kOrder, "confirm_on_send", "Conferma invio comanda"),
        Flag(kOrder, "f30"),
        Flag(kOrder, "cant_park_orders", "Non consentire di parcheggiare le comande"),
        Flag(kOrder, "confirm_on_park", "Conferma parcheggio comanda").dependsOn("!cant_park_orders"),
        Flag(kOrder, "cant_send_orders_without_printing_them",
             "Non consentire di inviare comande senza stamparle"),
        Flag(kOrder, "delay_kitchen_monitor_printing", "Ritarda la stampa degli ordini su kitchen monitor"),
        Flag(kOrder, "print_km_update_in_talloon",
             "Ristampa gli ordini su kitchen monitor alla conferma come talloon")
            .dependsOn("!delay_kitchen_monitor_printing"),
        Flag(kOrder, "restrict_barcode_lookup_to_menu", "Ricerca barcode bloccata al menu").byDefault("1"),
        Flag(kOrder, "f3", "Conferma salto al conto").byDefault("1"),
        // ---- bill
        Flag(kBill, "confirm_exit_bill", "Conferma uscita conto").byDefault("1"),
        Flag(kBill, "highlight_split_products", "Evidenzia i prodotti divisi"),
        Flag(kBill, "cashback_on_bills", "Consenti lo storno dei conti"),
        Flag(kBill, "bills_printed_here_cannot_be_cashed_back",
             "I conti stampati qui non possono essere stornati")
            .byDefault("1"),
        Flag(kBill, "open_drawer_on_preview_bill", "Apri il cassetto alla stampa del preconto"),
        Flag(kBill, "open_drawer_on_doc_comm", "Apri il cassetto al documento commerciale"),
        Flag(kBill, "open_drawer_on_fattura", "Apri il cassetto alla fattura"),
        Flag(kBill, "zero_price_bill_warning", "Avvisa degli articoli a prezzo zero nel conto"),
        Flag(kBill, "no_cover_supplied_warning", "Avvisa se manca il coperto"),
        Flag(kBill, "f22"),
        Flag(kBill, "f23"),
        Flag(kBill, "dematerialize_bill", "Dematerializza lo scontrino"),
        Flag(kBill, "f6", "Inverti la logica di dematerializzazione dello scontrino")
            .dependsOn("dematerialize_bill"),
        Flag(kBill, "f13", "Stampa direttamente il conto dematerializzato").dependsOn("dematerialize_bill"),
        Flag(kBill, "always_print_dematerialized_bill", "Stampa sempre il conto dematerializzato"),
        Flag(kBill, "hide_confirm_on_change_from_device", "Nascondi la conferma del resto dal dispositivo"),
        Flag(kBill, "print_preview_on_fiscal_bill", "Stampa il preconto sulla stampante fiscale"),
        Flag(kBill, "doc_comm_hotel_mode", "Documento commerciale in modalità hotel"),
        Flag(kBill, "lookup_descriptions", "Cerca le descrizioni nel conto"),
        Flag(kBill, "f1"),
        Flag(kBill, "f40", "Comportamento al passaggio al conto con ordine modificato")
            .choice(T::Multiple, {"ask", "always_print", "never_print"})
            .optionLabels(
                {{"ask", "Chiedi"}, {"always_print", "Stampa sempre"}, {"never_print", "Non stampare mai"}})
            .byDefault("ask"),
        // ---- order
        Flag(kOrder, "disable_bis", "Disabilita il bis"),
        // ---- closure
        Flag(kClosure, "ask_for_fiscal_closure", "Chiedi se eseguire la chiusura fiscale"),
        Flag(kClosure, "skip_fiscal_closure_despite_choice", "Non eseguire la chiusura fiscale")
            .excludedBy({"ask_for_fiscal_closure"}),
        Flag(kClosure, "f29"),
        Flag(kClosure, "disable_jwt_refresh", "Disattiva il rinnovo del token di accesso"),
        Flag(kClosure, "x_report_on_close_by_cost_center_id",
             "Su questa postazione stampa un riepilogo del centro di costo al momento della chiusura fiscale")
            .confirm("Attivando questo flag questa postazione NON eseguirà la chiusura globale di Corvane. "
                     "Continuo ?"),
        Flag(kClosure, "intermediate_report_by_cost_center_id",
             "Stampa un riepilogo intermedio del centro di costo"),
        Flag(kClosure, "check_last_fiscal_operation_date",
             "Controlla la data dell'ultima operazione fiscale"),
        Flag(kClosure, "f41", "Esegui la chiusura programmata senza conferma dell'operatore")
            .confirm("Attivando questo flag questa postazione potrà eseguire la chiusura programmata SENZA "
                     "intervento dell'operatore e IGNORANDO i tavoli aperti. Continuo ?"),
        Flag(kClosure, "print_nt_on_dt", "Stampa corrispettivi per nodo").byDefault("1"),
        Flag(kClosure, "print_ppdt_on_dt", "Stampa i pagamenti per tipo documento").byDefault("1"),
        Flag(kClosure, "print_up_on_dt", "Stampa le forme di pagamento usate").byDefault("1"),
        Flag(kClosure, "print_dpt_on_dt", "Stampa i documenti per tipo").byDefault("1"),
        Flag(kClosure, "print_tpt_on_dt", "Stampa i corrispettivi per tipo di documento").byDefault("1"),
        Flag(kClosure, "print_tbsd_on_dt", "Stampa i totali per reparto"),
        Flag(kClosure, "print_tr_on_dt"),
        Flag(kClosure, "print_cm_on_dt"),
        Flag(kClosure, "f20"),
        // ---- order
        Flag(kOrder, "waiter_grid_layout", "Disposizione a griglia per il cameriere"),
        Flag(kOrder, "waiter_paging", "Paginazione per il cameriere"),
        Flag(kOrder, "voice_order_and_search", "Comanda e ricerca vocale"),
        // ---- bill
        Flag(kBill, "payment_choice_is_mandatory", "Scelta del pagamento obbligatoria"),
        // ---- order
        Flag(kOrder, "enable_items_not_available_handling",
             "Abilita la gestione degli articoli non disponibili"),
        // ---- access control
        Flag(kAccess, "enable_cacca", "Abilita il controllo accessi"),
        Flag(kAccess, "cacca_area_code", "Codice area per il controllo accessi")
            .integer()
            .byDefault(1)
            .dependsOn("enable_cacca"),
        Flag(kAccess, "cacca_default_persons", "Numero di accessi di default per il controllo accessi")
            .integer()
            .byDefault(1)
            .dependsOn("enable_cacca"),
        Flag(kAccess, "cacca_default_duration", "Durata in ore di default per il controllo accessi")
            .integer()
            .byDefault(1)
            .dependsOn("enable_cacca"),
        // ---- general
        Flag(kGeneral, "f7"),
        Flag(kGeneral, "f15", "Attiva il syslog per questo terminale",
             "Se indicato il syslog server, abilita l'invio dei log a syslog per questo terminale"),
        // ---- bill
        Flag(kBill, "f10"),
        Flag(kBill, "f14"),
        // ---- order
        Flag(kOrder, "f16"),
        // ---- bill
        Flag(kBill, "f17"),
        // ---- order
        Flag(kOrder, "f18", "Abilita duplicazione righe ordine").byDefault("1"),
        Flag(kOrder, "f19"),
        Flag(kOrder, "f21"),
        Flag(kOrder, "f43"),
        // ---- general
        Flag(kGeneral, "f24", "Tolleranza touch ampliata",
             "Porta la tolleranza del tocco da 18 a 40 pixel logici; richiede il riavvio dell'applicazione"),
        // ---- order
        Flag(kOrder, "f25", "Chiedi il numero del pager"),
        Flag(kOrder, "f26", "Chiedi numero pager anche sui tavoli").dependsOn("f25"),
        Flag(kOrder, "f34", "Consenti di saltare la richiesta del pager").dependsOn("f25"),
        // ---- bill
        Flag(kBill, "f31"),
        Flag(kBill, "f35"),
        Flag(kBill, "f36"),
        Flag(kBill, "f37"),
        Flag(kBill, "f39"),
        // ---- order
        Flag(kOrder, "f32"),
        // ---- bill
        Flag(kBill, "f33"),
    });
    return list;
}

const std::vector<FlagMigration>& terminalFlagMigrations() {
    // The old key stands first and the new one second. Both also have entries in the list above:
    // f38 in the general group, f1 in the bill group.
    static const std::vector<FlagMigration> migrations{{"f1", "f38"}};
    return migrations;
}

}  // namespace km
