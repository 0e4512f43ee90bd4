/*
 * Gives payment types their defaults, their JSON form and their effect on a price. A constant
 * table of known types drives the default names, the right to round and the rule that apply()
 * follows; a type not in it is still accepted, with fallbacks chosen separately by each lookup.
 * Records made in code and records read from JSON are completed alike, but the first test for
 * empty fields and the second for missing keys. The field list itself is shared through
 * payment_fields.
 */
#include "payment.h"

#include <stdexcept>

#include "foundation/uuid.h"
#include "payment_fields.h"

namespace km {

namespace {

// How `apply` computes the amount of a payment type.
enum class ApplyRule { base, credit, zero };

// The views point at string literals, so the names handed out by defaultName() stay valid for the
// whole run.
struct KnownType {
    std::string_view type;
    std::string_view defaultName;
    ApplyRule rule;
    bool canRound;
};

// A new type needs a row here to get a default name and a non-zero amount from apply(); without
// one it can still round.
constexpr KnownType kKnownTypes[] = {
    {"cash", "CONTANTI", ApplyRule::base, true},
    {"creditcard", "CARTA.CRED", ApplyRule::base, true},
    {"paycheck", "ASSEGNO", ApplyRule::base, true},
    {"bancomat", "BANCOMAT", ApplyRule::base, true},
    {"fidelitycard", "FIDELITY", ApplyRule::base, true},
    {"internal", "CONS.INTERNA", ApplyRule::base, false},
    {"banktransfert", "BONIFICO", ApplyRule::base, true},
    {"ticket", "TICKET", ApplyRule::base, true},
    {"ticketchange", "RESTO TICKET", ApplyRule::base, false},
    {"genericcredit", "CREDITO", ApplyRule::base, false},
    {"itemscredit", "CREDITO BENI", ApplyRule::credit, false},
    {"servicecredit", "CREDITO SERVIZI", ApplyRule::credit, false},
    {"futurebilledcredit", "CREDITO FATTURA", ApplyRule::base, false},
    {"roomtransfert", "CAMERA", ApplyRule::base, false},
    {"singleusevoucher", "BUONO MONOUSO", ApplyRule::base, true},
    {"multiusevoucher", "BUONO MULTIUSO", ApplyRule::base, true},
    {"advancepayment", "ACCONTO", ApplyRule::base, false},
    {"discount", "SCONTO", ApplyRule::zero, false},
    {"discounttopay", "SCONTO A PAGARE", ApplyRule::zero, false},
    {"cashroundings", "ARROTONDAMENTI CASH", ApplyRule::zero, false},
    {"cashwithdrawal", "PRELIEVO CONTANTI", ApplyRule::base, false},
    {"freeofchargededuction", "OMAGGIO", ApplyRule::zero, false},
};

const KnownType* knownType(std::string_view type) {
    for (const auto& t : kKnownTypes)
        if (t.type == type) return &t;
    return nullptr;
}

const json::Fields<Payment>& paymentTypeFields() {
    static const json::Fields<Payment> f = payment_fields::paymentFields<Payment>();
    return f;
}

}  // namespace

namespace payment_fields {

// Looks at the source object rather than at `p`, since an empty member cannot tell a missing key
// from an empty text. It must run after the fields are read, because the default name depends on
// the type: an object with neither "type" nor "name" becomes "cash", named "CONTANTI".
void completeIdAndName(Payment& p, const boost::json::value& v) {
    const json::object& o = json::asObject(v);
    if (!json::member(o, "id")) p.id = uuidV4();
    if (!json::member(o, "name")) {
        auto name = Payment::defaultName(p.type);
        if (!name) throw JsonError("no name, and the type has no default name").prefixKey("name");
        p.name = std::string(*name);
    }
}

}  // namespace payment_fields

const std::vector<GenericFlagSpec>& Payment::flagDefinitions() {
    static const std::vector<GenericFlagSpec> definitions = [] {
        GenericFlagSpec round;
        round.group = "Impostazioni generali";
        round.icon = "settings";
        round.key = "round_5_cents";
        round.label = "Arrotonda ai 5 centesimi";
        round.description =
            "Alla chiusura del conto l'importo incassato con questo pagamento viene arrotondato ai 5 "
            "centesimi, con la riga ARROTONDAMENTO o lo SCONTO A PAGARE. Richiede l'arrotondamento con "
            "sconto e pareggiatore attivo nelle impostazioni di stampa del conto. Per i contanti è la "
            "stessa impostazione: cambiarla qui la cambia anche là.";
        round.type = GenericFlagType::Boolean;
        round.defaultValue = boost::json::value("0");
        // Limits the flag to records whose type can round; this function receives the base class,
        // hence the cast inside it.
        round.appliesTo = &Payment::canRoundFlag;
        return std::vector<GenericFlagSpec>{round};
    }();
    return definitions;
}

std::optional<std::string_view> Payment::defaultName(std::string_view type) {
    if (const KnownType* t = knownType(type)) return t->defaultName;
    return std::nullopt;
}

bool Payment::canRound(std::string_view type) {
    const KnownType* t = knownType(type);
    // An unlisted type may round, although apply() gives it 0.
    return !t || t->canRound;
}

bool Payment::canRoundFlag(const ObjectWithGenericFlags& record) {
    // The pointer form of the cast yields null for a record that is not a payment, which then
    // counts as unable to round.
    const auto* payment = dynamic_cast<const Payment*>(&record);
    return payment && canRound(payment->type);
}

Payment Payment::create(Payment values) {
    Payment p = std::move(values);
    if (p.id.empty()) p.id = uuidV4();
    if (p.name.empty()) {
        auto name = defaultName(p.type);
        if (!name) throw std::invalid_argument("a payment type outside the known ones needs a name");
        p.name = std::string(*name);
    }
    p.flags = loadDefaultFlags(flagDefinitions(), p.flags);
    // Follows the naming step because the description is made from the final name; descriptions
    // passed in `values` are replaced.
    p.descriptions = ItemDescriptionContextHelpers::generateDescription(p.name, ItemDescriptionContext::Bill);
    return p;
}

Payment Payment::fromJson(const boost::json::value& v) {
    Payment p = payment_fields::read(paymentTypeFields(), v, Payment());
    payment_fields::completeIdAndName(p, v);
    // Prepared once from the constant definitions and reused for each payment read.
    static const FlagDefaults defaults(flagDefinitions());
    p.flags = defaults.load(p.flags);
    return p;
}

boost::json::value Payment::toJson() const {
    return payment_fields::write(paymentTypeFields(), *this);
}

void Payment::writeJson(json::TextWriter& out) const {
    payment_fields::write(paymentTypeFields(), *this, out);
}

Payment& Payment::copy(Payment& to) const {
    to = *this;
    return to;
}

// With value 5 and quantity 3 the result is -15; an override of 20 gives -20 whatever the
// quantity. Without either, "cash" on a base of 12.50 gives -12.50.
Decimal Payment::apply(const Decimal& base, std::int64_t quantity,
                       const std::optional<Decimal>& override) const {
    const KnownType* t = knownType(type);
    const ApplyRule rule = t ? t->rule : ApplyRule::zero;
    // Returns before the override is looked at, so a discount type contributes 0 even when one is
    // given.
    if (rule == ApplyRule::zero) return Decimal();
    Decimal amount;
    if (override) {
        amount = *override;
    } else if (value) {
        // Only the type's own value is multiplied; the override and the base count as totals
        // already.
        amount = *value * Decimal::fromInt64(quantity);
    } else if (rule == ApplyRule::base) {
        amount = base;
    }
    // For the credit rule without override or value, `amount` is still the default Decimal, so the
    // base has no effect.
    return -amount;
}

void alignCashPaymentsRounding(std::vector<Payment>& payments, bool enableCashRoundingWithFillerAndDiscount) {
    // Other types that can round keep the setting they have.
    for (Payment& p : payments)
        if (p.type == "cash") p.setBoolFlag("round_5_cents", enableCashRoundingWithFillerAndDiscount);
}

}  // namespace km
