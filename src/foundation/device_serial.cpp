/*
 * Settles on one serial for the process and holds it in a single shared state, which the getters
 * read and the setters replace. The resolving path tries the forced serial, then the kept or
 * identifier-derived one, then a random one, and keeps whichever it takes. The state has no lock,
 * so callers must not use it from two threads at once.
 */
#include "device_serial.h"

#include <QRandomGenerator>
#include <QString>
#include <QSysInfo>

#include <cstdio>

#include "logger.h"
#include "shared_preferences_helper.h"

namespace km {

namespace {

struct State {
    std::optional<std::string> serial;
    std::function<std::string()> identifier;
};

// Built on the first call, so other static initialisers can use it whatever their order.
State& state() {
    static auto* s = new State();  // lives until the process ends
    return *s;
}

std::string deviceIdentifier() {
    if (state().identifier) return state().identifier();
    return QSysInfo::machineUniqueId().toStdString();  // empty when the platform has none
}

}  // namespace

std::optional<std::string> DeviceSerial::kept() {
    return state().serial;
}

void DeviceSerial::setKept(std::optional<std::string> serial) {
    state().serial = std::move(serial);
}

void DeviceSerial::clear() {
    state().serial.reset();
}

// Upper-casing can lengthen a text ("ß" becomes "SS"), so the cut comes last. "ab12-cd34ef"
// becomes "AB12CD34EF" and then "CD34EF"; a shorter identifier stays whole.
std::string DeviceSerial::fromDeviceIdentifier(std::string_view identifier) {
    QString id = QString::fromUtf8(identifier.data(), static_cast<qsizetype>(identifier.size()));
    id.remove(u'-');
    id = id.trimmed().toUpper();
    if (id.size() > 6) id = id.right(6);
    return id.toStdString();
}

std::optional<std::string> DeviceSerial::getDeviceInfo() {
    if (state().serial) return state().serial;
    std::string serial = fromDeviceIdentifier(deviceIdentifier());
    // An empty result is not kept, so the next call asks for the identifier again.
    if (serial.empty()) return std::nullopt;
    state().serial = serial;
    return serial;
}

std::string DeviceSerial::formatSerial(const std::array<std::uint8_t, 3>& bytes) {
    // Six digits and the closing zero; %02X keeps leading zeros, so 10, 0, 255 gives "0A00FF".
    char text[7];
    std::snprintf(text, sizeof text, "%02X%02X%02X", bytes[0], bytes[1], bytes[2]);
    return text;
}

std::string DeviceSerial::generateRandomSN() {
    std::array<std::uint8_t, 3> bytes{};
    for (auto& b : bytes) b = static_cast<std::uint8_t>(QRandomGenerator::system()->bounded(256));
    return formatSerial(bytes);
}

std::string DeviceSerial::resolve() {
    std::string serial;
    if (auto forced = SharedPreferencesHelper::getFixedSN(); forced && !forced->empty()) {
        serial = *forced;
    } else if (auto device = getDeviceInfo()) {
        serial = *device;
    } else {
        serial = generateRandomSN();
        try {
            // Once saved, this serial is found by the first branch on later calls. Only
            // PreferencesError is caught; any other exception leaves before the serial is kept.
            SharedPreferencesHelper::setFixedSN(serial);
        } catch (const PreferencesError& e) {
            Logging::logger().w(std::string("The random serial is not saved as the forced serial: ") +
                                e.what());
        }
    }
    state().serial = serial;
    return serial;
}

void DeviceSerial::setDeviceIdentifierSource(std::function<std::string()> source) {
    state().identifier = std::move(source);
}

}  // namespace km
