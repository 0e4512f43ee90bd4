#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/fwd.hpp>

#include "foundation/decimal.h"
#include "foundation/generic_flags.h"
#include "foundation/json_fwd.h"
#include "foundation/ordered_map.h"
#include "model/catalogue/item_description.h"

namespace km {

// One way of settling a bill that the shop offers: cash, card, cheque, vouchers, credits, room
// charge and the like, with the channels it may be used on, its handling by an outside device and
// its electronic-invoice data. A bill's payment line carries its own copy of the type it uses.
//
// A new payment type comes from create(), which gives the id, name, flags and description that
// depend on the other fields; the members' own initialisers are the remaining defaults.
struct Payment : ObjectWithGenericFlags, ObjectWithItemDescriptions {
    std::string id;
    // Free text; the known types are listed in payment.cpp, compared exactly.
    std::string type = "cash";
    std::optional<std::string> group;
    std::optional<std::string> code;
    std::string name;
    std::optional<std::string> currency;
    std::optional<StringMap> extraFields;
    std::optional<Decimal> value;
    bool isPaymentHandledByDevice = false;
    std::optional<std::string> externalHandlerType;
    std::optional<std::string> externalHandlerAddress;
    std::optional<std::string> fatturaElettronicaPaymentType;
    std::optional<std::string> ibanCode;
    std::optional<bool> valueCanBeModifiedOnBill;
    std::optional<bool> isPreferredPayment;
    std::optional<bool> isPreferredPaymentOnPreview;
    // Ids of the money acceptors this type may use.
    std::optional<std::vector<std::string>> moneyAcceptorIds;
    bool isLotteryCashBack = false;
    bool isDelayedPayment = true;
    bool isCashDrawal = false;
    bool canBeUsedOnPOS = true;
    bool canBeUsedOnHandheld = true;
    bool canBeUsedOnApp = true;
    bool canBeUsedOnTakeAway = false;
    bool canBeUsedOnDelivery = false;
    bool canBeUsedOnSelfOrdering = false;
    std::optional<std::string> costCenterId;
    std::optional<std::vector<std::string>> statTags;
    bool isDiscountToPay = false;
    std::optional<Decimal> vatRate;
    std::optional<std::string> forcedTender;
    bool generatesWasteMovement = false;
    bool isGroupWide = false;
    std::optional<std::vector<std::string>> allowedOperators;
    // `descriptions` and `flags` come from the bases.

    Payment() = default;
    Payment(const Payment&) = default;
    Payment& operator=(const Payment&) = default;
    Payment(Payment&&) = default;
    Payment& operator=(Payment&&) = default;
    ~Payment() override = default;

    // A new payment type made of `values`: a new UUID when its id is empty, the type's default name
    // when its name is empty, the flag map rebuilt from the flag list (stored values win, the
    // rounding flag defaults to "0", other keys but "ekk" are dropped) and one main bill
    // description of the name. Throws std::invalid_argument when the name is empty and the type
    // has no default name.
    static Payment create(Payment values);
    static Payment create() { return create(Payment()); }

    // No key is required. Without "id" a new UUID, without "name" the type's default name (a type
    // without one fails the read); the flags are rebuilt as by create(); the descriptions are the
    // ones the object holds, none without description keys. "value" reads with string2Money,
    // "vatRate" with string2MoneyOrNull.
    static Payment fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    Payment copy() const { return *this; }
    // Copies every field of this payment into `to` and returns it; a discount keeps its own fields.
    Payment& copy(Payment& to) const;

    // The signed amount that a payment line of this type contributes to a row's price, exact and
    // not rounded: the amount is `override` when given, else `value` × `quantity` when there is a
    // value, else `base` (0 for the two credit types), negated. The discount types, the cash
    // roundings and the types outside the known ones contribute 0.
    virtual Decimal apply(const Decimal& base, std::int64_t quantity,
                          const std::optional<Decimal>& override) const;

    // Whether payments of the type may be rounded to five cents: false for the internal, change,
    // credit, room, advance, discount, rounding, withdrawal and free-of-charge types, true for
    // every other text.
    static bool canRound(std::string_view type);
    // The condition of the rounding flag: true for a payment (or discount) whose type can round.
    static bool canRoundFlag(const ObjectWithGenericFlags& record);
    // The name a payment of a known type gets when none is given.
    static std::optional<std::string_view> defaultName(std::string_view type);
    // The flag definitions of payment types: "round_5_cents".
    static const std::vector<GenericFlagSpec>& flagDefinitions();

    friend bool operator==(const Payment&, const Payment&) = default;
};

// Sets "round_5_cents" of every payment of type "cash" to "1" when the shop rounds cash with a
// filler and a discount, else to "0"; the configuration reader runs it after each document.
void alignCashPaymentsRounding(std::vector<Payment>& payments, bool enableCashRoundingWithFillerAndDiscount);

}  // namespace km
