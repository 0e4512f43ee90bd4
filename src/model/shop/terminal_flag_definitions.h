#pragma once

#include <vector>

#include "foundation/generic_flags.h"

namespace km {

// The terminal flag list: one hundred definitions in the order of the flag editor, every one with
// a default, none of type Custom, so a terminal's flag map always holds all of them.
const std::vector<GenericFlagSpec>& terminalFlagDefinitions();

// The renamed terminal flag: "f1" moved to "f38".
const std::vector<FlagMigration>& terminalFlagMigrations();

}  // namespace km
