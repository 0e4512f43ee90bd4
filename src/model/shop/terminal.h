#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/fwd.hpp>

#include "foundation/database_object.h"
#include "foundation/decimal.h"
#include "foundation/generic_flags.h"
#include "foundation/json_fwd.h"
#include "foundation/ordered_map.h"
#include "model/printing/printer_mappings.h"
#include "model/shop/kitchen_monitor_config_section.h"
#include "model/shop/terminal_display_spec.h"
#include "model/shop/totem_mode_settings.h"

namespace km {

// The kind of device a terminal is.
enum class TerminalType { POS, HandHeld, Reservation, Totem, KitchenMonitor, QELMenuUserDevice };

std::string_view terminalTypeName(TerminalType t);
// "TerminalType." and the name.
std::string terminalTypeText(TerminalType t);

// A limit per sell department, by sell-department id.
using SellDepartmentLimits = OrderedMap<std::int64_t, Decimal>;

// One device that the shop's server knows: a till, a handheld, a totem, a kitchen monitor, ...
// The system runs as one of them, the current terminal (me). Its flag map is always rebuilt from
// the terminal flag list, so it holds all one hundred flags; a value stored under "f1" moves to
// "f38" when "f38" is not stored. `pin` is a credential and never reaches the log.
class Terminal : public ObjectWithGenericFlags, public DatabaseObject {
  public:
    std::optional<std::string> sn;  // serial number, the identity on the server link
    std::optional<TerminalType> type;
    std::optional<std::string> description;
    std::optional<std::vector<std::string>> menuIDS;
    std::int64_t cashId = 1;
    bool isServer = false;
    bool canDoOnlyFiscalClosure = false;
    bool needsLoginWithPin = false;
    bool loginWithoutPinIfPinIsEmpty = false;
    std::optional<TerminalDisplaySpec> displaySpec;
    bool whoCallsMeEnabled = false;
    std::optional<std::string> whoCallsMeTerminalTarget;
    std::optional<std::string> whoCallsMeBoundPBXExtension;
    std::optional<std::string> drawerPrinter;
    std::optional<std::string> weightScaleDevice;
    std::optional<std::int64_t> autoLogoutTimeout;
    std::optional<StringMap> counterFunctionsMapping;
    std::optional<KitchenMonitorConfigSection> kitchenMonitor;
    // The status actions offer "Consegnato" for a finished row.
    bool deliveredEnabled = false;
    std::optional<PrinterMappings> printerMappings;
    std::optional<PrinterMappings> barModePrinterMappings;
    std::optional<std::vector<std::string>> forcedPayments;
    std::optional<bool> template_;  // JSON "template"
    std::optional<TotemModeSettings> totemMode;
    std::optional<std::vector<std::string>> forcedRoomIDS;
    std::optional<std::vector<std::string>> restrictedOperatorIDS;
    std::optional<std::vector<std::string>> statTags;
    std::optional<std::string> welcomeURL;
    std::optional<std::string> pin;
    std::optional<std::string> stockWarehouse;
    std::optional<std::vector<std::string>> allowedWorkingStatusPrinters;
    std::optional<SellDepartmentLimits> sellDepartmentLimits;

    // A terminal with the default flags.
    Terminal();
    // A terminal whose flags are rebuilt from the stored ones.
    explicit Terminal(const std::optional<StringMap>& storedFlags);

    // No key is required; "type" must name a terminal type.
    static Terminal fromJson(const boost::json::value& v);
    // Every key, absent values as null, but "sellDepartmentLimits", left out when absent.
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    // A deep copy whose flags pass through the rebuild again, as a terminal built from them.
    Terminal copy() const;

    // null gives none; otherwise an object whose keys are integers in decimal and whose values
    // read as decimal text (a number by its text form, "," not accepted).
    static std::optional<SellDepartmentLimits> sellDepartmentLimitsFromJson(const boost::json::value& v);
    // null for none; otherwise the ids in decimal with the canonical texts of the limits.
    static boost::json::value sellDepartmentLimitsToJson(const std::optional<SellDepartmentLimits>& limits);

    // The terminal flag list.
    static const std::vector<GenericFlagSpec>& flagSpec();

    std::string storeName() const override { return "terminals"; }
    std::string key() const override { return sn.value_or("null"); }

    // The current terminal. Until setMe, every call gives a new terminal with the default fields
    // and the device serial kept by the server link (none while not yet known), which is not kept.
    static std::shared_ptr<const Terminal> me();
    // Makes the terminal current and stores its flag "f24" as the wide-touch preference; a failed
    // preference write is logged and does not fail the call.
    static void setMe(Terminal terminal);
    // Forgets the current terminal (tests).
    static void resetForTests();

  private:
    // A terminal without flags, the reader's starting point.
    struct WithoutFlags {};
    explicit Terminal(WithoutFlags) {}
    void rebuildFlags();
    template <class W>
    void writeTo(W& out) const;
};

}  // namespace km
