#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/fwd.hpp>

#include "foundation/json_fwd.h"
#include "foundation/ordered_map.h"
#include "foundation/uuid.h"

namespace km {

// Size class of goods, for the load a rider can carry.
enum class RiderLoadCapacityClass { small, medium, large };

// Load capacity per size class; travels as an object keyed by the class names.
using RiderLoadCapacity = OrderedMap<RiderLoadCapacityClass, std::int64_t>;

std::string_view riderLoadCapacityClassName(RiderLoadCapacityClass c);

// One geographic point. Both coordinates travel as numbers written with a fraction.
struct Vertex {
    double latitude = 0;
    double longitude = 0;

    static Vertex fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    Vertex copy() const { return *this; }
    friend bool operator==(const Vertex&, const Vertex&) = default;
};

// A rider's live position and load capacity.
struct RiderState {
    Vertex position{};
    RiderLoadCapacity loadCapacity{};

    static RiderState fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    friend bool operator==(const RiderState&, const RiderState&) = default;
};

// A named delivery area given by its vertices. Build it with designated initializers; an id
// that is not given is a new UUID.
struct Area {
    std::string id = uuidV4();
    bool active = true;
    std::optional<std::string> name{};
    std::vector<Vertex> vertices{};

    static Area fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    Area copy() const { return *this; }
    friend bool operator==(const Area&, const Area&) = default;
};

// A rider who carries delivery orders. Build it with designated initializers; an id that is not
// given is a new UUID. `state` is set after construction.
struct Rider {
    std::string id = uuidV4();  // JSON "_id"
    bool active = true;
    std::optional<std::string> fcmId{};  // messaging id of the rider's device
    std::optional<std::string> firstName{};
    std::optional<std::string> lastName{};
    std::optional<std::string> phone{};
    std::vector<Area> areas{};
    RiderLoadCapacity loadCapacity{};
    std::optional<RiderState> state{};
    std::optional<std::string> pin{};  // carried as received; never logged
    bool computeLoadCapacityByItemSize = false;

    static Rider fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
    void writeJson(json::TextWriter& out) const;
    // Everything but the live state, which the copy leaves absent.
    Rider copy() const;
    friend bool operator==(const Rider&, const Rider&) = default;
};

namespace json {

// Field codec for a size class: its name; any other text fails the read.
struct RiderLoadCapacityClassCodec {
    bool read(const boost::json::value& v, RiderLoadCapacityClass& out) const;
    boost::json::value write(RiderLoadCapacityClass c) const;
    template <class W>
    void write(W& out, RiderLoadCapacityClass c) const {
        writeName(out, riderLoadCapacityClassName(c));
    }
};

}  // namespace json

}  // namespace km
