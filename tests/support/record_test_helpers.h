#pragma once

// Short forms for the tests of records: read a record from JSON text, write it back, and check the
// errors of a table of bad inputs by their messages.

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <utility>

#include "foundation/json.h"
#include "support/json_test_helpers.h"
#include "support/record_text.h"

namespace km::test {

// Pairs of a JSON text and the message its reading must fail with.
using ErrorCases = std::span<const std::pair<const char*, const char*>>;

template <class R>
void expectReadErrors(ErrorCases cases) {
    for (const auto& [text, message] : cases) EXPECT_EQ(readErrorOf<R>(text), message) << text;
}

}  // namespace km::test
