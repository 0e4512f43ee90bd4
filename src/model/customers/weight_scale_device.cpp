/*
 * Reads and writes a weighing scale by one key table, and creates new ones with a fresh id.
 */
#include "weight_scale_device.h"

#include "foundation/uuid.h"
#include "model/table_record.h"

namespace km {

namespace {

const json::Fields<WeightScaleDevice>& weightScaleFields() {
    using W = WeightScaleDevice;
    static const json::Fields<W> f{
        json::field("id", &W::id, json::Text{}, json::Required),
        json::field("type", &W::type, json::Text{}, json::Required),
        json::field("description", &W::description, json::Text{}, json::Required),
        json::field("address", &W::address, json::Text{}),
        json::field("protocol", &W::protocol, json::Text{}),
        json::field("genericItemId", &W::genericItemId, json::Text{}),
    };
    return f;
}

}  // namespace

// Sets just the id; type and description stay empty until the caller fills them.
WeightScaleDevice WeightScaleDevice::create() {
    WeightScaleDevice w;
    w.id = uuidV4();
    return w;
}

// Reading doesn't start from create(): "id" is required, so a scale without it fails the read
// instead of getting a new UUID.
KM_TABLE_RECORD_JSON(WeightScaleDevice, weightScaleFields)

}  // namespace km
