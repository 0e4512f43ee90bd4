#pragma once

// Short forms for the tests of records: read a record from JSON text, write it back, and check the
// errors of a table of bad inputs by their messages.

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <utility>

#include "foundation/json.h"
#include "support/json_test_helpers.h"

namespace km::test {

template <class R>
R readAs(const std::string& text) {
    return R::fromJson(km::json::parse(text));
}

// The text the record writes after reading `text`.
template <class R>
std::string roundTrip(const std::string& text) {
    return km::json::serialize(readAs<R>(text).toJson());
}

// The message of the JsonError that reading `text` throws, or "no error".
template <class R>
std::string readErrorOf(const std::string& text) {
    return jsonErrorOf([&] { readAs<R>(text); });
}

// Pairs of a JSON text and the message its reading must fail with.
using ErrorCases = std::span<const std::pair<const char*, const char*>>;

template <class R>
void expectReadErrors(ErrorCases cases) {
    for (const auto& [text, message] : cases) EXPECT_EQ(readErrorOf<R>(text), message) << text;
}

}  // namespace km::test
