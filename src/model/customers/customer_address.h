#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/json/fwd.hpp>

#include "foundation/date_time.h"
#include "foundation/decimal.h"
#include "foundation/json_fwd.h"

namespace km {

// One way to reach a customer. The type "phone" marks a telephone number held in `value`.
struct CustomerContact {
    std::optional<std::string> type;
    std::optional<std::string> description;
    std::optional<std::string> value;

    static CustomerContact fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    CustomerContact copy() const { return *this; }
    friend bool operator==(const CustomerContact&, const CustomerContact&) = default;
};

// The fiscal identity that goes with an address.
struct CustomerFiscalCode {
    std::optional<std::string> fiscalCode;
    std::optional<std::string> vatCode;
    std::optional<std::string> sdiCode;
    std::optional<std::string> lotteryCode;
    std::optional<std::string> ipaCode;

    static CustomerFiscalCode fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    CustomerFiscalCode copy() const { return *this; }
    friend bool operator==(const CustomerFiscalCode&, const CustomerFiscalCode&) = default;
};

// The VAT that applies to the customer: a sell-department number and the reason.
struct CustomerVATDefinition {
    std::int64_t sellDepartment = 1;
    std::optional<std::string> reason;

    static CustomerVATDefinition fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    CustomerVATDefinition copy() const { return *this; }
    friend bool operator==(const CustomerVATDefinition&, const CustomerVATDefinition&) = default;
};

// A customer-specific definition that holds in one context and names a payment code.
struct ContextualizedDefinition {
    std::string context;  // required in JSON
    std::string paymentCode;

    friend bool operator==(const ContextualizedDefinition&, const ContextualizedDefinition&) = default;
};

// A discount the customer receives in a context, paid with `paymentCode`.
struct CustomerSpecificDiscountDefinition : ContextualizedDefinition {
    std::string type = "fixed";
    std::optional<Decimal> value;

    static CustomerSpecificDiscountDefinition fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    CustomerSpecificDiscountDefinition copy() const { return *this; }
    friend bool operator==(const CustomerSpecificDiscountDefinition&,
                           const CustomerSpecificDiscountDefinition&) = default;
};

// The payment the customer prefers in a context; `paymentCode` travels as "payment".
struct CustomerSpecificPaymentDefinition : ContextualizedDefinition {
    static CustomerSpecificPaymentDefinition fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    CustomerSpecificPaymentDefinition copy() const { return *this; }
    friend bool operator==(const CustomerSpecificPaymentDefinition&,
                           const CustomerSpecificPaymentDefinition&) = default;
};

// The related-document data that an electronic invoice for this address carries.
struct FatturaElettronicaDatiDocumentiCorrelati {
    std::optional<std::string> context;
    std::optional<std::string> riferimentoNumeroLinea;
    std::optional<std::string> idDocumento;
    std::optional<DateTime> data;
    std::optional<std::string> numItem;
    std::optional<std::string> codiceCommessaConvenzione;
    std::optional<std::string> codiceCUP;
    std::optional<std::string> codiceCIG;

    static FatturaElettronicaDatiDocumentiCorrelati fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    FatturaElettronicaDatiDocumentiCorrelati copy() const { return *this; }
    friend bool operator==(const FatturaElettronicaDatiDocumentiCorrelati&,
                           const FatturaElettronicaDatiDocumentiCorrelati&) = default;
};

// One address of a customer with the names, fiscal identity, contacts, customer-specific VAT,
// payments and discounts, and invoice data that go with it. Personal data: never logged.
struct CustomerAddress {
    std::optional<std::string> id;
    std::optional<std::string> customerType;
    std::optional<std::string> externalId;
    std::optional<std::string> SDIcustomerType;
    std::optional<std::string> businessDescription;
    std::optional<std::string> firstName;
    std::optional<std::string> lastName;
    std::optional<std::string> address;
    std::optional<std::string> number;
    std::optional<std::string> province;
    std::optional<std::string> city;
    std::optional<std::string> country;
    std::optional<std::string> zipCode;
    std::optional<std::string> intercomName;
    std::optional<DateTime> birthDate;
    std::optional<std::string> gender;
    std::optional<std::string> pronoun;
    std::optional<double> latitude;
    std::optional<double> longitude;
    std::optional<double> distanceFromBusiness;
    std::optional<CustomerFiscalCode> fiscalCodes;
    std::optional<CustomerVATDefinition> specificVATDefinition;
    std::optional<std::vector<CustomerSpecificPaymentDefinition>> preferredPayments;
    std::optional<std::vector<CustomerSpecificDiscountDefinition>> specificDiscountDefinitions;
    std::optional<std::vector<CustomerContact>> contacts;
    std::optional<std::string> lotteryCode;
    std::optional<bool> isMain;  // an address without it is not the main one
    std::optional<bool> isSplitPayment;
    bool isFromApp = false;
    std::optional<FatturaElettronicaDatiDocumentiCorrelati> daoData;

    // Every key optional.
    static CustomerAddress fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    CustomerAddress copy() const { return *this; }

    // The display label: the business description and the name (first and last name joined by
    // a blank, or the one that is given), the parts that are not empty joined by " - ".
    std::string description() const;
    // What a search finds the address by, in this order: the VAT code, the fiscal code and the
    // value of each "phone" contact; absent and empty terms are left out.
    std::vector<std::string> searchTerms() const;

    friend bool operator==(const CustomerAddress&, const CustomerAddress&) = default;
};

}  // namespace km
