#pragma once

#include <initializer_list>

#include <gtest/gtest.h>

#include "foundation/json.h"
#include "support/json_test_helpers.h"

namespace km::test {

// A JSON text that a record must refuse, and the message of its JsonError.
struct ReadErrorCase {
    const char* text;
    const char* message;
};

// Expects every text to fail the read of R with its message (key path and reason).
template <class R>
void expectReadErrors(std::initializer_list<ReadErrorCase> cases) {
    for (const auto& c : cases)
        EXPECT_EQ(jsonErrorOf([&] { R::fromJson(km::json::parse(c.text)); }), c.message) << c.text;
}

}  // namespace km::test
