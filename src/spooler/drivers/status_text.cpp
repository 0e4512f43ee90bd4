/*
 * Joins a status's codes with commas inside braces; a status without codes gives "{}".
 */
#include "status_text.h"

#include "model/printing/printer_status.h"

namespace km {

std::string statusCodesText(const PrinterStatus& status) {
    std::string text = "{";
    for (std::size_t i = 0; i < status.f.size(); ++i) {
        if (i) text += ", ";
        text += std::to_string(status.f[i]);
    }
    return text + "}";
}

}  // namespace km
