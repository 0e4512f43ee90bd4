#include "customer.h"

#include "foundation/functions.h"
#include "foundation/json_fields.h"
#include "foundation/money.h"
#include "model/table_record.h"

namespace km {

namespace {

const json::Fields<CustomerPoints>& pointsFields() {
    using P = CustomerPoints;
    static const json::Fields<P> f{
        json::field("cc", &P::cc, json::Text{}),
        json::field("points", &P::points, json::Int<>{}),
        json::field("entity", &P::entity, json::Text{}),
    };
    return f;
}

const json::Fields<CustomerPrivacySettings>& privacyFields() {
    using P = CustomerPrivacySettings;
    static const json::Fields<P> f{
        json::field("general", &P::general, json::Bool{}),
        json::field("marketing", &P::marketing, json::Bool{}),
        json::field("profiling", &P::profiling, json::Bool{}),
    };
    return f;
}

const json::Fields<CustomerQELId>& qelIdFields() {
    using Q = CustomerQELId;
    static const json::Fields<Q> f{
        json::field("telephone", &Q::telephone, json::Text{}),
        json::field("email", &Q::email, json::Text{}),
    };
    return f;
}

const json::Fields<Customer>& customerFields() {
    using C = Customer;
    static const json::Fields<C> f{
        json::field("_id", &C::id, json::Text{}),
        json::field("type", &C::type, json::Text{}),
        json::field("addresses", &C::addresses, json::List<json::Record<CustomerAddress>>{}),
        json::field("blockedPlaces", &C::blockedPlaces, json::TextList{}),
        json::field("usedPlaces", &C::usedPlaces, json::TextList{}),
        json::field("fcmId", &C::fcmId, json::Text{}),
        json::field("passwordHash", &C::passwordHash, json::Text{}),
        json::field("customerPoints", &C::customerPoints, json::List<json::Record<CustomerPoints>>{}),
        json::field("discountCodes", &C::discountCodes, json::List<json::Record<DiscountCode>>{}),
        json::field("qelId", &C::qelId, json::Record<CustomerQELId>{}),
        json::field("fidelityCards", &C::fidelityCards, json::List<json::Record<FidelityCard>>{}),
        json::field("isFromApp", &C::isFromApp, json::Bool{}),
        json::field("privacy", &C::privacy, json::Record<CustomerPrivacySettings>{}),
        json::field("createdAt", &C::createdAt, json::Date{}, json::Required),
        json::field("deletedAt", &C::deletedAt, json::Date{}),
        json::field("updatedAt", &C::updatedAt, json::Date{}),
        json::field("version", &C::version, json::Int<>{}),
        json::custom<C>(
            "searchDescription", [](C&, const json::value& v) { json::asText(v); },
            [](const C& r) { return json::value(r.searchDescription()); }),
    };
    return f;
}

}  // namespace

CustomerPoints CustomerPoints::fromJson(const boost::json::value& v) {
    return json::readRecord(pointsFields(), v);
}
KM_TABLE_RECORD_WRITE(CustomerPoints, pointsFields)

CustomerPrivacySettings CustomerPrivacySettings::fromJson(const boost::json::value& v) {
    return json::readRecord(privacyFields(), v);
}
KM_TABLE_RECORD_WRITE(CustomerPrivacySettings, privacyFields)

CustomerQELId CustomerQELId::fromJson(const boost::json::value& v) {
    return json::readRecord(qelIdFields(), v);
}
KM_TABLE_RECORD_WRITE(CustomerQELId, qelIdFields)

Customer Customer::create() {
    Customer c;
    c.version = 1;
    c.createdAt = Functions::roundedNow();
    return c;
}

Customer Customer::fromJson(const boost::json::value& v) {
    return json::readRecord(customerFields(), v);
}

KM_TABLE_RECORD_WRITE(Customer, customerFields)

Customer Customer::copy() const {
    Customer c = *this;
    c.passwordHash.reset();
    c.discountCodes = copyListOfClasses(discountCodes, [](const DiscountCode& d) { return d.copy(); });
    c.fidelityCards = copyListOfClasses(fidelityCards, [](const FidelityCard& f) { return f.copy(); });
    return c;
}

const CustomerAddress* Customer::mainAddress() const {
    if (!addresses || addresses->empty()) return nullptr;
    for (const CustomerAddress& a : *addresses)
        if (a.isMain == true) return &a;
    return &addresses->front();
}

void Customer::appendSearchParts(std::vector<std::string>& parts) const {
    const CustomerAddress* main = mainAddress();
    if (!main) return;
    parts.push_back(main->description());
    for (const CustomerAddress& a : *addresses) {
        std::vector<std::string> terms = a.searchTerms();
        parts.insert(parts.end(), terms.begin(), terms.end());
    }
}

std::string Customer::searchDescription() const {
    std::vector<std::string> parts;
    appendSearchParts(parts);
    return joinSearchText(parts);
}

std::string Customer::joinSearchText(const std::vector<std::string>& parts) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += '|';
        out += parts[i];
    }
    return out;
}

}  // namespace km
