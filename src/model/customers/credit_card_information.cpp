#include "credit_card_information.h"

#include "model/table_record.h"

namespace km {

namespace {

const json::Fields<NexiObject>& nexiFields() {
    static const json::Fields<NexiObject> f{
        json::field("isActive", &NexiObject::isActive, json::Bool{}),
        json::field("macPassword", &NexiObject::macPassword, json::Text{}),
        json::field("alias", &NexiObject::alias, json::Text{}),
    };
    return f;
}

const json::Fields<SellaObject>& sellaFields() {
    static const json::Fields<SellaObject> f{
        json::field("isActive", &SellaObject::isActive, json::Bool{}),
        json::field("paymentAccessCode", &SellaObject::paymentAccessCode, json::Text{}),
        json::field("shopLogin", &SellaObject::shopLogin, json::Text{}),
    };
    return f;
}

const json::Fields<CreditCardInformation>& gatewayFields() {
    static const json::Fields<CreditCardInformation> f{
        json::field("sellaObject", &CreditCardInformation::sellaObject, json::Record<SellaObject>{}),
        json::field("nexiObject", &CreditCardInformation::nexiObject, json::Record<NexiObject>{}),
    };
    return f;
}

}  // namespace

KM_TABLE_RECORD_JSON(NexiObject, nexiFields)
KM_TABLE_RECORD_JSON(SellaObject, sellaFields)
KM_TABLE_RECORD_JSON(CreditCardInformation, gatewayFields)

}  // namespace km
