/*
 * Pairs each member of the exchange connection with its JSON key and codec in one table, built on
 * first use, which the record macro takes for the type's JSON functions.
 */
#include "asterisk_pbx_config.h"

#include "model/table_record.h"

namespace km {

namespace {

const json::Fields<AsteriskPBXConfig>& asteriskFields() {
    using A = AsteriskPBXConfig;
    static const json::Fields<A> f{
        json::field("enabled", &A::enabled, json::Bool{}),
        json::field("host", &A::host, json::Text{}),
        json::field("username", &A::username, json::Text{}),
        json::field("password", &A::password, json::Text{}),
        json::field("port", &A::port, json::IntOnly<>{}),
    };
    return f;
}

}  // namespace

KM_TABLE_RECORD_JSON(AsteriskPBXConfig, asteriskFields)

}  // namespace km
