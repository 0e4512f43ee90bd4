#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/json/fwd.hpp>

#include "foundation/decimal.h"
#include "foundation/json_fwd.h"

namespace km {

// The records below follow the elements of the FatturaPA format; their JSON keys are the element
// names. Every key is optional.

// A VAT id: country and code.
struct IDFiscaleIva {
    std::optional<std::string> idPaese;   // "IdPaese"
    std::optional<std::string> idCodice;  // "IdCodice"

    static IDFiscaleIva fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    friend bool operator==(const IDFiscaleIva&, const IDFiscaleIva&) = default;
};

// A name: a denomination, or a first and last name.
struct Anagrafica {
    std::optional<std::string> denominazione;
    std::optional<std::string> nome;
    std::optional<std::string> cognome;
    std::optional<std::string> titolo;
    std::optional<std::string> codEORI;
    // Whether the name is a single denomination.
    std::optional<bool> uninominaleAttivo;

    static Anagrafica fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    friend bool operator==(const Anagrafica&, const Anagrafica&) = default;
};

// An address.
struct Sede {
    std::optional<std::string> indirizzo;
    std::optional<std::string> numeroCivico;
    std::optional<std::string> cap;  // "CAP"
    std::optional<std::string> comune;
    std::optional<std::string> provincia;
    std::optional<std::string> nazione;

    static Sede fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    friend bool operator==(const Sede&, const Sede&) = default;
};

// An entry of the company register.
struct IscrizioneREA {
    std::optional<std::string> ufficio;
    std::optional<std::string> numeroREA;
    std::optional<std::string> statoLiquidazione;
    // Read with string2Money.
    std::optional<Decimal> capitaleSociale;
    std::optional<std::string> socioUnico;

    static IscrizioneREA fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    friend bool operator==(const IscrizioneREA&, const IscrizioneREA&) = default;
};

struct Contatti {
    std::optional<std::string> telefono;
    std::optional<std::string> fax;
    std::optional<std::string> email;

    static Contatti fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    friend bool operator==(const Contatti&, const Contatti&) = default;
};

// The seller's identity.
struct DatiAnagraficiCedentePrestatore {
    std::optional<IDFiscaleIva> idFiscaleIVA;  // "IdFiscaleIVA"
    std::optional<std::string> codiceFiscale;
    std::optional<Anagrafica> anagrafica;
    std::optional<std::string> regimeFiscale;
    std::optional<std::string> riferimentoAmministrazione;

    static DatiAnagraficiCedentePrestatore fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    friend bool operator==(const DatiAnagraficiCedentePrestatore&,
                           const DatiAnagraficiCedentePrestatore&) = default;
};

// The seller, with its registered office and permanent establishment.
struct CedentePrestatore {
    std::optional<DatiAnagraficiCedentePrestatore> datiAnagrafici;
    std::optional<Sede> sede;
    std::optional<Sede> stabileOrganizzazione;
    // Whether the permanent establishment and the register entry are used.
    std::optional<bool> stabileOrganizzazioneAttivo;
    std::optional<IscrizioneREA> iscrizioneREA;
    std::optional<bool> iscrizioneREAAttivo;
    std::optional<Contatti> contatti;

    static CedentePrestatore fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    friend bool operator==(const CedentePrestatore&, const CedentePrestatore&) = default;
};

// The tax representative's identity.
struct DatiAnagrafici {
    std::optional<IDFiscaleIva> idFiscaleIVA;  // "IdFiscaleIVA"
    std::optional<std::string> codiceFiscale;
    std::optional<Anagrafica> anagrafica;

    static DatiAnagrafici fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    friend bool operator==(const DatiAnagrafici&, const DatiAnagrafici&) = default;
};

struct RappresentanteFiscale {
    std::optional<DatiAnagrafici> datiAnagrafici;

    static RappresentanteFiscale fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    friend bool operator==(const RappresentanteFiscale&, const RappresentanteFiscale&) = default;
};

// How the shop issues electronic invoices through its provider: the seller, the tax
// representative, the provider account, the choices used when invoices are made, the e-mail
// addresses and the SMTP server. The passwords and codes are the shop's credentials: carried as
// received, never logged.
struct FatturaElettronicaConfig {
    std::optional<CedentePrestatore> cedentePrestatore;
    std::optional<RappresentanteFiscale> rappresentanteFiscale;
    std::optional<bool> rappresentanteFiscaleAttivo;
    std::optional<std::string> intermediario;
    std::optional<std::string> username;
    std::optional<std::string> password;
    std::optional<std::string> codice1;
    std::optional<std::string> codice2;
    std::optional<std::vector<std::string>> tipiPagamento;
    std::optional<std::string> unitaDiMisura;
    std::optional<std::string> descrContoDiviso;
    std::optional<bool> articoliPrezzoNullo;
    std::optional<std::string> descrArticoliPrezzoNullo;
    std::optional<std::string> email1;
    std::optional<std::string> email2;
    std::optional<std::string> email3;
    std::optional<std::string> email4;
    std::optional<std::string> email5;
    std::optional<std::string> smtpServerAddress;
    std::optional<std::int64_t> smtpServerPort;
    std::optional<std::string> smtpUsername;
    std::optional<std::string> smtpPassword;
    std::optional<std::string> smtpFrom;
    std::optional<bool> isValid;
    std::optional<bool> demoMode;
    bool storeLocally = false;
    // Deferred invoices use the document type TD24.
    bool delayedAsTD24 = false;
    bool highPrecisionPrices = false;
    std::optional<std::int64_t> refreshInterval;
    std::optional<std::string> providerLocationId;
    std::optional<std::int64_t> fattureResidueWarningThreshold;

    static FatturaElettronicaConfig fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    friend bool operator==(const FatturaElettronicaConfig&, const FatturaElettronicaConfig&) = default;
};

}  // namespace km
