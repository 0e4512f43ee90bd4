/*
 * Reads and writes terminals through a static field list and holds the one terminal the process
 * runs as. Flags take a path of their own: the constructors, the JSON reader and copy() all pass
 * them through the flag defaults, so a terminal gets its flags from the definitions with the
 * stored values on top. Sell department limits are read by the list but written by hand. The
 * current terminal is a shared pointer to a const object, replaced as a whole by setMe; until then
 * me() builds a temporary one at each call.
 */
#include "terminal.h"

#include <boost/json/value.hpp>

#include "foundation/device_serial.h"
#include "foundation/json_fields.h"
#include "foundation/logger.h"
#include "foundation/money.h"
#include "foundation/shared_preferences_helper.h"
#include "model/shop/terminal_flag_definitions.h"

namespace km {

namespace {

using Term = Terminal;

// These names are the stored JSON form as well as the text behind terminalTypeName, so renaming
// one changes what existing records can be read as.
constexpr json::EnumName<TerminalType> kTerminalTypeNames[] = {
    {TerminalType::POS, "POS"},
    {TerminalType::HandHeld, "HandHeld"},
    {TerminalType::Reservation, "Reservation"},
    {TerminalType::Totem, "Totem"},
    {TerminalType::KitchenMonitor, "KitchenMonitor"},
    {TerminalType::QELMenuUserDevice, "QELMenuUserDevice"},
};
constexpr json::Enum<TerminalType> kTerminalTypes{kTerminalTypeNames};

// A limit: the value's text form read as decimal text, without "," for "."; anything else fails.
struct LimitText : json::MoneyWriting<LimitText> {
    using MoneyWriting::write;
    // Sets the output only after the text has parsed; a value that doesn't parse throws instead of
    // counting as no limit.
    bool read(const json::value& v, Decimal& out) const {
        auto d = string2MoneyOrNull(v);
        if (!d) throw JsonError("expected decimal text");
        out = std::move(*d);
        return true;
    }
};

using LimitsCodec = json::IntKeyMap<LimitText>;

// The defaults are built from the definitions once, on first use, and shared by every later
// rebuild.
const FlagDefaults& flagDefaults() {
    static const FlagDefaults defaults(terminalFlagDefinitions());
    return defaults;
}

// Rebuilt from the flag list as it is read: the stored flags straight over the defaults.
json::Field<Term> terminalFlagsField() {
    // Three cases are covered: a stored object is loaded over the defaults with the migrations, a
    // terminal without flags writes null, and orElse loads plain defaults. That last one matters
    // because fromJson starts from a terminal without flags, which would otherwise stay without
    // them. It passes no migrations, as there are no stored values to move.
    return json::custom<Term>(
               "flags",
               [](Term& t, const json::value& v) {
                   t.flags = flagDefaults().load(json::asObject(v), terminalFlagMigrations());
               },
               [](const Term& t, auto& out) {
                   if (t.flags) {
                       json::TextMap{}.write(out, *t.flags);
                   } else {
                       out.null();
                   }
               })
        .orElse([](Term& t) { t.flags = flagDefaults().load(std::nullopt); });
}

const json::Fields<Term>& terminalFields() {
    static const json::Fields<Term> f{
        json::field("sn", &Term::sn, json::Text{}),
        json::field("type", &Term::type, kTerminalTypes),
        json::field("description", &Term::description, json::Text{}),
        json::field("menuIDS", &Term::menuIDS, json::TextList{}),
        json::field("cashId", &Term::cashId, json::Int<>{}),
        json::field("isServer", &Term::isServer, json::Bool{}),
        json::field("canDoOnlyFiscalClosure", &Term::canDoOnlyFiscalClosure, json::Bool{}),
        json::field("needsLoginWithPin", &Term::needsLoginWithPin, json::Bool{}),
        json::field("loginWithoutPinIfPinIsEmpty", &Term::loginWithoutPinIfPinIsEmpty, json::Bool{}),
        json::field("displaySpec", &Term::displaySpec, json::Record<TerminalDisplaySpec>{}),
        json::field("whoCallsMeEnabled", &Term::whoCallsMeEnabled, json::Bool{}),
        json::field("whoCallsMeTerminalTarget", &Term::whoCallsMeTerminalTarget, json::Text{}),
        json::field("whoCallsMeBoundPBXExtension", &Term::whoCallsMeBoundPBXExtension, json::Text{}),
        json::field("drawerPrinter", &Term::drawerPrinter, json::Text{}),
        json::field("weightScaleDevice", &Term::weightScaleDevice, json::Text{}),
        json::field("autoLogoutTimeout", &Term::autoLogoutTimeout, json::Int<>{}),
        json::field("counterFunctionsMapping", &Term::counterFunctionsMapping, json::TextMap{}),
        json::field("kitchenMonitor", &Term::kitchenMonitor, json::Record<KitchenMonitorConfigSection>{}),
        json::field("deliveredEnabled", &Term::deliveredEnabled, json::Bool{}),
        json::field("printerMappings", &Term::printerMappings, json::Record<PrinterMappings>{}),
        json::field("barModePrinterMappings", &Term::barModePrinterMappings, json::Record<PrinterMappings>{}),
        json::field("forcedPayments", &Term::forcedPayments, json::TextList{}),
        json::field("template", &Term::template_, json::Bool{}),
        json::field("totemMode", &Term::totemMode, json::Record<TotemModeSettings>{}),
        json::field("forcedRoomIDS", &Term::forcedRoomIDS, json::TextList{}),
        json::field("restrictedOperatorIDS", &Term::restrictedOperatorIDS, json::TextList{}),
        terminalFlagsField(),
        json::field("statTags", &Term::statTags, json::TextList{}),
        json::field("welcomeURL", &Term::welcomeURL, json::Text{}),
        json::field("pin", &Term::pin, json::Text{}),
        json::field("stockWarehouse", &Term::stockWarehouse, json::Text{}),
        json::field("allowedWorkingStatusPrinters", &Term::allowedWorkingStatusPrinters, json::TextList{}),
        // Written by hand: left out only when absent, an empty map included.
        json::field("sellDepartmentLimits", &Term::sellDepartmentLimits, LimitsCodec{}, json::ReadOnly),
    };
    return f;
}

// The current terminal; none until the server set-up makes one current.
std::shared_ptr<const Terminal>& current() {
    // The pointer is allocated and never deleted, so no destructor runs at exit and code that runs
    // late in the shutdown can still ask for the terminal. Returning a reference lets setMe and
    // resetForTests replace the content.
    static auto* terminal = new std::shared_ptr<const Terminal>();  // lives until the process ends
    return *terminal;
}

}  // namespace

std::string_view terminalTypeName(TerminalType t) {
    return kTerminalTypes.name(t);
}

std::string terminalTypeText(TerminalType t) {
    // TerminalType::HandHeld gives "TerminalType.HandHeld".
    return "TerminalType." + std::string(terminalTypeName(t));
}

const std::vector<GenericFlagSpec>& Terminal::flagSpec() {
    return terminalFlagDefinitions();
}

Terminal::Terminal() {
    // The flags are still absent here, so the rebuild yields the defaults alone.
    rebuildFlags();
}

Terminal::Terminal(const std::optional<StringMap>& storedFlags) {
    // Must come before the rebuild, which takes the member itself as the stored values.
    flags = storedFlags;
    rebuildFlags();
}

void Terminal::rebuildFlags() {
    // Input and result are the same member: what it holds now counts as stored and is laid over
    // the defaults again, so values set at run time survive a rebuild.
    flags = flagDefaults().load(flags, terminalFlagMigrations());
}

Terminal Terminal::fromJson(const boost::json::value& v) {
    // Read into a terminal without flags: the flags field rebuilds them from the stored ones.
    Terminal t{WithoutFlags{}};
    json::readFields(terminalFields(), json::asObject(v), t);
    return t;
}

Terminal Terminal::copy() const {
    Terminal t = *this;
    t.rebuildFlags();
    return t;
}

// One body serves both the tree and the text writer, so the two outputs can't drift apart in their
// keys.
template <class W>
void Terminal::writeTo(W& out) const {
    out.beginObject();
    json::writeFields(terminalFields(), *this, out);
    // The field list marks this key as read-only, so it has to be added here, before the object is
    // closed. An empty map gives an empty object, and only an absent one leaves the key out.
    if (sellDepartmentLimits) {
        out.key("sellDepartmentLimits");
        LimitsCodec{}.write(out, *sellDepartmentLimits);
    }
    out.endObject();
}

boost::json::value Terminal::toJson() const {
    json::TreeWriter out;
    writeTo(out);
    return out.release();
}

void Terminal::writeJson(json::TextWriter& out) const {
    writeTo(out);
}

std::optional<SellDepartmentLimits> Terminal::sellDepartmentLimitsFromJson(const boost::json::value& v) {
    // Null is settled before the codec runs, which keeps none apart from an empty object: the
    // latter returns a map without entries.
    if (v.is_null()) return std::nullopt;
    SellDepartmentLimits limits;
    LimitsCodec{}.read(v, limits);
    return limits;
}

boost::json::value Terminal::sellDepartmentLimitsToJson(const std::optional<SellDepartmentLimits>& limits) {
    if (!limits) return nullptr;
    return LimitsCodec{}.write(*limits);
}

std::shared_ptr<const Terminal> Terminal::me() {
    // Once set, all callers share this same object. A caller that keeps the pointer across a later
    // setMe goes on seeing the old terminal, which stays alive as long as it is held.
    if (current()) return current();
    // The default constructor fills in the default flags, so callers can query them before any
    // set-up. The object isn't stored, so the serial is asked for again at the next call and shows
    // up once it is known.
    auto fresh = std::make_shared<Terminal>();
    fresh->sn = DeviceSerial::kept();
    return fresh;
}

void Terminal::setMe(Terminal terminal) {
    auto made = std::make_shared<const Terminal>(std::move(terminal));
    // Made current before the preference is written, so a failed write still leaves the new
    // terminal in place.
    current() = made;
    try {
        // Reads the flag from the new object, since the parameter has been moved from.
        SharedPreferencesHelper::setWideTouchSlop(made->checkBoolFlag("f24"));
    } catch (const PreferencesError& e) {
        Logging::logger().w(std::string("The wide touch setting of the terminal was not stored: ") +
                            e.what());
    }
}

void Terminal::resetForTests() {
    // Drops only this reference: pointers already handed out stay valid, and me() goes back to
    // building temporary terminals.
    current().reset();
}

}  // namespace km
