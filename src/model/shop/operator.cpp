/*
 * Creates operators, converts them to and from JSON, and answers two questions about them: the
 * name to show and whether an operation is allowed. A new operator gets its identity and creation
 * time here, while one read from JSON brings its own. Rights enter only by the JSON or by direct
 * assignment, since create takes none. The permission check then looks for exact texts in that
 * list.
 */
#include "operator.h"

#include <QString>

#include "foundation/json_fields.h"
#include "foundation/text_set.h"
#include "foundation/uuid.h"
#include "model/table_record.h"

namespace km {

namespace {

using O = Operator;

// Only "uuid" and "createdAt" are required. Because "authorizedShopCodes" is read but not written,
// an operator that is written and read back comes out without its shop codes.
const json::Fields<O>& operatorFields() {
    static const json::Fields<O> f{
        json::field("uuid", &O::uuid, json::Text{}, json::Required),
        json::field("businessId", &O::businessId, json::Text{}),
        json::field("email", &O::email, json::Text{}),
        json::field("password", &O::password, json::Text{}),
        json::field("firstName", &O::firstName, json::Text{}),
        json::field("lastName", &O::lastName, json::Text{}),
        json::field("facebookId", &O::facebookId, json::Text{}),
        json::field("imageUrl", &O::imageUrl, json::Text{}),
        json::field("pin", &O::pin, json::Text{}),
        json::field("card", &O::card, json::Text{}),
        json::field("type", &O::type, json::Text{}),
        json::field("isTwoFactorAuthenticationEnabled", &O::isTwoFactorAuthenticationEnabled, json::Bool{}),
        json::field("isActive", &O::isActive, json::Bool{}),
        json::field("isAllowedToInteractOnPOS", &O::isAllowedToInteractOnPOS, json::Bool{}),
        json::field("isAllowedToInteractOnHandheld", &O::isAllowedToInteractOnHandheld, json::Bool{}),
        json::field("userRights", &O::userRights, json::TextSet{}),
        json::field("authorizedShopCodes", &O::authorizedShopCodes, json::TextSet{}, json::ReadOnly),
        json::field("createdAt", &O::createdAt, json::Date{}, json::Required),
        json::field("updatedAt", &O::updatedAt, json::Date{}),
        json::field("deletedAt", &O::deletedAt, json::Date{}, json::OmitEmpty),
        json::field("printerMappings", &O::printerMappings, json::Record<PrinterMappings>{}),
        json::field("version", &O::version, json::Int<>{}),
        json::field("statTags", &O::statTags, json::TextList{}),
    };
    return f;
}

// Qt trims Unicode white space at both ends, so a text made of tabs or no-break spaces is blank
// too, as is the empty text.
bool isBlank(const std::string& text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size())).trimmed().isEmpty();
}

}  // namespace

// Init comes by value and its texts are moved out, so a caller can pass a temporary without
// copying. Rights, shop codes, printer mappings and the update and deletion dates stay absent, so
// the new operator is refused every operation until rights are assigned.
Operator Operator::create(Init init) {
    Operator o;
    o.uuid = uuidV4();
    o.businessId = std::move(init.businessId);
    o.email = std::move(init.email);
    o.password = std::move(init.password);
    o.firstName = std::move(init.firstName);
    o.lastName = std::move(init.lastName);
    o.facebookId = std::move(init.facebookId);
    o.imageUrl = std::move(init.imageUrl);
    o.pin = std::move(init.pin);
    o.card = std::move(init.card);
    o.type = std::move(init.type);
    o.isTwoFactorAuthenticationEnabled = init.isTwoFactorAuthenticationEnabled;
    o.isActive = init.isActive;
    o.isAllowedToInteractOnPOS = init.isAllowedToInteractOnPOS;
    o.isAllowedToInteractOnHandheld = init.isAllowedToInteractOnHandheld;
    o.statTags = std::move(init.statTags);
    o.createdAt = DateTime::nowUtc();
    o.version = 1;
    return o;
}

Operator Operator::fromJson(const boost::json::value& v) {
    return json::readRecord(operatorFields(), v);
}

KM_TABLE_RECORD_WRITE(Operator, operatorFields)

std::string Operator::fullName() const {
    std::string name;
    // The loop runs over pointers so that the optionals are not copied: *part is the optional and
    // **part its text. The absence test must come first, because isBlank needs a text.
    for (const auto* part : {&firstName, &lastName}) {
        if (!*part || isBlank(**part)) continue;
        // The separator goes in only when a name is already there, so a blank first name with
        // "Rossi" gives "Rossi" without a leading space.
        if (!name.empty()) name.push_back(' ');
        name += **part;
    }
    return name.empty() ? "Anonimo" : name;
}

// For shop "S1" and operation "refund" the texts sought are "all/all@S1", "quilbrenta/refund@S1"
// and "all/refund@S1"; one match is enough. A right for another shop does not count, because the
// shop is part of the compared text.
bool Operator::canDoOperationOnProgram(std::string_view shopCode, std::string_view operation) const {
    if (!userRights) return false;
    const std::string shop = "@" + std::string(shopCode);
    return textSetContains(*userRights, "all/all" + shop) ||
           textSetContains(*userRights, "quilbrenta/" + std::string(operation) + shop) ||
           textSetContains(*userRights, "all/" + std::string(operation) + shop);
}

}  // namespace km
