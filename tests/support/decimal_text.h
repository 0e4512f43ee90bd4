#pragma once

#include "foundation/decimal.h"

namespace km::test {

// The decimal that a test writes as text; the text must be a valid decimal.
inline Decimal dec(const char* text) {
    return *Decimal::parse(text);
}

}  // namespace km::test
