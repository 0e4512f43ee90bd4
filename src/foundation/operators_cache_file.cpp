/*
 * Turns a list of operators into the content of a cache file and back, with the secrets sealed in
 * between. Writing seals them in a copy, wraps it with the time, then serializes, compresses and
 * encodes to Base64; reading undoes these steps in reverse. Both directions find the secrets
 * through one walk, so they agree on which values are sealed. They differ on failure: writing
 * gives up the whole file for one secret it cannot seal, while reading drops only that secret and
 * keeps the operator.
 */
#include "operators_cache_file.h"

#include <QFile>
#include <QString>

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include "base64.h"
#include "data_protection.h"
#include "gzip.h"
#include "json.h"
#include "json_error.h"
#include "logger.h"
#include "work_directory.h"

namespace km {

namespace {

constexpr std::string_view kSecretKeys[] = {"pin", "password"};

void logNotWritten(const std::string& why) {
    Logging::logger().w("The operators cache file is not written: " + why);
}

// For index 2 and "pin" this gives "value[2].pin", so a log line can name the place without
// showing the secret.
std::string secretPath(std::size_t index, std::string_view key) {
    return "value[" + std::to_string(index) + "]." + std::string(key);
}

// Applies f to each present, non-null secret of each operator; false when f refuses one.
template <class F>
bool eachSecret(boost::json::array& operators, F&& f) {
    // An operator that is not an object reaches f once, with an empty key and a null pointer, and
    // the answer ends the walk; both callers answer false. For [{"pin":"1"}, 5] f sees (0, "pin",
    // value), then (1, "", null).
    for (std::size_t i = 0; i < operators.size(); ++i) {
        auto* op = operators[i].if_object();
        if (!op) return f(i, std::string_view(), nullptr);
        for (std::string_view key : kSecretKeys) {
            auto it = op->find(key);
            if (it != op->end() && !it->value().is_null() && !f(i, key, &it->value())) return false;
        }
    }
    return true;
}

}  // namespace

std::string OperatorsCacheFile::_makeExpire(const boost::json::array& operators, const DateTime& now) {
    boost::json::object o;
    o["lastUpdate"] = now.toLocal().toIso8601();
    o["value"] = operators;
    return json::serialize(o);
}

std::optional<std::string> OperatorsCacheFile::encode(const boost::json::array& operators,
                                                      const DateTime& now, DataProtection& protection) {
    // Sealing overwrites values in place, so it works on a copy and the caller's operators keep
    // their plain secrets.
    boost::json::array protectedOperators = operators;
    const bool ok =
        eachSecret(protectedOperators, [&](std::size_t i, std::string_view key, boost::json::value* v) {
            if (!v) {
                logNotWritten("value[" + std::to_string(i) + "] is not an object");
                return false;
            }
            if (!v->is_string()) {
                logNotWritten(secretPath(i, key) + " is not text");
                return false;
            }
            auto sealed = protection.protectToBase64(v->get_string());
            if (!sealed) {
                logNotWritten("the PINs and passwords cannot be protected");
                return false;
            }
            *v = *sealed;
            return true;
        });
    if (!ok) return std::nullopt;
    const std::string text = _makeExpire(protectedOperators, now);
    return base64::encode(gzip::compress(text));
}

std::optional<CachedOperators> OperatorsCacheFile::decode(std::string_view content,
                                                          DataProtection& protection) {
    auto fail = [](const char* why) -> std::optional<CachedOperators> {
        Logging::logger().w(std::string("The operators cache file cannot be read: ") + why);
        return std::nullopt;
    };
    const auto compressed = base64::decode(content);
    if (!compressed) return fail("not Base64 text");
    // The limit applies to the unpacked size, since a small compressed input can expand
    // enormously.
    const auto text = gzip::decompress(*compressed, kMaxJsonSize);
    if (!text) return fail("not gzip data");
    boost::json::value document;
    try {
        document = json::parse(*text);
    } catch (const JsonError&) {
        return fail("not JSON text");
    }
    const auto* o = document.if_object();
    // Each lookup is guarded by o, so a document that is an array or a number ends in the same
    // failure as a missing key.
    const boost::json::value* lastUpdate = o ? o->if_contains("lastUpdate") : nullptr;
    const boost::json::value* value = o ? o->if_contains("value") : nullptr;
    if (!lastUpdate || !lastUpdate->is_string() || !value || !value->is_array())
        return fail("\"lastUpdate\" or \"value\" missing");

    CachedOperators cached{std::string(lastUpdate->get_string()), value->get_array()};
    const bool ok =
        eachSecret(cached.operators, [&](std::size_t i, std::string_view key, boost::json::value* v) {
            if (!v) return false;
            // A secret that is not text, such as the number 1234, is not passed to the protection
            // and becomes null. Values already null were skipped by the walk and stay so.
            const auto plain = v->is_string()
                                   ? protection.unprotectFromBase64(
                                         v->get_string(), "operators cache file, " + secretPath(i, key))
                                   : std::nullopt;
            if (plain) {
                *v = *plain;
            } else {
                *v = nullptr;
            }
            // True even after a failed secret, so the remaining ones are still decrypted.
            return true;
        });
    if (!ok) return fail("an operator is not an object");
    return cached;
}

bool OperatorsCacheFile::write(const std::string& path, const boost::json::array& operators,
                               const DateTime& now) {
    const auto content = encode(operators, now, DataProtection::instance());
    if (!content) return false;
    // For this user alone, also where an earlier file was open to others.
    if (const auto why = ShopFunctions::replacePrivateFile(path, QByteArray::fromStdString(*content))) {
        logNotWritten(*why);
        return false;
    }
    return true;
}

std::optional<CachedOperators> OperatorsCacheFile::read(const std::string& path) {
    QFile file(QString::fromStdString(path));
    // Returns without a log line, unlike the failures in decode.
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    // The Base64 of a file within the decoded limit, with room for the gzip framing.
    const QByteArray content = file.read(static_cast<qint64>(kMaxJsonSize) * 2);
    // The view borrows the bytes of content, which must therefore outlive the call.
    return decode(std::string_view(content.constData(), static_cast<std::size_t>(content.size())),
                  DataProtection::instance());
}

}  // namespace km
