#include "address_and_port.h"

#include <charconv>

namespace km {

AddressAndPort::AddressAndPort(std::int64_t defaultPort, std::string_view text) {
    const auto colon = text.find(':');
    address = std::string(text.substr(0, colon));
    port = defaultPort;
    if (colon == std::string_view::npos) return;
    const std::string_view piece = text.substr(colon + 1);
    // Whatever follows the port ("10.0.0.9:9100:1", "10.0.0.9:9100x") makes another text of the
    // same device, or of none: refused.
    if (piece.find(':') != std::string_view::npos) {
        refused = true;
        return;
    }
    std::int64_t value = 0;
    const char* begin = piece.data();
    const char* end = begin + piece.size();
    // A sign is allowed in front, as a decimal reading of the piece takes one.
    if (begin != end && *begin == '+') ++begin;
    const auto [stop, error] = std::from_chars(begin, end, value);
    if (stop == begin) return;  // no number: the default stays
    if (error == std::errc() && stop == end) {
        port = value;
    } else {
        refused = true;  // digits beyond any port, or followed by something else
    }
}

}  // namespace km
