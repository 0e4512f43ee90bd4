/*
 * Creates redeemable codes and maps them to and from JSON. A new code gets a UUID and a random
 * text, and reading starts from such a new code, so whatever the JSON leaves out keeps its fresh
 * or default value. The special members are defined here because the boxed customer needs the
 * complete Customer type, which the header only declares.
 */
#include "discount_code.h"

#include <QRandomGenerator>

#include "foundation/json_fields.h"
#include "foundation/money.h"
#include "foundation/uuid.h"
#include "model/customers/customer.h"
#include "model/table_record.h"

namespace km {

namespace {

// These texts are the JSON values of "type" as well as the result of discountCodeTypeName, so
// changing one changes the stored format. A new enumerator needs its own entry here.
constexpr json::EnumName<DiscountCodeType> kDiscountCodeTypeNames[] = {
    {DiscountCodeType::ticketChange, "ticketChange"},
    {DiscountCodeType::campaign, "campaign"},
    {DiscountCodeType::cashChange, "cashChange"},
    {DiscountCodeType::ticketFiller, "ticketFiller"},
};
constexpr json::Enum<DiscountCodeType> kDiscountCodeTypes{kDiscountCodeTypeNames};

const json::Fields<DiscountCode>& codeFields() {
    using D = DiscountCode;
    using IntList = json::List<json::Int<>>;
    // Two keys differ from their members: "_id" fills id, and "virtual" fills isVirtual because
    // virtual is a C++ keyword.
    static const json::Fields<D> f{
        json::field("_id", &D::id, json::Text{}),
        json::field("code", &D::code, json::Text{}),
        json::field("type", &D::type, kDiscountCodeTypes),
        json::field("campaignId", &D::campaignId, json::Text{}),
        json::field("campaign", &D::campaign, json::Record<DiscountCodeCampaign>{}),
        json::field("appCustomer", &D::appCustomer, json::Text{}),
        json::field("isChangeCoupon", &D::isChangeCoupon, json::Bool{}),
        json::field("isPercentage", &D::isPercentage, json::Bool{}),
        json::field("entity", &D::entity, json::Money{}),
        json::field("isUsageLimited", &D::isUsageLimited, json::Bool{}),
        json::field("isDecreasingPoints", &D::isDecreasingPoints, json::Bool{}),
        json::field("isClearingPoints", &D::isClearingPoints, json::Bool{}),
        json::field("usageLimit", &D::usageLimit, json::Int<>{}),
        json::field("validFrom", &D::validFrom, json::Date{}),
        json::field("validTo", &D::validTo, json::Date{}),
        json::field("exhausted", &D::exhausted, json::Bool{}),
        json::field("persistent", &D::persistent, json::Bool{}),
        json::field("orderTotal", &D::orderTotal, json::Money{}),
        json::field("customer", &D::customer, json::Record<Customer>{}),
        json::field("customerId", &D::customerId, json::Text{}),
        json::field("validOnlyOnShopCodes", &D::validOnlyOnShopCodes, json::TextList{}),
        json::field("validOnlyOnSomeProducts", &D::validOnlyOnSomeProducts, json::TextList{}),
        json::field("validityDays", &D::validityDays, IntList{}),
        json::field("targetingOnlySomeProducts", &D::targetingOnlySomeProducts, json::TextList{}),
        json::field("virtual", &D::isVirtual, json::Bool{}),
        json::field("statTags", &D::statTags, json::TextList{}),
        json::field("deliveryType", &D::deliveryType, json::Text{}),
        json::field("keepRemainder", &D::keepRemainder, json::Bool{}),
        json::field("usageValidityDays", &D::usageValidityDays, IntList{}),
    };
    return f;
}

}  // namespace

std::string_view discountCodeTypeName(DiscountCodeType type) {
    return kDiscountCodeTypes.name(type);
}

DiscountCode::DiscountCode() = default;
DiscountCode::DiscountCode(const DiscountCode&) = default;
// Being noexcept lets std::vector move codes instead of copying them when it grows.
DiscountCode::DiscountCode(DiscountCode&&) noexcept = default;
DiscountCode& DiscountCode::operator=(const DiscountCode&) = default;
DiscountCode& DiscountCode::operator=(DiscountCode&&) noexcept = default;
DiscountCode::~DiscountCode() = default;

DiscountCode DiscountCode::create() {
    DiscountCode d;
    d.id = uuidV4();
    d.code = generateCode();
    return d;
}

std::string DiscountCode::generateCode() {
    // The system generator is a shared object owned by Qt, so the pointer must not be deleted.
    QRandomGenerator* random = QRandomGenerator::system();
    std::string out;
    out.reserve(kCodeLength);
    // The bound is exclusive: the alphabet has 26 letters and 8 digits, so bounded(34) yields an
    // index from 0 to 33. Eight draws give 34^8, about 1.79 million million, possible codes. The
    // bound follows the alphabet's size, so changing the alphabet needs no edit here.
    for (std::size_t i = 0; i < kCodeLength; ++i)
        out.push_back(kCodeAlphabet[random->bounded(static_cast<quint32>(kCodeAlphabet.size()))]);
    return out;
}

DiscountCode DiscountCode::fromJson(const boost::json::value& v) {
    // The id and code are generated on every read, even when the JSON then replaces both. Reading
    // the same JSON without "_id" twice therefore gives two different ids.
    return json::readRecord(codeFields(), v, create());
}

// Only the writing side comes from the macro, since fromJson above needs create() as its starting
// point.
KM_TABLE_RECORD_WRITE(DiscountCode, codeFields)

DiscountCode DiscountCode::copy() const {
    // The plain copy takes every field, including the boxed customer; the next step then replaces
    // that customer with the result of Customer::copy. A code without a customer skips it and
    // stays without one.
    DiscountCode d = *this;
    if (customer) d.customer = customer->copy();
    return d;
}

}  // namespace km
