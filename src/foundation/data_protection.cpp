/*
 * Chains the virtual protect and unprotect with the Base64 codec and keeps the one process-wide
 * protection object. The text helpers pass an absent result on, so a failure at either step
 * reaches the caller as none. instance() builds the default object only when the slot is empty.
 */
#include "data_protection.h"

#include <QDir>
#include <QStandardPaths>
#include <QString>

#include "base64.h"
#include "logger.h"
#include "sodium_data_protection.h"

namespace km {

namespace {

std::unique_ptr<DataProtection>& installed() {
    static auto* protection = new std::unique_ptr<DataProtection>();  // lives until the process ends
    return *protection;
}

}  // namespace

std::optional<std::string> DataProtection::protectToBase64(std::string_view plain) {
    const auto sealed = protect(plain);
    if (!sealed) return std::nullopt;
    return base64::encode(*sealed);
}

std::optional<std::string> DataProtection::unprotectFromBase64(std::string_view text, std::string_view what) {
    const auto decoded = base64::decode(text);
    std::optional<std::string> plain;
    // Malformed Base64 and a failed unprotect both leave plain empty, so they share the one
    // warning below.
    if (decoded) plain = unprotect(*decoded);
    if (!plain)
        Logging::logger().w("A protected value (" + std::string(what) +
                            ") cannot be decrypted; it is taken as absent");
    return plain;
}

DataProtection& DataProtection::instance() {
    auto& p = installed();
    if (!p) p = std::make_unique<SodiumDataProtection>(defaultKeyFilePath());
    return *p;
}

void DataProtection::setInstance(std::unique_ptr<DataProtection> protection) {
    // This destroys the former object, so references from earlier instance() calls end here.
    installed() = std::move(protection);
}

std::string DataProtection::defaultKeyFilePath() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return QDir(folder).filePath(QStringLiteral("protection.key")).toStdString();
}

}  // namespace km
