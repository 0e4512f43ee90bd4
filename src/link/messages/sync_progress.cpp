/*
 * Converts synchronisation progress between its struct and JSON, and gives states their names. One
 * table of names serves the JSON field and the name functions, so the text in a log or message
 * matches the one on the wire. A second table lists the record's keys for both reading and
 * writing.
 */
#include "sync_progress.h"

#include "foundation/json_fields.h"

namespace km {

namespace {

using S = SyncProgressState;

// States are matched by name, not by number. A new state needs its row here to have a name.
constexpr json::EnumName<S> kSyncProgressStateNames[] = {
    {S::convertOldDataBeforeDbUpgrade, "convertOldDataBeforeDbUpgrade"},
    {S::uploadingOldData, "uploadingOldData"},
    {S::initDevice, "initDevice"},
    {S::askZipFromServer, "askZipFromServer"},
    {S::downloadingTar, "downloadingTar"},
    {S::downloadingRetry, "downloadingRetry"},
    {S::retry, "retry"},
    {S::failed, "failed"},
    {S::failedGracefully, "failedGracefully"},
    {S::firstSyncAwaitingUserDecision, "firstSyncAwaitingUserDecision"},
    {S::done, "done"},
};
constexpr json::Enum<S> kSyncProgressStates{kSyncProgressStateNames};

// The state is the one required key; the other four are optional in the struct too.
const json::Fields<SyncProgress>& syncProgressFields() {
    static const json::Fields<SyncProgress> f{
        json::field("s", &SyncProgress::s, kSyncProgressStates, json::Required),
        json::field("p", &SyncProgress::p, json::Int{}),
        json::field("t", &SyncProgress::t, json::Int{}),
        json::field("sp", &SyncProgress::sp, json::Text{}),
        json::field("o", &SyncProgress::o, json::Text{}),
    };
    return f;
}

}  // namespace

std::string_view syncProgressStateName(SyncProgressState state) {
    return kSyncProgressStates.name(state);
}

// For the state done the text is "SyncProgressState.done".
std::string syncProgressStateText(SyncProgressState state) {
    return "SyncProgressState." + std::string(syncProgressStateName(state));
}

SyncProgress SyncProgress::fromJson(const boost::json::value& v) {
    return json::readRecord(syncProgressFields(), v);
}

boost::json::value SyncProgress::toJson() const {
    return json::writeRecord(syncProgressFields(), *this);
}

}  // namespace km
