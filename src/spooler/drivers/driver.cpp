/*
 * Chooses the driver for a printer by its type and supplies the behaviour shared by the drivers.
 * driverOf looks the type up in a fixed table and calls the matching factory. The Driver
 * constructor then stores the printer, picks the codec and parses the common function signatures,
 * after which a derived constructor can add its own. Print calls the virtual sanitizeText before
 * encoding, so a family can change its text rule without replacing Print.
 */
#include "driver.h"

#include <stdexcept>
#include <utility>

#include <boost/json/value.hpp>

#include "foundation/json.h"
#include "spooler/drivers/custom_fp_driver.h"
#include "spooler/drivers/custom_fp_non_fiscal_driver.h"
#include "spooler/drivers/dado_fp_driver.h"
#include "spooler/drivers/ditron_it_driver.h"
#include "spooler/drivers/ditron_it_non_fiscal_driver.h"
#include "spooler/drivers/epson_esc_pos_driver.h"
#include "spooler/drivers/epson_fp_driver.h"
#include "spooler/drivers/epson_fp_non_fiscal_driver.h"
#include "spooler/drivers/generic_dual_driver.h"
#include "spooler/drivers/imin_onboard_driver.h"
#include "spooler/drivers/rch_print_rt_driver.h"
#include "spooler/drivers/rch_print_rt_non_fiscal_driver.h"
#include "spooler/drivers/sunmi_onboard_driver.h"

namespace km {

namespace {

// Gives each driver class a plain function of one common signature, since a constructor's address
// cannot be put in a table.
template <class D>
std::unique_ptr<Driver> make(const Printer& printer) {
    return std::make_unique<D>(printer);
}

struct DriverRow {
    std::string_view type;
    std::unique_ptr<Driver> (*make)(const Printer&);
};

// Searched from the top, first match wins. A new driver class needs a row here, or driverOf
// returns null for its type. Several types may share a class, as "Email" and "Telegram" do.
constexpr DriverRow kDrivers[] = {
    {"Generic ESC/POS", &make<EpsonEscPosDriver>},
    {"Epson FP", &make<EpsonFPDriver>},
    {"Epson FP Non Fiscal", &make<EpsonFPNonFiscalDriver>},
    {"Email", &make<GenericDualDriver>},
    {"Telegram", &make<GenericDualDriver>},
    {"iMin Onboard", &make<IMinOnboardDriver>},
    {"Ditron IT", &make<DitronITDriver>},
    {"Ditron IT Non Fiscal ( REST )", &make<DitronITNonFiscalDriver>},
    {"Custom FP", &make<CustomFPDriver>},
    {"Custom FP Non Fiscal", &make<CustomFPNonFiscalDriver>},
    {"SunMi Onboard", &make<SunMiOnboardDriver>},
    {"RCH Print! RT", &make<RCHPrintRTDriver>},
    {"RCH Print! RT Non Fiscal", &make<RCHPrintRTNonFiscalDriver>},
    {"Axon Dado/Hydra", &make<DadoFPDriver>},
};

}  // namespace

// Splits a signature into name and arguments: "SetQuantity(row,quantity)" gives "SetQuantity" with
// "row" and "quantity". Text without "(" becomes the name as a whole, with no arguments.
DriverFunction::DriverFunction(std::string_view text) : signature(text) {
    const auto open = text.find('(');
    name = std::string(text.substr(0, open));
    if (open == std::string_view::npos) return;
    std::string_view rest = text.substr(open + 1);
    // The loop below adds at least one argument, so without this return "Lf()" would get a single
    // empty one.
    if (rest == ")") return;
    if (rest.ends_with(')')) rest.remove_suffix(1);
    for (;;) {
        const auto comma = rest.find(',');
        arguments.emplace_back(rest.substr(0, comma));
        // Leaves before the prefix is removed, since npos + 1 would wrap to 0 and repeat the last
        // argument without end.
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
}

const std::vector<std::string_view>& baseDriverSignatures() {
    // Views are enough here because they point at string literals, which last as long as the
    // program. Adjacent literals join into one, so the split Printf text is a single signature
    // with eleven arguments. The static list is built on the first call.
    static const std::vector<std::string_view> signatures{
        "formatPrice(price)",
        "SetQuantity(row,quantity)",
        "Print(what)",
        "Printf(format,argument0,argument1,argument2,argument3,argument4,argument5,argument6,argument7,"
        "argument8,argument9)",
        "Sprintf(format,argument0,argument1,argument2,argument3,argument4,argument5,argument6,argument7,"
        "argument8,argument9)",
        "Lf()",
        "FormatVariantQty(object, parentQty)",
        "GetItemDescription(object, context, language)",
        "IsZeroWeight(row)",
        "GrossTotalize(row)",
        "GrossTotalizeRow(row)",
        "AbsGrossTotalize(row)",
        "FormatWeight(row)",
        "FormatWeightWithScale(row)",
        "GrossTotalizeDocument(document)",
        "ComputeTicketChange(document)",
        "FormatDate(date)",
        "FormatTime(date)",
        "FormatWeekdayAndDayMonth(date)",
        "DelayedBillDescription(bill, vat)",
        "SetVar(name,value)",
        "CopyFlag(src,dest)",
        "PadLeft(value,width,padding)",
        "PadRight(value,width,padding)",
        "IsPrimaryPrinter(row)",
        "IsToday(date)",
        "UrlEncode(data)",
        "ParseInt(data)",
        "GrossTotalizePerCover(order)",
        "IsItalian(customerAddress)",
        "TrimLeft(value)",
        "MakeItemFormat(type, width, qty, description, price)",
        "Log(text)",
        "CurrencyFormat(price)",
        "Contains(text,what)",
        "PaddedCurrencyFormat(price,padding)",
    };
    return signatures;
}

// The codec is chosen from the member `printer`, not from `p`, which has been moved from by then.
// This relies on `printer` being declared before `codec` in the class, as members are initialised
// in declaration order.
Driver::Driver(Printer p)
    : printer(std::move(p)),
      codec(printer.checkBoolFlag("encoding_utf8") ? TextCodec::Kind::Utf8 : TextCodec::Kind::Windows1252) {
    addFunctions(baseDriverSignatures());
}

Driver::~Driver() = default;

// Nothing checks for duplicates: a family that lists "Print(what)" again has it twice in
// `functions`, first the base entry and then its own.
void Driver::addFunctions(const std::vector<std::string_view>& signatures) {
    for (const std::string_view s : signatures) functions.emplace_back(s);
}

void Driver::Print(QByteArray& builder, const Arguments& arguments) {
    const std::string what = arguments.empty() ? std::string() : json::textForm(arguments.front());
    // Cleaning comes before encoding because the text rules work on text, not on the bytes of the
    // chosen code page.
    builder += codec.encode(sanitizeText(what));
}

void Driver::Lf(QByteArray& builder, const Arguments&) {
    builder += codec.encode("\n");
}

std::string Driver::sanitizeText(std::string_view text) const {
    return std::string(text);
}

HasPrinterStatus* Driver::statusSupport() {
    // Driver and HasPrinterStatus are unrelated bases, so only a dynamic_cast on the complete
    // object can get from one to the other. The result points into this driver: it must not be
    // deleted separately and ends with it.
    return dynamic_cast<HasPrinterStatus*>(this);
}

HasPrinterStatus& Driver::requireStatusSupport() {
    HasPrinterStatus* reader = statusSupport();
    if (!reader)
        throw std::invalid_argument("La stampante di tipo " + printer.type +
                                    " non permette di leggerne lo stato");
    return *reader;
}

// Each match creates a new driver, owned by the caller and holding its own Printer. The type must
// agree in case and spacing, so "custom fp" finds nothing, and callers have to handle the null
// result.
std::unique_ptr<Driver> driverOf(const Printer& printer) {
    for (const DriverRow& row : kDrivers)
        if (row.type == printer.type) return row.make(printer);
    return nullptr;
}

}  // namespace km
