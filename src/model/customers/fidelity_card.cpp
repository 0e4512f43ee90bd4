/*
 * Builds, copies and converts loyalty cards. One field table drives both directions of the JSON,
 * and reading starts from a freshly created card that the received keys then overwrite. The search
 * text departs from the plain fields: it is stored as received on reading but computed anew on
 * writing. Copying and the search text both reach into the boxed customer, which may be empty.
 */
#include "fidelity_card.h"

#include "foundation/functions.h"
#include "foundation/json_fields.h"
#include "foundation/money.h"
#include "foundation/uuid.h"
#include "model/customers/customer.h"
#include "model/table_record.h"

namespace km {

namespace {

using FC = FidelityCard;

const json::Fields<FC>& cardFields() {
    // The key "searchDescription" leads to different places in each direction: the received text
    // lands in receivedSearchDescription, while the written one comes from searchDescription(). A
    // card read with code "A1", no customer and the text "old" writes a text built from "A1", not
    // "old".
    static const json::Fields<FC> f{
        json::field("_id", &FC::id, json::Text{}),
        json::field("cardCode", &FC::cardCode, json::Text{}),
        json::field("campaignId", &FC::campaignId, json::Text{}),
        json::field("notes", &FC::notes, json::TextList{}),
        json::field("externalCodes", &FC::externalCodes, json::TextList{}),
        json::field("value", &FC::value, json::Money{}),
        json::field("points", &FC::points, json::Money{}),
        json::field("createdBy", &FC::createdBy, json::Text{}),
        json::field("creditLineMode", &FC::creditLineMode, json::Text{}),
        json::field("creditLineLimit", &FC::creditLineLimit, json::Money{}),
        json::field("statTags", &FC::statTags, json::TextList{}),
        json::field("campaign", &FC::campaign, json::Record<FidelityCardCampaign>{}),
        json::custom<FC>(
            "searchDescription",
            [](FC& r, const json::value& v) { r.receivedSearchDescription = std::string(json::asText(v)); },
            [](const FC& r) { return json::value(r.searchDescription()); }),
        json::field("createdAt", &FC::createdAt, json::Date{}),
        json::field("updatedAt", &FC::updatedAt, json::Date{}),
        json::field("deletedAt", &FC::deletedAt, json::Date{}),
        json::field("version", &FC::version, json::Int<>{}),
        json::field("customer", &FC::customer, json::Record<Customer>{}),
        json::field("customerAddressId", &FC::customerAddressId, json::Text{}),
        json::field("customerId", &FC::customerId, json::Text{}),
    };
    return f;
}

}  // namespace

FidelityCard::FidelityCard() = default;
FidelityCard::FidelityCard(const FidelityCard&) = default;
// With noexcept a growing std::vector moves its cards; without it the vector would copy each one,
// customer included.
FidelityCard::FidelityCard(FidelityCard&&) noexcept = default;
FidelityCard& FidelityCard::operator=(const FidelityCard&) = default;
FidelityCard& FidelityCard::operator=(FidelityCard&&) noexcept = default;
FidelityCard::~FidelityCard() = default;

FidelityCard FidelityCard::create() {
    FidelityCard c;
    c.id = uuidV4();
    c.createdAt = Functions::roundedNow();
    return c;
}

FidelityCard FidelityCard::fromJson(const boost::json::value& v) {
    // create() runs on every read, before any key is applied: JSON with "_id" but no "createdAt"
    // keeps its own id and gets the present time.
    return json::readRecord(cardFields(), v, create());
}

KM_TABLE_RECORD_WRITE(FidelityCard, cardFields)

FidelityCard FidelityCard::copy() const {
    FidelityCard c = *this;
    // The copy constructor has already copied the box; this replaces its content with the result
    // of Customer::copy, so the customer's own copying rules apply. An empty box is left as it is.
    if (customer) c.customer = customer->copy();
    return c;
}

std::string FidelityCard::searchDescription() const {
    // The list starts with the code even when the card has none, then as an empty string; the
    // customer's terms follow it.
    std::vector<std::string> parts{cardCode.value_or("")};
    if (customer) customer->appendSearchParts(parts);
    return Customer::joinSearchText(parts);
}

}  // namespace km
