#include "address_and_port.h"

#include <charconv>

namespace km {

AddressAndPort::AddressAndPort(std::int64_t defaultPort, std::string_view text) {
    const auto colon = text.find(':');
    address = std::string(text.substr(0, colon));
    port = defaultPort;
    if (colon == std::string_view::npos) return;
    std::string_view piece = text.substr(colon + 1);
    piece = piece.substr(0, piece.find(':'));
    std::int64_t value = 0;
    const char* begin = piece.data();
    const char* end = begin + piece.size();
    // A sign is allowed in front, as a decimal reading of the piece takes one.
    if (begin != end && *begin == '+') ++begin;
    const auto [stop, error] = std::from_chars(begin, end, value);
    if (begin != end && error == std::errc() && stop == end) port = value;
}

}  // namespace km
