#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <boost/json/fwd.hpp>

#include "foundation/decimal.h"
#include "foundation/json_fwd.h"

namespace km {

enum class TipPresetType { percentage, fixed };

// Whether a percentage tip is taken of the total before or after discounts.
enum class TipPercentageBase { beforeDiscounts, afterDiscounts };

// A preset tip of the shop configuration.
struct TipPreset {
    std::string id{};
    std::string name{};
    TipPresetType type = TipPresetType::percentage;
    Decimal value{};  // the percentage or the fixed amount
    TipPercentageBase percentageBase = TipPercentageBase::afterDiscounts;
    std::int64_t sortOrder = 0;

    // "id", "name", "type" and "value" are required; "value" is the decimal read from the value's
    // text form, so "10" and 10 read alike.
    static TipPreset fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    friend bool operator==(const TipPreset&, const TipPreset&) = default;
};

std::string_view tipPercentageBaseName(TipPercentageBase b);

namespace json {

// Field codec for a percentage base: its name; any other text fails the read.
struct TipPercentageBaseCodec {
    bool read(const boost::json::value& v, TipPercentageBase& out) const;
    boost::json::value write(TipPercentageBase b) const;
    template <class W>
    void write(W& out, TipPercentageBase b) const {
        writeName(out, tipPercentageBaseName(b));
    }
};

}  // namespace json

}  // namespace km
