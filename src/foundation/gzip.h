#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace km::gzip {

// The bytes compressed in the gzip format (RFC 1952).
std::string compress(std::string_view data);

// The bytes of one gzip member; none when the data is not gzip, is cut short, fails its check,
// or would decompress to more than maxSize bytes.
std::optional<std::string> decompress(std::string_view data, std::size_t maxSize);

}  // namespace km::gzip
