#pragma once

#include <string>

namespace km {

struct PrinterStatus;

// The codes of a status for the log, in the order they were added: "{1, 5}".
std::string statusCodesText(const PrinterStatus& status);

}  // namespace km
