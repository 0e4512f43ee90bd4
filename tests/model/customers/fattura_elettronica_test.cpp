/*
 * Checks the settings record for Italian electronic invoices, the seller and representative
 * records nested in it, and the result record of a provider operation. One large sample with
 * nearly every key filled is compared exactly after a round trip, while an empty object shows the
 * defaults. Further cases cover the conversion of numbers and the paths in error messages. The
 * keys mix Italian names, capitals and camel case, and since they are part of the written format
 * their spelling has to stay as it is.
 */
#include "model/customers/fattura_elettronica_config.h"

#include <gtest/gtest.h>

#include "support/record_property.h"
#include "support/record_test_helpers.h"

#include "foundation/json.h"
#include "model/customers/fattura_elettronica_operation_result.h"

namespace json = km::json;
using km::FatturaElettronicaConfig;
using km::test::readAs;
using km::test::readErrorOf;
using km::test::roundTrip;
using OperationResult = km::FatturaElettronicaServiceProviderOperationResult;

namespace {

// The adjacent pieces join into one text without any line break, in the writer's key order.
// StabileOrganizzazione is filled although its flag StabileOrganizzazioneAttivo is false: the flag
// is plain data, and the address must still be written.
constexpr const char* kRichFatturaElettronica =
    R"({"CedentePrestatore":{"DatiAnagrafici":{"IdFiscaleIVA":{"IdPaese":"IT","IdCodice":"01234567890"},)"
    R"("CodiceFiscale":"01234567890","Anagrafica":{"Denominazione":"Da Mario srl","Nome":null,"Cognome":null,)"
    R"("Titolo":null,"CodEORI":"IT123","UninominaleAttivo":true},"RegimeFiscale":"RF01",)"
    R"("RiferimentoAmministrazione":"AMM1"},"Sede":{"Indirizzo":"Via Roma","NumeroCivico":"1","CAP":"20121",)"
    R"("Comune":"Milano","Provincia":"MI","Nazione":"IT"},"StabileOrganizzazione":{"Indirizzo":"Via Po",)"
    R"("NumeroCivico":"2","CAP":"10121","Comune":"Torino","Provincia":"TO","Nazione":"IT"},)"
    R"("StabileOrganizzazioneAttivo":false,"IscrizioneREA":{"Ufficio":"MI","NumeroREA":"123456",)"
    R"("StatoLiquidazione":"LN","CapitaleSociale":"10000","SocioUnico":"SU"},"IscrizioneREAAttivo":true,)"
    R"("Contatti":{"Telefono":"021234","Fax":"025678","Email":"fatture@example.com"}},)"
    R"("RappresentanteFiscale":{"DatiAnagrafici":{"IdFiscaleIVA":{"IdPaese":"DE","IdCodice":"DE123"},)"
    R"("CodiceFiscale":null,"Anagrafica":{"Denominazione":null,"Nome":"Hans","Cognome":"Weber","Titolo":"Dr",)"
    R"("CodEORI":null,"UninominaleAttivo":false}}},"RappresentanteFiscaleAttivo":true,"Intermediario":"INT",)"
    R"("Username":"shop","Password":"pw","Codice1":"c1","Codice2":"c2","TipiPagamento":["MP01","MP08"],)"
    R"("UnitaDiMisura":"PZ","DescrContoDiviso":"Conto diviso","ArticoliPrezzoNullo":false,)"
    R"("DescrArticoliPrezzoNullo":"Omaggio","Email1":"a@example.com","Email2":"b@example.com",)"
    R"("Email3":"c@example.com","Email4":"d@example.com","Email5":"e@example.com",)"
    R"("SmtpServerAddress":"smtp.example.com","SmtpServerPort":587,"SmtpUsername":"mailer",)"
    R"("SmtpPassword":"smtp-pw","SmtpFrom":"fatture@example.com","isValid":true,"DemoMode":false,)"
    R"("storeLocally":true,"delayedAsTD24":true,"highPrecisionPrices":true,"refreshInterval":60,)"
    R"("providerLocationId":"loc1","fattureResidueWarningThreshold":50})";

// A failed result can carry data as well, so error and data are both filled here.
constexpr const char* kRichResult =
    R"({"result":false,"error":"Quota esaurita","data":{"residue":0,"ids":["a"]}})";

}  // namespace

TEST(FatturaElettronicaConfig, RoundTripKeepsWriterOrder) {
    EXPECT_EQ(roundTrip<FatturaElettronicaConfig>(kRichFatturaElettronica), kRichFatturaElettronica);
}

// storeLocally, delayedAsTD24 and highPrecisionPrices default to false, while the other flags,
// such as DemoMode and isValid, stay null when absent. Code using those has to handle the state of
// no value.
TEST(FatturaElettronicaConfig, EmptyObjectTakesDefaults) {
    EXPECT_EQ(
        roundTrip<FatturaElettronicaConfig>("{}"),
        R"({"CedentePrestatore":null,"RappresentanteFiscale":null,"RappresentanteFiscaleAttivo":null,)"
        R"("Intermediario":null,"Username":null,"Password":null,"Codice1":null,"Codice2":null,)"
        R"("TipiPagamento":null,"UnitaDiMisura":null,"DescrContoDiviso":null,"ArticoliPrezzoNullo":null,)"
        R"("DescrArticoliPrezzoNullo":null,"Email1":null,"Email2":null,"Email3":null,"Email4":null,)"
        R"("Email5":null,"SmtpServerAddress":null,"SmtpServerPort":null,"SmtpUsername":null,)"
        R"("SmtpPassword":null,"SmtpFrom":null,"isValid":null,"DemoMode":null,"storeLocally":false,)"
        R"("delayedAsTD24":false,"highPrecisionPrices":false,"refreshInterval":null,)"
        R"("providerLocationId":null,"fattureResidueWarningThreshold":null})");
}

TEST(FatturaElettronicaConfig, ReadRules) {
    // A whole number written with a decimal point is accepted for an integer key, so 25.0 reads as
    // 25.
    EXPECT_EQ(readAs<FatturaElettronicaConfig>(R"({"SmtpServerPort":25.0})").smtpServerPort, 25);

    // The seller has two addresses with the same inner keys. Different towns show that each one is
    // read from its own key.
    const auto seller = readAs<FatturaElettronicaConfig>(
        R"({"CedentePrestatore":{"Sede":{"Comune":"Milano"},"StabileOrganizzazione":{"Comune":"Torino"}}})");
    EXPECT_EQ(seller.cedentePrestatore->sede->comune, "Milano");
    EXPECT_EQ(seller.cedentePrestatore->stabileOrganizzazione->comune, "Torino");

    struct Case {
        const char* capitale;
        const char* written;
    };
    // The first member is a raw piece of JSON, so the share capital is tried both as text and as a
    // bare number. "10000.50" and "10000,50" both give 10000.5, the number 1.5e4 gives 15000, and
    // a word gives null instead of an error. The written form is text in every case that has a
    // value.
    const Case capitals[] = {{"10000", R"("10000")"},
                             {R"("10000.50")", R"("10000.5")"},
                             {R"("10000,50")", R"("10000.5")"},
                             {R"("diecimila")", "null"},
                             {"1.5e4", R"("15000")"}};
    for (const auto& c : capitals) {
        const std::string text = std::string(R"({"CapitaleSociale":)") + c.capitale + "}";
        // Serialising just this one value keeps its quotes, which lets the same comparison tell
        // the text "15000" from a number and also cover null.
        EXPECT_EQ(json::serialize(readAs<km::IscrizioneREA>(text.c_str()).toJson().at("CapitaleSociale")),
                  c.written)
            << c.capitale;
    }

    // Only amounts accept either form: the port must be a JSON number, so "25" is refused. The
    // second entry of TipiPagamento is reported as [1], since positions count from zero, and an
    // empty list where an object belongs is still an error.
    const std::pair<const char*, const char*> failures[] = {
        {R"({"Username":1})", "Username: expected text, got number"},
        {R"({"CedentePrestatore":"x"})", "CedentePrestatore: expected object, got text"},
        {R"({"CedentePrestatore":{"DatiAnagrafici":{"Anagrafica":{"UninominaleAttivo":"si"}}}})",
         "CedentePrestatore.DatiAnagrafici.Anagrafica.UninominaleAttivo: expected boolean, got text"},
        {R"({"TipiPagamento":["MP01",5]})", "TipiPagamento[1]: expected text, got number"},
        {R"({"SmtpServerPort":"25"})", "SmtpServerPort: expected number, got text"},
        {R"({"RappresentanteFiscale":{"DatiAnagrafici":{"IdFiscaleIVA":[]}}})",
         "RappresentanteFiscale.DatiAnagrafici.IdFiscaleIVA: expected object, got list"},
    };
    km::test::expectReadErrors<FatturaElettronicaConfig>(failures);
}

// The record does not interpret data: nested lists, objects and nulls have to come back exactly as
// they were, including the inner null, which must not be dropped.
TEST(FatturaElettronicaOperationResult, DataIsCarriedUnchanged) {
    EXPECT_EQ(roundTrip<OperationResult>(kRichResult), kRichResult);
    const auto empty = readAs<OperationResult>(R"({"data":{"x":[1,{"y":null}]}})");
    // A missing result stays without a value, so it can be told apart from false, which stands for
    // a reported failure in the sample above.
    EXPECT_FALSE(empty.result.has_value());
    EXPECT_EQ(json::serialize(empty.toJson()), R"({"result":null,"error":null,"data":{"x":[1,{"y":null}]}})");
    EXPECT_EQ(readErrorOf<OperationResult>(R"({"result":"ok"})"), "result: expected boolean, got text");
}

KM_RECORD_PROPERTY(km::FatturaElettronicaConfig, kRichFatturaElettronica);
// CapitaleSociale is given as "10000.5" because that is how the writer puts it; "10000.50" would
// come back changed.
KM_RECORD_PROPERTY(
    km::CedentePrestatore,
    R"({"DatiAnagrafici":{"IdFiscaleIVA":{"IdPaese":"IT","IdCodice":"1"},"CodiceFiscale":"1",)"
    R"("Anagrafica":{"Denominazione":"D","Nome":"N","Cognome":"C","Titolo":"T","CodEORI":"E",)"
    R"("UninominaleAttivo":true},"RegimeFiscale":"RF01","RiferimentoAmministrazione":"R"},)"
    R"("Sede":{"Indirizzo":"I","NumeroCivico":"1","CAP":"20121","Comune":"C","Provincia":"P",)"
    R"("Nazione":"IT"},"StabileOrganizzazione":{"Indirizzo":"J","NumeroCivico":"2","CAP":"10121",)"
    R"("Comune":"D","Provincia":"Q","Nazione":"IT"},"StabileOrganizzazioneAttivo":true,)"
    R"("IscrizioneREA":{"Ufficio":"MI","NumeroREA":"1","StatoLiquidazione":"LN",)"
    R"("CapitaleSociale":"10000.5","SocioUnico":"SU"},"IscrizioneREAAttivo":true,)"
    R"("Contatti":{"Telefono":"1","Fax":"2","Email":"e@example.com"}})");
// UninominaleAttivo is false here and true in the seller's sample, so both values of the flag are
// covered.
KM_RECORD_PROPERTY(
    km::RappresentanteFiscale,
    R"({"DatiAnagrafici":{"IdFiscaleIVA":{"IdPaese":"DE","IdCodice":"1"},"CodiceFiscale":"CF",)"
    R"("Anagrafica":{"Denominazione":"D","Nome":"N","Cognome":"C","Titolo":"T","CodEORI":"E",)"
    R"("UninominaleAttivo":false}}})");
KM_RECORD_PROPERTY(km::FatturaElettronicaServiceProviderOperationResult, kRichResult);
KM_RECORD_PROPERTY(km::IDFiscaleIva, R"({"IdPaese":"IT","IdCodice":"01234567890"})");
KM_RECORD_PROPERTY(km::Anagrafica,
                   R"({"Denominazione":"D","Nome":"N","Cognome":"C","Titolo":"T","CodEORI":"E",)"
                   R"("UninominaleAttivo":true})");
KM_RECORD_PROPERTY(km::Sede,
                   R"({"Indirizzo":"I","NumeroCivico":"1","CAP":"20121","Comune":"C","Provincia":"P",)"
                   R"("Nazione":"IT"})");
KM_RECORD_PROPERTY(km::IscrizioneREA, R"({"Ufficio":"MI","NumeroREA":"1","StatoLiquidazione":"LN",)"
                                      R"("CapitaleSociale":"10000.5","SocioUnico":"SU"})");
KM_RECORD_PROPERTY(km::Contatti, R"({"Telefono":"1","Fax":"2","Email":"e@example.com"})");
// Anagrafica holds just one key here, which is valid input: its other keys may be left out.
KM_RECORD_PROPERTY(
    km::DatiAnagraficiCedentePrestatore,
    R"({"IdFiscaleIVA":{"IdPaese":"IT","IdCodice":"1"},"CodiceFiscale":"1","Anagrafica":{"Nome":"N"},)"
    R"("RegimeFiscale":"RF01","RiferimentoAmministrazione":"R"})");
KM_RECORD_PROPERTY(km::DatiAnagrafici,
                   R"({"IdFiscaleIVA":{"IdPaese":"DE","IdCodice":"1"},"CodiceFiscale":"CF",)"
                   R"("Anagrafica":{"Cognome":"C"}})");
