#include "storage_descriptor.h"

#include "foundation/json_fields.h"

namespace km {

namespace {

const json::Fields<StorageDescriptor>& storageFields() {
    using SD = StorageDescriptor;
    static const json::Fields<SD> f{
        json::field("backend", &SD::backend, json::Text{}),
        // Written by hand: left out only when absent, an empty text included.
        json::field("sourceId", &SD::sourceId, json::Text{}, json::ReadOnly),
    };
    return f;
}

}  // namespace

StorageDescriptor StorageDescriptor::fromJson(const boost::json::value& v) {
    return json::readRecord(storageFields(), v);
}

boost::json::value StorageDescriptor::toJson() const {
    boost::json::value v = json::writeRecord(storageFields(), *this);
    if (sourceId) v.as_object()["sourceId"] = *sourceId;
    return v;
}

}  // namespace km
