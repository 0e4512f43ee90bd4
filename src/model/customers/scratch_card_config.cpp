#include "scratch_card_config.h"

#include "foundation/json_fields.h"

namespace km {

namespace {

const json::Fields<ScratchCardConfig>& fields() {
    using S = ScratchCardConfig;
    static const json::Fields<S> f{
        json::field("minimumLength", &S::minimumLength, json::Int<>{}),
        json::field("significantPartLength", &S::significantPartLength, json::Int<>{}),
        json::field("enable", &S::enable, json::Bool{}),
    };
    return f;
}

}  // namespace

ScratchCardConfig ScratchCardConfig::fromJson(const boost::json::value& v) {
    return json::readRecord(fields(), v);
}

boost::json::value ScratchCardConfig::toJson() const {
    return json::writeRecord(fields(), *this);
}

}  // namespace km
