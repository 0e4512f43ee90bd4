#pragma once

#include <cstddef>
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

// Fingerprints remembered per peer ("host:port") by the pinned-on-first-use policies. The caller
// gives the store and decides where it lives.
//
// A peer is kept under one key whatever text names it (pinKey): a numeric host in its one form,
// a name in lower case. A store takes a bounded number of pins in each of two parts: the peers at
// the host of a printer of the shop's configuration, and the others (a relay request can name any
// peer). Past its part's bound a new pin is refused (logged, with the entries of that part to
// choose from), never an old one dropped; the other part still takes pins.
class FingerprintStore {
  public:
    // What the store holds for a peer.
    struct Pin {
        enum class State {
            none,    // nothing pinned yet: the peer may be pinned
            pinned,  // `fingerprint` is the one the peer must show
            closed,  // the store cannot tell or cannot pin (`why`, for the log): nothing may be
                     // trusted by a pin
        };
        State state = State::none;
        std::string fingerprint;
        std::string why;
        std::string key;  // the peer's key (pinKey), when it has one
    };

    virtual ~FingerprintStore() = default;
    virtual Pin pinOf(const std::string& peer) const = 0;
    // Pins the fingerprint for the peer, replacing an earlier one; false, logged, when the store
    // refuses: it is full, cannot be read, or the peer's text is refused.
    virtual bool pin(const std::string& peer, const std::string& fingerprint) = 0;
    // Where the pins are kept, for the messages that tell what to remove ("il file ...").
    virtual std::string place() const = 0;

    // The fingerprint a peer must show; an empty one, which no certificate has, when the store is
    // closed for the peer (so that a caller that pins only what it does not find never pins it).
    std::optional<std::string> find(const std::string& peer) const;
    void remember(const std::string& peer, const std::string& fingerprint) { pin(peer, fingerprint); }
};

class MemoryFingerprintStore : public FingerprintStore {
  public:
    // Far more than the printers of a shop; a file of this many pins in each part stays far below
    // its read limit.
    static constexpr std::size_t kMaxPins = 1024;

    Pin pinOf(const std::string& peer) const override;
    bool pin(const std::string& peer, const std::string& fingerprint) override;
    std::string place() const override { return "la memoria del programma"; }
    std::size_t size() const { return _fingerprints.size(); }

    // The bound of the peers that no printer of the configuration is at.
    std::size_t maxPins = kMaxPins;
    // The bound of the peers at the host of a printer of the configuration
    // (Configuration::printers, whose addresses read as the transports read them).
    std::size_t maxShopPins = kMaxPins;

  protected:
    // The refusal of a new pin when the store is full, or none.
    std::optional<std::string> _refusesNewPin(const std::string& key) const;

    // Filled on first use by a store that reads them.
    mutable std::map<std::string, std::string> _fingerprints;
};

// Fingerprints kept in a file, so that a pin holds across restarts: a JSON object from peer to
// fingerprint, read on first use and replaced whole at each new pin, readable by this user alone.
// A file that cannot be read (damaged, too large, not a plain file of ours) is never taken as
// empty: the store is closed and every exchange that needs a pin is refused, naming the file.
// A pin that cannot be written is logged and held for the run. The keys of a file written before
// the keys had one form read in that form; where two texts of one peer were pinned, the one
// written in that form stands (else the first), and the other is logged.
class FileFingerprintStore : public MemoryFingerprintStore {
  public:
    // The path is asked for on first use.
    explicit FileFingerprintStore(std::function<std::string()> path);

    Pin pinOf(const std::string& peer) const override;
    bool pin(const std::string& peer, const std::string& fingerprint) override;
    std::string place() const override;

    // The store of the process: "cv_pinned_certificates.json" in folder "cv" of the work directory.
    static std::shared_ptr<FingerprintStore> shared();
    // Puts another store in place of the process's (none: a new one on the work directory).
    static void setSharedForTests(std::shared_ptr<FingerprintStore> store);

  private:
    void _load() const;

    std::function<std::string()> _pathOf;
    mutable std::optional<std::string> _path;
    // Why the file cannot be read, once it has been tried.
    mutable std::optional<std::string> _unreadable;
};

// The one key of a peer "host:port": an IP address in its one numeric form ("192.168.1.50",
// "[fe80::1]", an IPv4 address mapped into IPv6 as IPv4) or a host name in lower case, then ":"
// and the port. None for a peer without a port 1 to 65535, a name longer than a host name can
// be, and an IPv4 address in a short, octal, hexadecimal or zero-padded form ("127.1",
// "0177.0.0.1", "192.168.001.050"), which readers take for different hosts; with
// `lenientNumbers` such a form gives the address a connection reaches.
std::optional<std::string> pinKey(std::string_view peer, bool lenientNumbers = false);

// Decides whether a TLS peer is trusted, once per connection, after the handshake has checked the
// chain against the system's authorities.
class CertificatePolicy {
  public:
    virtual ~CertificatePolicy() = default;
    // `chain` starts with the peer's own certificate; `errors` are what the check against the
    // system's authorities and the peer's name found (empty when it passed).
    virtual bool accepts(const std::string& peer, const QList<QSslCertificate>& chain,
                         const QList<QSslError>& errors) = 0;

    // How a pinning policy weighs a certificate that the system's authorities vouch for.
    enum class Authorities {
        ignored,    // only the pin counts
        beforePin,  // a vouched certificate needs no pin; once a pin is made, only the pin counts
        overPin,    // a vouched certificate is trusted even where it is not the pinned one (a renewal)
    };

    // Trusts what the system's authorities vouch for, under the name that was asked for.
    static std::shared_ptr<CertificatePolicy> systemAuthorities();
    // Trusts only a peer certificate with this fingerprint (see normalizedFingerprint), whoever
    // signed it.
    static std::shared_ptr<CertificatePolicy> pinned(std::string_view fingerprint);
    // Trusts the certificate a peer first shows and remembers its fingerprint in the store; from
    // then on only that certificate: a changed one is refused, and logged as a warning with the
    // peer and both fingerprints. A peer the store cannot pin is refused.
    static std::shared_ptr<CertificatePolicy> pinnedOnFirstUse(
        std::shared_ptr<FingerprintStore> store, Authorities authorities = Authorities::ignored);
};

// SHA-256 of the certificate's DER form, lower-case hexadecimal without separators.
std::string certificateFingerprint(const QSslCertificate& certificate);
// A fingerprint as people write it ("AB:CD:..." or with blanks) in the form above.
std::string normalizedFingerprint(std::string_view text);

}  // namespace km
