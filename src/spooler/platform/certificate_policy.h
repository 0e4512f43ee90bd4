#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <QtContainerFwd>

class QSslCertificate;
class QSslError;

namespace km {

// Fingerprints remembered per peer ("host:port") by the pinned-on-first-use policy. The caller
// gives the store and decides where it lives.
class FingerprintStore {
  public:
    virtual ~FingerprintStore() = default;
    virtual std::optional<std::string> find(const std::string& peer) const = 0;
    virtual void remember(const std::string& peer, const std::string& fingerprint) = 0;
};

class MemoryFingerprintStore : public FingerprintStore {
  public:
    std::optional<std::string> find(const std::string& peer) const override;
    void remember(const std::string& peer, const std::string& fingerprint) override;

  private:
    std::map<std::string, std::string> _fingerprints;
};

// Fingerprints kept in a file, so that a pin holds across restarts: a JSON object from peer to
// fingerprint, read on first use and replaced whole at each new pin, readable by this user alone.
// A file that cannot be read counts as empty and is logged; a pin that cannot be written is logged
// and held for the run.
class FileFingerprintStore : public FingerprintStore {
  public:
    // The path is asked for on first use.
    explicit FileFingerprintStore(std::function<std::string()> path);

    std::optional<std::string> find(const std::string& peer) const override;
    void remember(const std::string& peer, const std::string& fingerprint) override;

    // The store of the process: "cv_pinned_certificates.json" in folder "cv" of the work directory.
    static std::shared_ptr<FingerprintStore> shared();
    // Puts another store in place of the process's (none: a new one on the work directory).
    static void setSharedForTests(std::shared_ptr<FingerprintStore> store);

  private:
    void _load() const;

    std::function<std::string()> _pathOf;
    mutable std::optional<std::string> _path;
    mutable std::map<std::string, std::string> _fingerprints;
};

// Decides whether a TLS peer is trusted, once per connection, after the handshake has checked the
// chain against the system's authorities.
class CertificatePolicy {
  public:
    virtual ~CertificatePolicy() = default;
    // `chain` starts with the peer's own certificate; `errors` are what the check against the
    // system's authorities and the peer's name found (empty when it passed).
    virtual bool accepts(const std::string& peer, const QList<QSslCertificate>& chain,
                         const QList<QSslError>& errors) = 0;

    // Trusts what the system's authorities vouch for, under the name that was asked for.
    static std::shared_ptr<CertificatePolicy> systemAuthorities();
    // Trusts only a peer certificate with this fingerprint (see normalizedFingerprint), whoever
    // signed it.
    static std::shared_ptr<CertificatePolicy> pinned(std::string_view fingerprint);
    // Trusts the certificate a peer first shows and remembers its fingerprint in the store; from
    // then on only that certificate: a changed one is refused.
    static std::shared_ptr<CertificatePolicy> pinnedOnFirstUse(std::shared_ptr<FingerprintStore> store);
};

// SHA-256 of the certificate's DER form, lower-case hexadecimal without separators.
std::string certificateFingerprint(const QSslCertificate& certificate);
// A fingerprint as people write it ("AB:CD:..." or with blanks) in the form above.
std::string normalizedFingerprint(std::string_view text);

}  // namespace km
