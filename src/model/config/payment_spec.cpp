/*
 * Maps a payment rule and its nested record of allowed ways to and from JSON. The nested record
 * sits behind a shared pointer, so the outer table converts it with a pair of lambdas instead of a
 * plain record field.
 */
#include "payment_spec.h"

#include "foundation/json_fields.h"
#include "model/table_record.h"

namespace km {

namespace {

using H = PaymentSpecHow;
using PS = PaymentSpec;

const json::Fields<H>& howFields() {
    static const json::Fields<H> f{
        json::field("card", &H::card, json::Bool{}),
        json::field("safePayAfter", &H::safePayAfter, json::Bool{}),
        json::field("kiosko", &H::kiosko, json::Bool{}),
        json::field("sella", &H::sella, json::Bool{}),
        json::field("nexi", &H::nexi, json::Bool{}),
        json::field("cashAllowed", &H::cashAllowed, json::Bool{}),
    };
    return f;
}

const json::Fields<PS>& paymentSpecFields() {
    // Reading allocates a new "how" record, so two specs parsed from the same JSON share nothing,
    // while copies of one spec share its record. The pointer is empty by default, so the writer
    // tests it and gives null instead of dereferencing it.
    static const json::Fields<PS> f{
        json::custom<PS>(
            "how", [](PS& p, const json::value& v) { p.how = std::make_shared<H>(H::fromJson(v)); },
            [](const PS& p) { return p.how ? p.how->toJson() : json::value(nullptr); }),
        json::field("when", &PS::when, json::Text{}),
    };
    return f;
}

}  // namespace

PaymentSpecHow PaymentSpecHow::fromJson(const boost::json::value& v) {
    return json::readRecord(howFields(), v);
}

KM_TABLE_RECORD_WRITE(PaymentSpecHow, howFields)

PaymentSpec PaymentSpec::fromJson(const boost::json::value& v) {
    return json::readRecord(paymentSpecFields(), v);
}

KM_TABLE_RECORD_WRITE(PaymentSpec, paymentSpecFields)

}  // namespace km
