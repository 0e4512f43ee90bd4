#pragma once

// Reading and writing records as JSON text in tests.

#include <string>
#include <string_view>

#include <boost/json/value.hpp>

#include "foundation/json.h"
#include "support/json_test_helpers.h"

namespace km::test {

template <class R>
R readAs(std::string_view text) {
    return R::fromJson(km::json::parse(text));
}

template <class R>
std::string textOf(const R& record) {
    return km::json::serialize(record.toJson());
}

// The text the record read from `text` writes.
template <class R>
std::string roundTrip(std::string_view text) {
    return textOf(readAs<R>(text));
}

// The message of the JsonError that reading `text` as R throws, or "no error".
template <class R>
std::string readErrorOf(std::string_view text) {
    return jsonErrorOf([&] { readAs<R>(text); });
}

}  // namespace km::test
