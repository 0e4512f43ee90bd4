#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/fwd.hpp>

#include "date_time.h"

namespace km {

// An opaque colour as 0xAARRGGBB. The screens turn it into their toolkit's colour type.
struct Color {
    std::uint32_t argb = 0xFF000000;

    constexpr int alpha() const { return int(argb >> 24); }
    constexpr int red() const { return int((argb >> 16) & 0xFF); }
    constexpr int green() const { return int((argb >> 8) & 0xFF); }
    constexpr int blue() const { return int(argb & 0xFF); }
    friend constexpr bool operator==(Color a, Color b) = default;
};

// The 400 shades of the standard palette that the waiting-time bar uses.
namespace Colors {
inline constexpr Color blue400{0xFF42A5F5};
inline constexpr Color amber400{0xFFFFCA28};
inline constexpr Color red400{0xFFEF5350};
inline constexpr Color deepOrange400{0xFFFF7043};
inline constexpr Color green400{0xFF66BB6A};
inline constexpr Color deepPurple400{0xFF7E57C2};
}  // namespace Colors

// A failed HTTP exchange. When `message` is not empty it is the client's own description of
// the failure, which the error view shows to people in place of the generic text.
class HttpClientError : public std::runtime_error {
  public:
    explicit HttpClientError(const std::string& message) : std::runtime_error(message) {}
};

// Display and identifier helpers shared by the records and the screens. The operations that
// show something on screen extend this namespace in monitor/functions_ui.h.
namespace Functions {

// Route name of a dialog: the prefix alone for a missing or blank text, else the prefix, ": "
// and the text with white space collapsed, cut to 60 characters plus "…" when longer.
std::string dialogName(std::string_view prefix, const std::optional<std::string>& text);

// Colour of an order's waiting-time bar; each later rule wins over the earlier ones: blue,
// amber above 5 minutes, red above 15, deep orange when urgent, green when finished, deep
// purple when delivered.
Color getWaitingTimeColor(bool finished, bool urgent, std::int64_t minutes, bool isDelivered = false);

// The first character of the first and of the last word (a word starts with an ASCII letter,
// digit or "_" that follows a non-word character or the start); the one character for one
// word; the empty text when the name has no word at all.
std::string makeInitials(std::string_view name);

// Postal codes from a text ("20121-20122"), a list of parts joined with "-", or an object's
// "cap" entry; parts that are whole decimal numbers become codes padded with "0" to 5 digits.
// Any other value gives no codes.
std::vector<std::string> generateCaps(const boost::json::value& value);

// The current time in UTC, cut to whole milliseconds.
DateTime roundedNow();

// The first 12 bytes of the MD5 digest of the text's UTF-8 bytes as 24 lower-case hex digits.
std::string stringToObjectId(std::string_view text);

}  // namespace Functions

namespace StringExtension {

// The empty text stays empty; any other text becomes its first character in upper case
// followed by the rest in lower case.
std::string capitalize(std::string_view text);

}  // namespace StringExtension

}  // namespace km
