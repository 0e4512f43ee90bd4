#include "certificate_policy.h"

#include <cctype>

#include <QCryptographicHash>
#include <QList>
#include <QSslCertificate>
#include <QSslError>

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include "foundation/json.h"
#include "foundation/logger.h"
#include "foundation/work_directory.h"
#include "work_files.h"

namespace km {

namespace {

// Far more than the pins of every printer of a shop.
constexpr qint64 kMaxFileBytes = 1 << 20;

std::shared_ptr<FingerprintStore>& sharedStore() {
    static std::shared_ptr<FingerprintStore> store;
    return store;
}

}  // namespace

std::optional<std::string> MemoryFingerprintStore::find(const std::string& peer) const {
    auto it = _fingerprints.find(peer);
    if (it == _fingerprints.end()) return std::nullopt;
    return it->second;
}

void MemoryFingerprintStore::remember(const std::string& peer, const std::string& fingerprint) {
    _fingerprints[peer] = fingerprint;
}

FileFingerprintStore::FileFingerprintStore(std::function<std::string()> path) : _pathOf(std::move(path)) {}

void FileFingerprintStore::_load() const {
    if (_path) return;
    _path = _pathOf();
    const std::optional<QByteArray> content = WorkFiles::read(*_path, kMaxFileBytes);
    if (!content) return;  // no pin yet
    try {
        const boost::json::value pins = json::parse(std::string_view(content->constData(), content->size()));
        if (!pins.is_object()) throw std::runtime_error("non è un oggetto JSON");
        for (const auto& [peer, fingerprint] : pins.get_object())
            if (fingerprint.is_string())
                _fingerprints[std::string(peer)] = std::string(fingerprint.get_string());
    } catch (const std::exception& e) {
        Logging::logger().w("I certificati fissati in " + *_path + " non sono leggibili: " + e.what());
    }
}

std::optional<std::string> FileFingerprintStore::find(const std::string& peer) const {
    _load();
    const auto it = _fingerprints.find(peer);
    if (it == _fingerprints.end()) return std::nullopt;
    return it->second;
}

void FileFingerprintStore::remember(const std::string& peer, const std::string& fingerprint) {
    _load();
    _fingerprints[peer] = fingerprint;
    boost::json::object pins;
    for (const auto& [p, f] : _fingerprints) pins[p] = f;
    const std::string text = json::serialize(pins);
    if (const auto why = ShopFunctions::replacePrivateFile(*_path, QByteArray::fromStdString(text)))
        Logging::logger().e("Il certificato di " + peer + " non è stato salvato in " + *_path + ": " + *why);
}

std::shared_ptr<FingerprintStore> FileFingerprintStore::shared() {
    auto& store = sharedStore();
    if (!store)
        store = std::make_shared<FileFingerprintStore>(
            [] { return WorkFiles::path("cv_pinned_certificates.json"); });
    return store;
}

void FileFingerprintStore::setSharedForTests(std::shared_ptr<FingerprintStore> store) {
    sharedStore() = std::move(store);
}

std::string certificateFingerprint(const QSslCertificate& certificate) {
    return certificate.digest(QCryptographicHash::Sha256).toHex().toStdString();
}

std::string normalizedFingerprint(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == ':' || std::isspace(static_cast<unsigned char>(c))) continue;
        out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

namespace {

std::optional<std::string> leafFingerprint(const QList<QSslCertificate>& chain) {
    if (chain.isEmpty() || chain.first().isNull()) return std::nullopt;
    return certificateFingerprint(chain.first());
}

class SystemAuthorities : public CertificatePolicy {
  public:
    bool accepts(const std::string&, const QList<QSslCertificate>& chain,
                 const QList<QSslError>& errors) override {
        return !chain.isEmpty() && errors.isEmpty();
    }
};

class Pinned : public CertificatePolicy {
  public:
    explicit Pinned(std::string fingerprint) : _fingerprint(std::move(fingerprint)) {}
    bool accepts(const std::string&, const QList<QSslCertificate>& chain, const QList<QSslError>&) override {
        return !_fingerprint.empty() && leafFingerprint(chain) == _fingerprint;
    }

  private:
    std::string _fingerprint;
};

class PinnedOnFirstUse : public CertificatePolicy {
  public:
    explicit PinnedOnFirstUse(std::shared_ptr<FingerprintStore> store) : _store(std::move(store)) {}
    bool accepts(const std::string& peer, const QList<QSslCertificate>& chain,
                 const QList<QSslError>&) override {
        const auto shown = leafFingerprint(chain);
        if (!shown || !_store) return false;
        if (const auto known = _store->find(peer)) return *known == *shown;
        _store->remember(peer, *shown);
        return true;
    }

  private:
    std::shared_ptr<FingerprintStore> _store;
};

}  // namespace

std::shared_ptr<CertificatePolicy> CertificatePolicy::systemAuthorities() {
    return std::make_shared<SystemAuthorities>();
}

std::shared_ptr<CertificatePolicy> CertificatePolicy::pinned(std::string_view fingerprint) {
    return std::make_shared<Pinned>(normalizedFingerprint(fingerprint));
}

std::shared_ptr<CertificatePolicy> CertificatePolicy::pinnedOnFirstUse(
    std::shared_ptr<FingerprintStore> store) {
    return std::make_shared<PinnedOnFirstUse>(std::move(store));
}

}  // namespace km
