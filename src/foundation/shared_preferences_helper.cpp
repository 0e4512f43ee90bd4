/*
 * Keeps the program's settings in one INI file behind static functions that share a single
 * settings object, opened on demand. Getters read through store(), which opens or reopens the
 * file; setters change the object and then call commit(), which brings the change to disk or
 * throws. The token takes one more step: it is sealed before it is stored and opened after it is
 * read. The operators list goes to a cache file of its own and leaves the settings object alone.
 */
#include "shared_preferences_helper.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QString>
#include <QVariant>

#include <memory>

#include "data_protection.h"
#include "logger.h"
#include "operators_cache_file.h"
#include "work_directory.h"

namespace km {

namespace {

// State shared by the whole process. A null settings pointer means closed: it starts so, and a
// failed commit(), useStores() and resetForTests() bring it back there.
struct Stores {
    std::optional<std::string> storeFile;  // none: the default
    std::optional<std::string> legacyStoreFile;
    std::unique_ptr<QSettings> settings;
};

Stores& stores() {
    // Never destroyed, so the settings object is not torn down during exit; the setters sync
    // before they return and leave nothing to flush then.
    static auto* s = new Stores();  // lives until the process ends
    return *s;
}

// The store, opened again when the file could not be read or written the last time, since a
// settings object keeps the first error it met.
QSettings& store() {
    Stores& s = stores();
    if (s.settings && s.settings->status() != QSettings::NoError) s.settings.reset();
    if (!s.settings) {
        const QString file =
            QString::fromStdString(s.storeFile.value_or(SharedPreferencesHelper::defaultStoreFile()));
        s.settings = std::make_unique<QSettings>(file, QSettings::IniFormat);
    }
    return *s.settings;
}

std::unique_ptr<QSettings> openLegacyStore() {
    const Stores& s = stores();
    if (s.legacyStoreFile)
        return std::make_unique<QSettings>(QString::fromStdString(*s.legacyStoreFile), QSettings::IniFormat);
    // These names, like the default store path, come from QCoreApplication, so they must be set
    // before migration runs.
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QCoreApplication::organizationName(),
                                       QCoreApplication::applicationName());
}

// Writes the store's changes to its file. A failure closes the store, so that the next use reads
// the file again and the failed change is not taken as stored.
void commit(std::string_view key) {
    // The pointer is used unchecked: a caller must have gone through store() in the same
    // operation.
    QSettings& s = *stores().settings;
    s.sync();
    if (s.status() == QSettings::NoError) return;
    stores().settings.reset();
    throw PreferencesError("Impossibile salvare l'impostazione " + std::string(key));
}

void setText(const char* key, std::string_view text) {
    store().setValue(QString::fromLatin1(key),
                     QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    commit(key);
}

std::optional<std::string> getText(const char* key) {
    const QVariant v = store().value(QString::fromLatin1(key));
    // A missing key gives an invalid variant, and a hand-edited line such as ZULArea=1,2 is parsed
    // as a string list; both count as absent.
    if (v.typeId() != QMetaType::QString) return std::nullopt;
    return v.toString().toStdString();
}

}  // namespace

void SharedPreferencesHelper::migrateLegacyPreferences() {
    QSettings& s = store();
    if (s.contains(QString::fromLatin1(kMigrationCompleted))) return;
    const auto legacy = openLegacyStore();
    // A legacy store that does not exist has no keys and no error, so it passes here and the
    // migration is recorded as done with nothing copied.
    if (legacy->status() != QSettings::NoError) {
        Logging::logger().w("The legacy preferences cannot be read; they are migrated at the next start");
        return;
    }
    for (const QString& key : legacy->allKeys())
        if (!s.contains(key)) s.setValue(key, legacy->value(key));
    // The marker and the copied entries reach the file in one commit. If that fails, the exception
    // leaves the marker unstored, and the next start copies again.
    s.setValue(QString::fromLatin1(kMigrationCompleted), true);
    commit(kMigrationCompleted);
}

std::string SharedPreferencesHelper::getArea() {
    auto area = getText(kArea);
    // A stored empty text also reads as "1", whereas getServerIp() and getFixedSN() hand an empty
    // text back as it is.
    return area && !area->empty() ? *area : "1";
}

void SharedPreferencesHelper::setArea(std::string_view area) {
    setText(kArea, area);
}

std::optional<std::string> SharedPreferencesHelper::getServerIp() {
    return getText(kServerIp);
}

void SharedPreferencesHelper::setServerIP(std::string_view address) {
    setText(kServerIp, address);
}

std::optional<std::string> SharedPreferencesHelper::getFixedSN() {
    return getText(kFixedSn);
}

void SharedPreferencesHelper::setFixedSN(std::string_view serial) {
    setText(kFixedSn, serial);
}

void SharedPreferencesHelper::deleteFixedSN() {
    // Removed rather than set to an empty text, which getFixedSN() would report as a present
    // serial.
    store().remove(QString::fromLatin1(kFixedSn));
    commit(kFixedSn);
}

void SharedPreferencesHelper::setToken(std::string_view token) {
    // Sealing comes before the store is touched, so a failure here leaves the earlier token in
    // place.
    const auto sealed = DataProtection::instance().protectToBase64(token);
    if (!sealed) throw PreferencesError(std::string("Impossibile proteggere l'impostazione ") + kToken);
    setText(kToken, *sealed);
}

std::optional<std::string> SharedPreferencesHelper::getToken() {
    const auto sealed = getText(kToken);
    if (!sealed) return std::nullopt;
    return DataProtection::instance().unprotectFromBase64(*sealed, kToken);
}

void SharedPreferencesHelper::setWideTouchSlop(bool on) {
    store().setValue(QString::fromLatin1(kWideTouchSlop), on);
    commit(kWideTouchSlop);
}

std::optional<bool> SharedPreferencesHelper::getWideTouchSlop() {
    const QVariant v = store().value(QString::fromLatin1(kWideTouchSlop));
    if (!v.isValid()) return std::nullopt;
    // The settings file keeps a boolean as the text "true" or "false".
    if (v.typeId() == QMetaType::QString && v.toString() != u"true" && v.toString() != u"false")
        return std::nullopt;
    // Until the store is reopened the value is still a real boolean, afterwards a text. Without
    // the check above, toBool() would turn a text such as "no" into true.
    return v.toBool();
}

bool SharedPreferencesHelper::setOperators(const boost::json::array& operators,
                                           const std::string& workDirectory) {
    const DateTime now = DateTime::nowLocal();  // the time of writing comes before the path
    return OperatorsCacheFile::write(ShopFunctions::getCorvane3Path(workDirectory), operators, now);
}

std::optional<CachedOperators> SharedPreferencesHelper::getOperators(const std::string& workDirectory) {
    return OperatorsCacheFile::read(ShopFunctions::getCorvane3Path(workDirectory));
}

void SharedPreferencesHelper::useStores(std::string storeFile, std::optional<std::string> legacyStoreFile) {
    Stores& s = stores();
    // An open object would stay bound to the old file; closing it makes the next store() call use
    // the new path.
    s.settings.reset();
    s.storeFile = std::move(storeFile);
    s.legacyStoreFile = std::move(legacyStoreFile);
}

std::string SharedPreferencesHelper::defaultStoreFile() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return QDir(folder).filePath(QStringLiteral("preferences.ini")).toStdString();
}

void SharedPreferencesHelper::resetForTests() {
    // The paths given to useStores() stay, so the next use opens the same file.
    stores().settings.reset();
}

}  // namespace km
