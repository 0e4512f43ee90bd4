#pragma once

#include <optional>
#include <string>

#include <boost/json/fwd.hpp>

namespace km {

// The storage back end of the family's files and images; carried.
struct StorageDescriptor {
    std::string backend = "gluster";
    std::optional<std::string> sourceId{};

    static StorageDescriptor fromJson(const boost::json::value& v);
    // "backend" always; "sourceId" only when present.
    boost::json::value toJson() const;
    StorageDescriptor copy() const { return *this; }
    friend bool operator==(const StorageDescriptor&, const StorageDescriptor&) = default;
};

}  // namespace km
