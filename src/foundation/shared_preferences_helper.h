#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <boost/json/fwd.hpp>

namespace km {

struct CachedOperators;  // operators_cache_file.h

// A preference that cannot be stored; the message names the key, never the value.
class PreferencesError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The only code that touches the persisted preferences of this program, kept in a settings file
// with an in-memory cache of its entries: the work area, the saved server address, the forced
// serial, the server access token (in protected form only) and the wide-touch switch. It also
// writes the operators cache file. Every write reaches the file before it returns; a write that
// fails throws PreferencesError.
class SharedPreferencesHelper {
  public:
    static constexpr const char* kArea = "ZULArea";
    static constexpr const char* kServerIp = "ZULServerIP";
    static constexpr const char* kFixedSn = "FixedSN";
    static constexpr const char* kToken = "Token";
    static constexpr const char* kWideTouchSlop = "ZULWideTouchSlop";
    static constexpr const char* kMigrationCompleted = "migrationCompleted";

    // Once, at start: copies the entries of the legacy store that the store does not hold yet and
    // records the completion under "migrationCompleted"; once that key exists it does nothing. A
    // legacy store that cannot be read is left for the next start.
    static void migrateLegacyPreferences();

    // The work area; "1" when none is stored.
    static std::string getArea();
    static void setArea(std::string_view area);

    static std::optional<std::string> getServerIp();
    static void setServerIP(std::string_view address);

    static std::optional<std::string> getFixedSN();
    static void setFixedSN(std::string_view serial);
    static void deleteFixedSN();

    // Stores the token in protected form, replacing the earlier one in one step: when the token
    // cannot be protected or stored, the earlier one stays.
    static void setToken(std::string_view token);
    // The token in the clear; none when absent or when it cannot be decrypted (logged without it).
    static std::optional<std::string> getToken();

    static void setWideTouchSlop(bool on);
    static std::optional<bool> getWideTouchSlop();

    // Writes the operators cache file under the work directory, creating its folder "cv" when
    // missing; false (logged) when it was not written, which the callers need not look at.
    static bool setOperators(const boost::json::array& operators, const std::string& workDirectory);
    // The operators cache file under the work directory; none when missing or unreadable.
    static std::optional<CachedOperators> getOperators(const std::string& workDirectory);

    // Where the stores live, before the first use: the store's settings file and the legacy store's
    // (none: the platform's native settings of this application). Tests point both at a temporary
    // folder.
    static void useStores(std::string storeFile, std::optional<std::string> legacyStoreFile);
    // "preferences.ini" in the application's data folder.
    static std::string defaultStoreFile();
    // Closes the store; the next use opens it again from its file, as after a restart (tests).
    static void resetForTests();
};

}  // namespace km
