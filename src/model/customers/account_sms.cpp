#include "account_sms.h"

#include "model/table_record.h"

namespace km {

namespace {

const json::Fields<AccountSMS>& accountSmsFields() {
    static const json::Fields<AccountSMS> f{
        json::field("username", &AccountSMS::username, json::Text{}),
        json::field("password", &AccountSMS::password, json::Text{}),
        json::field("isActive", &AccountSMS::isActive, json::Bool{}),
    };
    return f;
}

}  // namespace

KM_TABLE_RECORD_JSON(AccountSMS, accountSmsFields)

}  // namespace km
