/*
 * Turns riders, their delivery areas, live state and load capacities into JSON and back. Each
 * record has one field table, which the reader hands to json::readRecord and the write macro uses
 * for output, so both directions share the same keys. Tables nest: a rider's holds areas and a
 * state, and both of these lead down to Vertex. The size-class names sit in one list shared by the
 * capacity maps, the single-value codec and the name lookup.
 */
#include "rider.h"

#include "foundation/json_fields.h"
#include "model/table_record.h"

namespace km {

namespace {

// Each enumerator needs a row here, since reading, writing and name lookup all go through this
// list.
constexpr json::EnumName<RiderLoadCapacityClass> kClassesNames[] = {
    {RiderLoadCapacityClass::small, "small"},
    {RiderLoadCapacityClass::medium, "medium"},
    {RiderLoadCapacityClass::large, "large"}};
constexpr json::Enum<RiderLoadCapacityClass> kClasses{kClassesNames};

// An object from class name to a number, cut to an integer.
struct CapacityCodec {
    bool read(const json::value& v, RiderLoadCapacity& out) const {
        // Emptied first, so a class the object leaves out has no entry afterwards, whatever the
        // map held before.
        out.clear();
        for (const auto& kv : json::asObject(v)) {
            json::underKey(kv.key(), [&] {
                RiderLoadCapacityClass c{};
                // The key is wrapped as a JSON value so that the same name table can decode it.
                // For {"small": 2.7} this gives the class small, and the next line stores 2.
                kClasses.read(json::value(kv.key()), c);
                out.set(c, json::asTruncatedInt(kv.value()));
            });
        }
        return true;
    }
    json::value write(const RiderLoadCapacity& m) const {
        json::object o;
        // Only classes present in the map are written, so an empty map becomes an empty object.
        for (const auto& [c, n] : m) o[kClasses.name(c)] = n;
        return json::value(std::move(o));
    }
};

// Both coordinates are required, so a point with only a latitude fails the read, and so does the
// area or state that holds it.
const json::Fields<Vertex>& vertexFields() {
    static const json::Fields<Vertex> f{
        json::field("latitude", &Vertex::latitude, json::DoubleOnly{}, json::Required),
        json::field("longitude", &Vertex::longitude, json::DoubleOnly{}, json::Required),
    };
    return f;
}

// Here the load capacity is required, whereas the rider's own loadCapacity key may be missing.
const json::Fields<RiderState>& riderStateFields() {
    static const json::Fields<RiderState> f{
        json::field("position", &RiderState::position, json::Record<Vertex>{}, json::Required),
        json::field("loadCapacity", &RiderState::loadCapacity, CapacityCodec{}, json::Required),
    };
    return f;
}

const json::Fields<Area>& areaFields() {
    static const json::Fields<Area> f{
        json::field("id", &Area::id, json::Text{}),
        json::field("active", &Area::active, json::Bool{}),
        json::field("name", &Area::name, json::Text{}),
        json::field("vertices", &Area::vertices, json::List<json::Record<Vertex>>{}),
    };
    return f;
}

const json::Fields<Rider>& riderFields() {
    static const json::Fields<Rider> f{
        json::field("_id", &Rider::id, json::Text{}),
        json::field("active", &Rider::active, json::Bool{}),
        json::field("fcmId", &Rider::fcmId, json::Text{}),
        json::field("firstName", &Rider::firstName, json::Text{}),
        json::field("lastName", &Rider::lastName, json::Text{}),
        json::field("phone", &Rider::phone, json::Text{}),
        json::field("areas", &Rider::areas, json::List<json::Record<Area>>{}),
        json::field("loadCapacity", &Rider::loadCapacity, CapacityCodec{}),
        json::field("state", &Rider::state, json::Record<RiderState>{}),
        json::field("pin", &Rider::pin, json::Text{}),
        json::field("computeLoadCapacityByItemSize", &Rider::computeLoadCapacityByItemSize, json::Bool{}),
    };
    return f;
}

}  // namespace

std::string_view riderLoadCapacityClassName(RiderLoadCapacityClass c) {
    return kClasses.name(c);
}

Vertex Vertex::fromJson(const boost::json::value& v) {
    return json::readRecord(vertexFields(), v);
}
KM_TABLE_RECORD_WRITE(Vertex, vertexFields)

RiderState RiderState::fromJson(const boost::json::value& v) {
    return json::readRecord(riderStateFields(), v);
}
KM_TABLE_RECORD_WRITE(RiderState, riderStateFields)

// The default records carry fresh ids, which an id in the object replaces.
Area Area::fromJson(const boost::json::value& v) {
    return json::readRecord(areaFields(), v);
}
KM_TABLE_RECORD_WRITE(Area, areaFields)

Rider Rider::fromJson(const boost::json::value& v) {
    return json::readRecord(riderFields(), v);
}
KM_TABLE_RECORD_WRITE(Rider, riderFields)

Rider Rider::copy() const {
    // Copying the whole record keeps the id too; the fresh UUID of the member initializer applies
    // only to riders built without one.
    Rider r = *this;
    r.state.reset();
    return r;
}

namespace json {

bool RiderLoadCapacityClassCodec::read(const boost::json::value& v, RiderLoadCapacityClass& out) const {
    return kClasses.read(v, out);
}
boost::json::value RiderLoadCapacityClassCodec::write(RiderLoadCapacityClass c) const {
    return kClasses.write(c);
}

}  // namespace json

}  // namespace km
