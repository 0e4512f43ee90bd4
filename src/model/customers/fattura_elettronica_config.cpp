/*
 * Translates the electronic-invoice settings between JSON and a tree of structs, with one field
 * table for each struct. The configuration nests the seller and the tax representative, these nest
 * their identity records, and those nest the VAT id and the name. Each table is a static local,
 * built at its first use and then shared by reference; the macros at the end turn it into the JSON
 * functions. None of the keys is marked Required, so a partial configuration is accepted at every
 * level.
 */
#include "fattura_elettronica_config.h"

#include "foundation/money.h"
#include "model/table_record.h"

namespace km {

namespace {

using json::Bool;
using json::Text;

// Marks a key whose value is an object with a table of its own. The members that use it here are
// all optional, so a missing block stays distinct from an empty one.
template <class R>
using Nested = json::Record<R>;

// The spelling of the keys differs from that of the C++ names: this type is IDFiscaleIva, but the
// records that nest it use the key "IdFiscaleIVA".
const json::Fields<IDFiscaleIva>& idFields() {
    static const json::Fields<IDFiscaleIva> f{
        json::field("IdPaese", &IDFiscaleIva::idPaese, Text{}),
        json::field("IdCodice", &IDFiscaleIva::idCodice, Text{}),
    };
    return f;
}

const json::Fields<Anagrafica>& anagraficaFields() {
    using A = Anagrafica;
    // Nothing here ties UninominaleAttivo to the names: Denominazione, Nome and Cognome are fields
    // of their own whatever the flag says, so choosing between them falls to the code that uses
    // the record.
    static const json::Fields<A> f{
        json::field("Denominazione", &A::denominazione, Text{}),
        json::field("Nome", &A::nome, Text{}),
        json::field("Cognome", &A::cognome, Text{}),
        json::field("Titolo", &A::titolo, Text{}),
        json::field("CodEORI", &A::codEORI, Text{}),
        json::field("UninominaleAttivo", &A::uninominaleAttivo, Bool{}),
    };
    return f;
}

const json::Fields<Sede>& sedeFields() {
    // CAP and NumeroCivico are text, not numbers: a postcode such as "00184" would shrink to 184
    // as an integer, and a house number can hold letters, as in "12/A".
    static const json::Fields<Sede> f{
        json::field("Indirizzo", &Sede::indirizzo, Text{}),
        json::field("NumeroCivico", &Sede::numeroCivico, Text{}),
        json::field("CAP", &Sede::cap, Text{}),
        json::field("Comune", &Sede::comune, Text{}),
        json::field("Provincia", &Sede::provincia, Text{}),
        json::field("Nazione", &Sede::nazione, Text{}),
    };
    return f;
}

const json::Fields<IscrizioneREA>& reaFields() {
    using I = IscrizioneREA;
    // CapitaleSociale is the one amount and goes through json::Money into a Decimal.
    // StatoLiquidazione and SocioUnico may look like yes/no values but are text, so they can hold
    // codes.
    static const json::Fields<I> f{
        json::field("Ufficio", &I::ufficio, Text{}),
        json::field("NumeroREA", &I::numeroREA, Text{}),
        json::field("StatoLiquidazione", &I::statoLiquidazione, Text{}),
        json::field("CapitaleSociale", &I::capitaleSociale, json::Money{}),
        json::field("SocioUnico", &I::socioUnico, Text{}),
    };
    return f;
}

const json::Fields<Contatti>& contattiFields() {
    static const json::Fields<Contatti> f{
        json::field("Telefono", &Contatti::telefono, Text{}),
        json::field("Fax", &Contatti::fax, Text{}),
        json::field("Email", &Contatti::email, Text{}),
    };
    return f;
}

const json::Fields<DatiAnagraficiCedentePrestatore>& sellerIdentityFields() {
    using D = DatiAnagraficiCedentePrestatore;
    static const json::Fields<D> f{
        json::field("IdFiscaleIVA", &D::idFiscaleIVA, Nested<IDFiscaleIva>{}),
        json::field("CodiceFiscale", &D::codiceFiscale, Text{}),
        json::field("Anagrafica", &D::anagrafica, Nested<Anagrafica>{}),
        json::field("RegimeFiscale", &D::regimeFiscale, Text{}),
        json::field("RiferimentoAmministrazione", &D::riferimentoAmministrazione, Text{}),
    };
    return f;
}

const json::Fields<CedentePrestatore>& sellerFields() {
    using C = CedentePrestatore;
    // Sede and StabileOrganizzazione share the address table, so a key added there appears in
    // both. The two Attivo flags are fields like the others: setting one to false does not remove
    // its block from the JSON.
    static const json::Fields<C> f{
        json::field("DatiAnagrafici", &C::datiAnagrafici, Nested<DatiAnagraficiCedentePrestatore>{}),
        json::field("Sede", &C::sede, Nested<Sede>{}),
        json::field("StabileOrganizzazione", &C::stabileOrganizzazione, Nested<Sede>{}),
        json::field("StabileOrganizzazioneAttivo", &C::stabileOrganizzazioneAttivo, Bool{}),
        json::field("IscrizioneREA", &C::iscrizioneREA, Nested<IscrizioneREA>{}),
        json::field("IscrizioneREAAttivo", &C::iscrizioneREAAttivo, Bool{}),
        json::field("Contatti", &C::contatti, Nested<Contatti>{}),
    };
    return f;
}

const json::Fields<DatiAnagrafici>& representativeIdentityFields() {
    using D = DatiAnagrafici;
    // These are the first three keys of the seller's identity, without RegimeFiscale and
    // RiferimentoAmministrazione. The two types are separate, so a change to a common key has to
    // be made in both tables.
    static const json::Fields<D> f{
        json::field("IdFiscaleIVA", &D::idFiscaleIVA, Nested<IDFiscaleIva>{}),
        json::field("CodiceFiscale", &D::codiceFiscale, Text{}),
        json::field("Anagrafica", &D::anagrafica, Nested<Anagrafica>{}),
    };
    return f;
}

const json::Fields<RappresentanteFiscale>& representativeFields() {
    static const json::Fields<RappresentanteFiscale> f{
        json::field("DatiAnagrafici", &RappresentanteFiscale::datiAnagrafici, Nested<DatiAnagrafici>{}),
    };
    return f;
}

// The members storeLocally, delayedAsTD24 and highPrecisionPrices are plain bools, so unlike
// isValid and DemoMode they cannot tell an absent key from false.
const json::Fields<FatturaElettronicaConfig>& configFields() {
    using F = FatturaElettronicaConfig;
    using json::Int;
    // Key spelling is mixed and has to stay as it is: most keys start with a capital, but isValid
    // and everything from storeLocally down do not. A respelled key would no longer match
    // configurations already saved as JSON. Password, SmtpPassword, Codice1 and Codice2 are
    // ordinary text fields here, so the output of toJson and writeJson holds them and falls under
    // the same rule against logging.
    static const json::Fields<F> f{
        json::field("CedentePrestatore", &F::cedentePrestatore, Nested<CedentePrestatore>{}),
        json::field("RappresentanteFiscale", &F::rappresentanteFiscale, Nested<RappresentanteFiscale>{}),
        json::field("RappresentanteFiscaleAttivo", &F::rappresentanteFiscaleAttivo, Bool{}),
        json::field("Intermediario", &F::intermediario, Text{}),
        json::field("Username", &F::username, Text{}),
        json::field("Password", &F::password, Text{}),
        json::field("Codice1", &F::codice1, Text{}),
        json::field("Codice2", &F::codice2, Text{}),
        json::field("TipiPagamento", &F::tipiPagamento, json::TextList{}),
        json::field("UnitaDiMisura", &F::unitaDiMisura, Text{}),
        json::field("DescrContoDiviso", &F::descrContoDiviso, Text{}),
        json::field("ArticoliPrezzoNullo", &F::articoliPrezzoNullo, Bool{}),
        json::field("DescrArticoliPrezzoNullo", &F::descrArticoliPrezzoNullo, Text{}),
        json::field("Email1", &F::email1, Text{}),
        json::field("Email2", &F::email2, Text{}),
        json::field("Email3", &F::email3, Text{}),
        json::field("Email4", &F::email4, Text{}),
        json::field("Email5", &F::email5, Text{}),
        json::field("SmtpServerAddress", &F::smtpServerAddress, Text{}),
        json::field("SmtpServerPort", &F::smtpServerPort, Int<>{}),
        json::field("SmtpUsername", &F::smtpUsername, Text{}),
        json::field("SmtpPassword", &F::smtpPassword, Text{}),
        json::field("SmtpFrom", &F::smtpFrom, Text{}),
        json::field("isValid", &F::isValid, Bool{}),
        json::field("DemoMode", &F::demoMode, Bool{}),
        json::field("storeLocally", &F::storeLocally, Bool{}),
        json::field("delayedAsTD24", &F::delayedAsTD24, Bool{}),
        json::field("highPrecisionPrices", &F::highPrecisionPrices, Bool{}),
        json::field("refreshInterval", &F::refreshInterval, Int<>{}),
        json::field("providerLocationId", &F::providerLocationId, Text{}),
        json::field("fattureResidueWarningThreshold", &F::fattureResidueWarningThreshold, Int<>{}),
    };
    return f;
}

}  // namespace

// Each line supplies all three JSON functions of its struct, fromJson included, which suits
// records that need no special starting value such as a new id. A further struct needs both a
// table above and a line here, or the functions its header declares stay undefined.
KM_TABLE_RECORD_JSON(IDFiscaleIva, idFields)
KM_TABLE_RECORD_JSON(Anagrafica, anagraficaFields)
KM_TABLE_RECORD_JSON(Sede, sedeFields)
KM_TABLE_RECORD_JSON(IscrizioneREA, reaFields)
KM_TABLE_RECORD_JSON(Contatti, contattiFields)
KM_TABLE_RECORD_JSON(DatiAnagraficiCedentePrestatore, sellerIdentityFields)
KM_TABLE_RECORD_JSON(CedentePrestatore, sellerFields)
KM_TABLE_RECORD_JSON(DatiAnagrafici, representativeIdentityFields)
KM_TABLE_RECORD_JSON(RappresentanteFiscale, representativeFields)
KM_TABLE_RECORD_JSON(FatturaElettronicaConfig, configFields)

}  // namespace km
