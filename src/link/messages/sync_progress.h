#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <boost/json/fwd.hpp>

namespace km {

enum class SyncProgressState {
    convertOldDataBeforeDbUpgrade,
    uploadingOldData,
    initDevice,
    askZipFromServer,
    downloadingTar,
    downloadingRetry,
    retry,
    failed,
    failedGracefully,
    firstSyncAwaitingUserDecision,
    done,
};

// The value's name on the wire.
std::string_view syncProgressStateName(SyncProgressState state);
// "SyncProgressState." followed by the name.
std::string syncProgressStateText(SyncProgressState state);

// How far a synchronisation has come ("syncprogressv2", "serverReady").
struct SyncProgress {
    SyncProgressState s = SyncProgressState::initDevice;  // required
    std::optional<std::int64_t> p;
    std::optional<std::int64_t> t;
    std::optional<std::string> sp;
    std::optional<std::string> o;

    // Fails on a missing "s" or a state name outside the list.
    static SyncProgress fromJson(const boost::json::value& v);
    boost::json::value toJson() const;
};

}  // namespace km
