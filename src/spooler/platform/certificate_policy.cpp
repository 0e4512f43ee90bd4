#include "certificate_policy.h"

#include <cctype>

#include <QCryptographicHash>
#include <QList>
#include <QSslCertificate>
#include <QSslError>

namespace km {

std::optional<std::string> MemoryFingerprintStore::find(const std::string& peer) const {
    auto it = _fingerprints.find(peer);
    if (it == _fingerprints.end()) return std::nullopt;
    return it->second;
}

void MemoryFingerprintStore::remember(const std::string& peer, const std::string& fingerprint) {
    _fingerprints[peer] = fingerprint;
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
