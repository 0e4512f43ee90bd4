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

using T = Terminal;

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
    bool read(const json::value& v, Decimal& out) const {
        auto d = string2MoneyOrNull(v);
        if (!d) throw JsonError("expected decimal text");
        out = std::move(*d);
        return true;
    }
};

using LimitsCodec = json::IntKeyMap<LimitText>;

const FlagDefaults& flagDefaults() {
    static const FlagDefaults defaults(terminalFlagDefinitions());
    return defaults;
}

// Rebuilt from the flag list as it is read: the stored flags straight over the defaults.
json::Field<T> flagsField() {
    return json::custom<T>(
               "flags",
               [](T& t, const json::value& v) {
                   t.flags = flagDefaults().load(json::asObject(v), terminalFlagMigrations());
               },
               [](const T& t, auto& out) {
                   if (t.flags) {
                       json::TextMap{}.write(out, *t.flags);
                   } else {
                       out.null();
                   }
               })
        .orElse([](T& t) { t.flags = flagDefaults().load(std::nullopt); });
}

const json::Fields<T>& terminalFields() {
    static const json::Fields<T> f{
        json::field("sn", &T::sn, json::Text{}),
        json::field("type", &T::type, kTerminalTypes),
        json::field("description", &T::description, json::Text{}),
        json::field("menuIDS", &T::menuIDS, json::TextList{}),
        json::field("cashId", &T::cashId, json::Int<>{}),
        json::field("isServer", &T::isServer, json::Bool{}),
        json::field("canDoOnlyFiscalClosure", &T::canDoOnlyFiscalClosure, json::Bool{}),
        json::field("needsLoginWithPin", &T::needsLoginWithPin, json::Bool{}),
        json::field("loginWithoutPinIfPinIsEmpty", &T::loginWithoutPinIfPinIsEmpty, json::Bool{}),
        json::field("displaySpec", &T::displaySpec, json::Record<TerminalDisplaySpec>{}),
        json::field("whoCallsMeEnabled", &T::whoCallsMeEnabled, json::Bool{}),
        json::field("whoCallsMeTerminalTarget", &T::whoCallsMeTerminalTarget, json::Text{}),
        json::field("whoCallsMeBoundPBXExtension", &T::whoCallsMeBoundPBXExtension, json::Text{}),
        json::field("drawerPrinter", &T::drawerPrinter, json::Text{}),
        json::field("weightScaleDevice", &T::weightScaleDevice, json::Text{}),
        json::field("autoLogoutTimeout", &T::autoLogoutTimeout, json::Int<>{}),
        json::field("counterFunctionsMapping", &T::counterFunctionsMapping, json::TextMap{}),
        json::field("kitchenMonitor", &T::kitchenMonitor, json::Record<KitchenMonitorConfigSection>{}),
        json::field("deliveredEnabled", &T::deliveredEnabled, json::Bool{}),
        json::field("printerMappings", &T::printerMappings, json::Record<PrinterMappings>{}),
        json::field("barModePrinterMappings", &T::barModePrinterMappings, json::Record<PrinterMappings>{}),
        json::field("forcedPayments", &T::forcedPayments, json::TextList{}),
        json::field("template", &T::template_, json::Bool{}),
        json::field("totemMode", &T::totemMode, json::Record<TotemModeSettings>{}),
        json::field("forcedRoomIDS", &T::forcedRoomIDS, json::TextList{}),
        json::field("restrictedOperatorIDS", &T::restrictedOperatorIDS, json::TextList{}),
        flagsField(),
        json::field("statTags", &T::statTags, json::TextList{}),
        json::field("welcomeURL", &T::welcomeURL, json::Text{}),
        json::field("pin", &T::pin, json::Text{}),
        json::field("stockWarehouse", &T::stockWarehouse, json::Text{}),
        json::field("allowedWorkingStatusPrinters", &T::allowedWorkingStatusPrinters, json::TextList{}),
        // Written by hand: left out only when absent, an empty map included.
        json::field("sellDepartmentLimits", &T::sellDepartmentLimits, LimitsCodec{}, json::ReadOnly),
    };
    return f;
}

// The current terminal; none until the server set-up makes one current.
std::shared_ptr<const Terminal>& current() {
    static auto* terminal = new std::shared_ptr<const Terminal>();  // lives until the process ends
    return *terminal;
}

}  // namespace

std::string_view terminalTypeName(TerminalType t) {
    return kTerminalTypes.name(t);
}

std::string terminalTypeText(TerminalType t) {
    return "TerminalType." + std::string(terminalTypeName(t));
}

const std::vector<GenericFlagSpec>& Terminal::flagSpec() {
    return terminalFlagDefinitions();
}

Terminal::Terminal() {
    rebuildFlags();
}

Terminal::Terminal(const std::optional<StringMap>& storedFlags) {
    flags = storedFlags;
    rebuildFlags();
}

void Terminal::rebuildFlags() {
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

template <class W>
void Terminal::writeTo(W& out) const {
    out.beginObject();
    json::writeFields(terminalFields(), *this, out);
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
    if (current()) return current();
    auto fresh = std::make_shared<Terminal>();
    fresh->sn = DeviceSerial::kept();
    return fresh;
}

void Terminal::setMe(Terminal terminal) {
    auto made = std::make_shared<const Terminal>(std::move(terminal));
    current() = made;
    try {
        SharedPreferencesHelper::setWideTouchSlop(made->checkBoolFlag("f24"));
    } catch (const PreferencesError& e) {
        Logging::logger().w(std::string("The wide touch setting of the terminal was not stored: ") +
                            e.what());
    }
}

void Terminal::resetForTests() {
    current().reset();
}

}  // namespace km
