#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace km {

// This device's serial, its identity on the server link, kept for the whole process.
class DeviceSerial {
  public:
    // The kept serial, read without waiting (the current terminal's serial before one is set);
    // none while it is not yet known.
    static std::optional<std::string> kept();
    static void setKept(std::optional<std::string> serial);
    // Forgets the kept serial (done when the server link is created).
    static void clear();

    // The kept serial; when none is kept, the one derived from the device identifier, which is
    // then kept. None when the device gives no identifier.
    static std::optional<std::string> getDeviceInfo();
    // The identifier without "-", trimmed, in upper case, cut to its last six characters.
    static std::string fromDeviceIdentifier(std::string_view identifier);

    // Six upper-case hexadecimal digits from the secure random generator.
    static std::string generateRandomSN();
    static std::string formatSerial(const std::array<std::uint8_t, 3>& bytes);

    // The serial of this run: the forced serial (preference "FixedSN") when set and not empty, else
    // the device's own serial, else a random one that is saved as the forced serial. The result is
    // kept. A failure to save the random serial is logged; the serial is used all the same.
    static std::string resolve();

    // The platform's device identifier; tests put their own in its place (an empty function: the
    // platform's again).
    static void setDeviceIdentifierSource(std::function<std::string()> source);
};

}  // namespace km
