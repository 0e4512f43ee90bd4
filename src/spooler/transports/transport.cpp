/*
 * Holds the defaults that the transports share: a status of {1} without asking the device, the
 * choice of lock, and the configured time-outs turned from seconds into milliseconds.
 */
#include "transport.h"

#include <algorithm>

#include "foundation/uuid.h"
#include "model/config/configuration.h"

namespace km {

namespace {

// Seconds from the configuration; a day at the most, so that no number from outside overflows.
std::chrono::milliseconds seconds(std::int64_t value) {
    // The clamp comes before the conversion: 90000 gives 86400 seconds and -5 gives 0.
    return std::chrono::seconds(std::clamp<std::int64_t>(value, 0, 24 * 60 * 60));
}

}  // namespace

Transport::Transport() : _uuid(uuidV4()) {}

Transport::~Transport() = default;

QCoro::Task<std::optional<PrinterStatus>> Transport::getDeviceStatus(Driver&) {
    co_return statusWithCode(1);
}

AsyncLock Transport::lock() const {
    // The key comes from the virtual deviceKey, so a subclass that overrides it also decides which
    // lock is shared.
    if (const auto key = deviceKey()) return LockRegistry::devices().lockFor(*key);
    return _ownLock;
}

std::optional<std::string> Transport::deviceKey() const {
    return _deviceEndpoint;
}

std::chrono::milliseconds PrintTimeouts::connect() {
    return seconds(Configuration::instance().printConnectionTimeout);
}

std::chrono::milliseconds PrintTimeouts::answer() {
    return seconds(Configuration::instance().printBillWaitTimeout);
}

PrinterStatus statusWithCode(std::int64_t code) {
    PrinterStatus status = PrinterStatus::create();
    status.addCode(code);
    return status;
}

}  // namespace km
