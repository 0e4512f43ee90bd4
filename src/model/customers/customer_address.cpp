#include "customer_address.h"

#include "foundation/json_fields.h"
#include "foundation/money.h"
#include "model/table_record.h"

namespace km {

namespace {

const json::Fields<CustomerContact>& contactFields() {
    using C = CustomerContact;
    static const json::Fields<C> f{
        json::field("type", &C::type, json::Text{}),
        json::field("description", &C::description, json::Text{}),
        json::field("value", &C::value, json::Text{}),
    };
    return f;
}

const json::Fields<CustomerFiscalCode>& fiscalCodeFields() {
    using C = CustomerFiscalCode;
    static const json::Fields<C> f{
        json::field("fiscalCode", &C::fiscalCode, json::Text{}),
        json::field("vatCode", &C::vatCode, json::Text{}),
        json::field("sdiCode", &C::sdiCode, json::Text{}),
        json::field("lotteryCode", &C::lotteryCode, json::Text{}),
        json::field("ipaCode", &C::ipaCode, json::Text{}),
    };
    return f;
}

const json::Fields<CustomerVATDefinition>& vatFields() {
    using C = CustomerVATDefinition;
    static const json::Fields<C> f{
        json::field("sellDepartment", &C::sellDepartment, json::Int<>{}),
        json::field("reason", &C::reason, json::Text{}),
    };
    return f;
}

const json::Fields<CustomerSpecificDiscountDefinition>& discountDefinitionFields() {
    using C = CustomerSpecificDiscountDefinition;
    static const json::Fields<C> f{
        json::baseField<C>("context", &ContextualizedDefinition::context, json::Text{}, json::Required),
        json::field("type", &C::type, json::Text{}),
        json::field("value", &C::value, json::Money{}),
        json::baseField<C>("paymentCode", &ContextualizedDefinition::paymentCode, json::Text{}),
    };
    return f;
}

const json::Fields<CustomerSpecificPaymentDefinition>& paymentDefinitionFields() {
    using C = CustomerSpecificPaymentDefinition;
    static const json::Fields<C> f{
        json::baseField<C>("context", &ContextualizedDefinition::context, json::Text{}, json::Required),
        json::baseField<C>("payment", &ContextualizedDefinition::paymentCode, json::Text{}),
    };
    return f;
}

const json::Fields<FatturaElettronicaDatiDocumentiCorrelati>& daoFields() {
    using C = FatturaElettronicaDatiDocumentiCorrelati;
    static const json::Fields<C> f{
        json::field("context", &C::context, json::Text{}),
        json::field("riferimentoNumeroLinea", &C::riferimentoNumeroLinea, json::Text{}),
        json::field("idDocumento", &C::idDocumento, json::Text{}),
        json::field("data", &C::data, json::Date{}),
        json::field("numItem", &C::numItem, json::Text{}),
        json::field("codiceCommessaConvenzione", &C::codiceCommessaConvenzione, json::Text{}),
        json::field("codiceCUP", &C::codiceCUP, json::Text{}),
        json::field("codiceCIG", &C::codiceCIG, json::Text{}),
    };
    return f;
}

const json::Fields<CustomerAddress>& addressFields() {
    using A = CustomerAddress;
    static const json::Fields<A> f{
        json::field("id", &A::id, json::Text{}),
        json::field("customerType", &A::customerType, json::Text{}),
        json::field("externalId", &A::externalId, json::Text{}),
        json::field("SDIcustomerType", &A::SDIcustomerType, json::Text{}),
        json::field("businessDescription", &A::businessDescription, json::Text{}),
        json::field("firstName", &A::firstName, json::Text{}),
        json::field("lastName", &A::lastName, json::Text{}),
        json::field("address", &A::address, json::Text{}),
        json::field("number", &A::number, json::Text{}),
        json::field("province", &A::province, json::Text{}),
        json::field("city", &A::city, json::Text{}),
        json::field("country", &A::country, json::Text{}),
        json::field("zipCode", &A::zipCode, json::Text{}),
        json::field("intercomName", &A::intercomName, json::Text{}),
        json::field("birthDate", &A::birthDate, json::Date{}),
        json::field("gender", &A::gender, json::Text{}),
        json::field("pronoun", &A::pronoun, json::Text{}),
        json::field("latitude", &A::latitude, json::Double{}),
        json::field("longitude", &A::longitude, json::Double{}),
        json::field("distanceFromBusiness", &A::distanceFromBusiness, json::Double{}),
        json::field("fiscalCodes", &A::fiscalCodes, json::Record<CustomerFiscalCode>{}),
        json::field("specificVATDefinition", &A::specificVATDefinition,
                    json::Record<CustomerVATDefinition>{}),
        json::field("preferredPayments", &A::preferredPayments,
                    json::List<json::Record<CustomerSpecificPaymentDefinition>>{}),
        json::field("specificDiscountDefinitions", &A::specificDiscountDefinitions,
                    json::List<json::Record<CustomerSpecificDiscountDefinition>>{}),
        json::field("contacts", &A::contacts, json::List<json::Record<CustomerContact>>{}),
        json::field("lotteryCode", &A::lotteryCode, json::Text{}),
        json::field("isMain", &A::isMain, json::Bool{}),
        json::field("isSplitPayment", &A::isSplitPayment, json::Bool{}),
        json::field("isFromApp", &A::isFromApp, json::Bool{}),
        json::field("daoData", &A::daoData, json::Record<FatturaElettronicaDatiDocumentiCorrelati>{}),
    };
    return f;
}

bool isGiven(const std::optional<std::string>& text) {
    return text && !text->empty();
}

}  // namespace

CustomerContact CustomerContact::fromJson(const boost::json::value& v) {
    return json::readRecord(contactFields(), v);
}
KM_TABLE_RECORD_WRITE(CustomerContact, contactFields)

CustomerFiscalCode CustomerFiscalCode::fromJson(const boost::json::value& v) {
    return json::readRecord(fiscalCodeFields(), v);
}
KM_TABLE_RECORD_WRITE(CustomerFiscalCode, fiscalCodeFields)

CustomerVATDefinition CustomerVATDefinition::fromJson(const boost::json::value& v) {
    return json::readRecord(vatFields(), v);
}
KM_TABLE_RECORD_WRITE(CustomerVATDefinition, vatFields)

CustomerSpecificDiscountDefinition CustomerSpecificDiscountDefinition::fromJson(const boost::json::value& v) {
    return json::readRecord(discountDefinitionFields(), v);
}
KM_TABLE_RECORD_WRITE(CustomerSpecificDiscountDefinition, discountDefinitionFields)

CustomerSpecificPaymentDefinition CustomerSpecificPaymentDefinition::fromJson(const boost::json::value& v) {
    return json::readRecord(paymentDefinitionFields(), v);
}
KM_TABLE_RECORD_WRITE(CustomerSpecificPaymentDefinition, paymentDefinitionFields)

FatturaElettronicaDatiDocumentiCorrelati FatturaElettronicaDatiDocumentiCorrelati::fromJson(
    const boost::json::value& v) {
    return json::readRecord(daoFields(), v);
}
KM_TABLE_RECORD_WRITE(FatturaElettronicaDatiDocumentiCorrelati, daoFields)

CustomerAddress CustomerAddress::fromJson(const boost::json::value& v) {
    return json::readRecord(addressFields(), v);
}
KM_TABLE_RECORD_WRITE(CustomerAddress, addressFields)

std::string CustomerAddress::description() const {
    std::string name;
    if (isGiven(firstName) && isGiven(lastName)) {
        name = *firstName + " " + *lastName;
    } else if (isGiven(firstName)) {
        name = *firstName;
    } else if (isGiven(lastName)) {
        name = *lastName;
    }
    std::string label = isGiven(businessDescription) ? *businessDescription : "";
    if (!label.empty() && !name.empty()) label += " - ";
    return label + name;
}

std::vector<std::string> CustomerAddress::searchTerms() const {
    std::vector<std::string> terms;
    auto add = [&](const std::optional<std::string>& term) {
        if (isGiven(term)) terms.push_back(*term);
    };
    if (fiscalCodes) {
        add(fiscalCodes->vatCode);
        add(fiscalCodes->fiscalCode);
    }
    if (contacts) {
        for (const CustomerContact& c : *contacts)
            if (c.type == "phone") add(c.value);
    }
    return terms;
}

}  // namespace km
