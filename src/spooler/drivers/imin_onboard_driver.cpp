/*
 * Records printing as a list of JSON command rows instead of bytes; the builder arguments stay
 * unused. Print adds a row, while Lf prefers to change an earlier row and adds one of its own only
 * when it finds no text to end.
 */
#include "imin_onboard_driver.h"

#include <stdexcept>

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

namespace km {

IMinOnboardDriver::IMinOnboardDriver(Printer p) : Driver(std::move(p)) {
    addFunctions({"Bold(onoff)", "FontType(m)", "FontSize(w,h)", "PaperCut(mode)", "Center(text)", "Lf()",
                  "PrintImage(image,size,alignment)", "Print(what)", "Reverse(onoff)", "OpenCashBox()"});
}

boost::json::object IMinOnboardDriver::_cmd(std::string_view command,
                                            std::optional<boost::json::array> arguments) {
    boost::json::object row;
    row["command"] = command;
    // Without arguments the row holds null, which is distinct from an empty array.
    row["args"] = arguments ? boost::json::value(std::move(*arguments)) : boost::json::value(nullptr);
    return row;
}

void IMinOnboardDriver::Print(QByteArray&, const Arguments& arguments) {
    if (arguments.empty() || !arguments.front().is_string())
        throw std::invalid_argument("Print: il testo da stampare deve essere un testo");
    const std::string what = sanitizeText(arguments.front().get_string());
    _rows.emplace_back(_cmd("print", boost::json::array{boost::json::value(what)}));
}

void IMinOnboardDriver::Lf(QByteArray&, const Arguments&) {
    for (auto it = _rows.rbegin(); it != _rows.rend(); ++it) {
        boost::json::object& row = it->as_object();
        const boost::json::string& command = row.at("command").as_string();
        // Rows of other commands are stepped over. After a print of "A" and a later non-text row,
        // Lf still turns the first into "A" plus a line break.
        if (command != "print" && command != "center") continue;
        boost::json::array* args = row.at("args").if_array();
        boost::json::string* text = args && !args->empty() ? args->front().if_string() : nullptr;
        // Only the latest text row is considered; if its first argument is not a string, the
        // search stops and an lf row is added.
        if (!text) break;
        if (!text->ends_with('\n')) text->push_back('\n');
        return;
    }
    _rows.emplace_back(_cmd("lf"));
}

}  // namespace km
