/*
 * Maps a scratch card to JSON through one table, with a reader of its own for the amount, which is
 * optional while the code is required.
 */
#include "scratch_card.h"

#include "foundation/money.h"
#include "model/table_record.h"

namespace km {

namespace {

// A decimal text parsed strictly; anything else fails the read.
struct CardEntityText : json::MoneyWriting<CardEntityText> {
    using MoneyWriting::write;
    bool read(const json::value& v, Decimal& out) const {
        auto d = Decimal::parse(json::asText(v));
        // Throws before out is assigned, so a failed read leaves the old value: "5.50" is taken,
        // "5,50" is not.
        if (!d) throw JsonError("expected decimal text");
        out = *d;
        return true;
    }
};

const json::Fields<ScratchCard>& scratchCardFields() {
    static const json::Fields<ScratchCard> f{
        json::field("code", &ScratchCard::code, json::Text{}, json::Required),
        json::field("entity", &ScratchCard::entity, CardEntityText{}),
    };
    return f;
}

}  // namespace

KM_TABLE_RECORD_JSON(ScratchCard, scratchCardFields)

}  // namespace km
