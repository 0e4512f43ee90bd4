/*
 * Decides whether a TLS connection to a printer may go on, from the certificate chain shown, the
 * errors found in it and, for one policy, a store of fingerprints pinned per peer. That policy
 * reduces the chain to its leaf's fingerprint, asks the store for the peer's pin, and pins the
 * fingerprint when none is held. The stores bring a peer to one canonical key before any lookup,
 * so different spellings of an address meet the same pin. The file store builds on the memory
 * store: it loads its file on first use, works on the inherited map and rewrites the file after
 * each new pin.
 */
#include "certificate_policy.h"

#include <cctype>
#include <charconv>
#include <set>

#include <QCryptographicHash>
#include <QHostAddress>
#include <QList>
#include <QSslCertificate>
#include <QSslError>

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include "foundation/error_text.h"
#include "foundation/json.h"
#include "foundation/logger.h"
#include "foundation/work_directory.h"
#include "model/config/configuration.h"
#include "spooler/transports/address_and_port.h"
#include "work_files.h"

namespace km {

namespace {

// Far above what kMaxPins pins in each part take (each at most a host name, a port and a
// fingerprint: some 340 bytes), so that a file written by an earlier version, which kept a pin
// for every text of a host, still reads.
constexpr qint64 kMaxFileBytes = 8 << 20;
// The longest host name there can be.
constexpr std::size_t kMaxHostName = 253;

// Returns a reference to the static pointer itself, so that shared() can fill it and
// setSharedForTests() can swap it. Whoever already copied the pointer keeps the older store alive.
std::shared_ptr<FingerprintStore>& sharedStore() {
    static std::shared_ptr<FingerprintStore> store;
    return store;
}

// The entries that a full part's refusal names, for whoever chooses what to remove.
constexpr std::size_t kEntriesNamed = 10;

// The host of a key ("fp.local" of "fp.local:443"); a key of an earlier file without a port is its
// own host.
std::string_view hostOfKey(std::string_view key) {
    // The last colon is the one before the port; an IPv6 key such as "[fe80::1]:443" has others
    // inside its host.
    const auto colon = key.rfind(':');
    return colon == std::string_view::npos ? key : key.substr(0, colon);
}

// The hosts, as keys write them, of the printers of the shop's configuration: each address read as
// the transports read it, so that the host is the one their links name.
std::set<std::string, std::less<>> shopHosts() {
    std::set<std::string, std::less<>> hosts;
    for (const Printer& printer : Configuration::instance().printers) {
        const AddressAndPort read(0, printer.address);
        if (read.address.empty()) continue;
        // pinKey() insists on a port, so 1 is lent to it and hostOfKey() takes it off again:
        // "FP.local" becomes "fp.local:1", then "fp.local". An address that yields no key adds no
        // host, and a duplicate falls away in the set.
        if (const auto key = pinKey(read.address + ":1")) hosts.emplace(hostOfKey(*key));
    }
    return hosts;
}

std::string refusedPeer(const std::string& peer) {
    return "Certificato di " + peer +
           " non accettato: l'indirizzo va scritto come nome o come indirizzo IP in forma decimale "
           "(come 192.168.1.50), con la porta";
}

}  // namespace

// Brings "host:port" to the one spelling under which pins are kept, or gives nothing when the port
// is missing or out of range or the host is empty. "FP.Local:0443" becomes "fp.local:443".
// Changing the result for a form orphans pins already stored under the old one.
std::optional<std::string> pinKey(std::string_view peer, bool lenientNumbers) {
    const auto colon = peer.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    std::string_view host = peer.substr(0, colon);
    const std::string_view portText = peer.substr(colon + 1);
    int port = 0;
    const auto [end, error] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
    // from_chars stops at the first character that is no digit, so "443x" leaves end short of the
    // text and is refused; a number too large for int comes back as an error.
    if (portText.empty() || error != std::errc() || end != portText.data() + portText.size() || port < 1 ||
        port > 65535)
        return std::nullopt;
    // Brackets are dropped here and put back below for IPv6, so "[::1]:443" and "::1:443" both end
    // as "[::1]:443".
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    if (host.empty()) return std::nullopt;

    const QString text = QString::fromUtf8(host.data(), qsizetype(host.size()));
    QHostAddress address;
    if (address.setAddress(text)) {
        // The reader takes forms that name another host than they seem to ("010.0.0.1" is
        // 8.0.0.1): only the form people write counts, unless an old key is being read.
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !lenientNumbers &&
            address.toString() != text)
            return std::nullopt;
        bool mapped = false;
        const quint32 v4 = address.toIPv4Address(&mapped);
        if (mapped) address = QHostAddress(v4);
        const std::string numeric = address.toString().toStdString();
        const bool v6 = address.protocol() == QAbstractSocket::IPv6Protocol;
        return (v6 ? "[" + numeric + "]" : numeric) + ":" + std::to_string(port);
    }
    if (host.size() > kMaxHostName) return std::nullopt;
    std::string name(host);
    // Host names do not depend on case. The cast matters because tolower is undefined for a
    // negative char.
    for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
    return name + ":" + std::to_string(port);
}

// Folds the states into one optional: no value means no pin yet, while a closed peer gives a
// present but empty text, so a caller cannot take it for a peer free to be pinned.
std::optional<std::string> FingerprintStore::find(const std::string& peer) const {
    const Pin pin = pinOf(peer);
    switch (pin.state) {
        case Pin::State::none:
            return std::nullopt;
        case Pin::State::pinned:
            return pin.fingerprint;
        case Pin::State::closed:
            return std::string();
    }
    return std::string();
}

// A pin already held is looked up before the room left is checked, so a full store still answers
// for the peers it knows and closes only to new ones.
FingerprintStore::Pin MemoryFingerprintStore::pinOf(const std::string& peer) const {
    const auto key = pinKey(peer);
    if (!key) return Pin{Pin::State::closed, {}, refusedPeer(peer)};
    const auto it = _fingerprints.find(*key);
    if (it != _fingerprints.end()) return Pin{Pin::State::pinned, it->second, {}, *key};
    // A full store cannot pin the peer: nothing may trust it by a pin.
    if (auto refusal = _refusesNewPin(*key)) return Pin{Pin::State::closed, {}, std::move(*refusal), *key};
    return Pin{Pin::State::none, {}, {}, *key};
}

// Gives the reason why a key cannot be added, or nothing when it can. A key already held passes at
// once, as replacing its fingerprint takes no more room.
std::optional<std::string> MemoryFingerprintStore::_refusesNewPin(const std::string& key) const {
    if (_fingerprints.contains(key)) return std::nullopt;
    // The printers of the shop have a part of their own, which the peers that only a relay
    // request names cannot fill.
    const auto hosts = shopHosts();
    // The configuration is read anew at each call, so a held pin moves from one part to the other
    // when its host enters or leaves the shop's printers.
    const bool ofTheShop = hosts.contains(hostOfKey(key));
    const auto inPart = [&](const std::string& held) { return hosts.contains(hostOfKey(held)) == ofTheShop; };
    std::size_t held = 0;
    for (const auto& entry : _fingerprints) held += inPart(entry.first) ? 1 : 0;
    // The count is taken before the new pin goes in, so a part may reach its maximum but not pass
    // it.
    if (held < (ofTheShop ? maxShopPins : maxPins)) return std::nullopt;
    std::string text = "Certificato di " + key + " non fissato: " + place() + " ha già " +
                       std::to_string(held) + " certificati fissati di stampanti " +
                       (ofTheShop ? "della" : "che non sono nella") +
                       " configurazione del negozio, il massimo";
    // Only a maximum of zero leads here with nothing held, and then there is no entry to suggest
    // for removal.
    if (held == 0) return text;
    text += ". Per fissarne altri, togliere le voci che non servono più tra queste: ";
    std::size_t named = 0;
    for (const auto& entry : _fingerprints) {
        if (!inPart(entry.first)) continue;
        if (named == kEntriesNamed) break;
        text += (named++ == 0 ? "\"" : ", \"") + entry.first + "\"";
    }
    // With 25 pins in the part, ten are named and the text ends with "e altre 15"; with exactly
    // ten, nothing is added.
    if (held > named) text += " e altre " + std::to_string(held - named);
    return text;
}

// Overwrites a pin the peer already has, so a caller that must respect an existing one asks
// pinOf() first. False means that nothing was stored.
bool MemoryFingerprintStore::pin(const std::string& peer, const std::string& fingerprint) {
    const auto key = pinKey(peer);
    if (!key) {
        Logging::logger().w(refusedPeer(peer));
        return false;
    }
    if (const auto refusal = _refusesNewPin(*key)) {
        Logging::logger().w(*refusal);
        return false;
    }
    _fingerprints[*key] = fingerprint;
    return true;
}

// The path comes as a function and is asked for at the first load, not here, so a store can be
// built before its location can be told.
FileFingerprintStore::FileFingerprintStore(std::function<std::string()> path) : _pathOf(std::move(path)) {}

std::string FileFingerprintStore::place() const {
    return "il file " + (_path ? *_path : _pathOf());
}

// Runs its work once per store: a set _path marks the load as done, even when it failed. A file
// put right later is therefore read by a new store, not by this one. An absent file simply means
// an empty map.
void FileFingerprintStore::_load() const {
    if (_path) return;
    _path = _pathOf();
    const WorkFiles::PrivateRead file = WorkFiles::readPrivate(*_path, kMaxFileBytes);
    if (file.state == WorkFiles::PrivateRead::State::absent) return;  // no pin yet
    try {
        // Thrown so that a file that cannot be read ends in the same handler as one with broken
        // content, and both close the store.
        if (file.state == WorkFiles::PrivateRead::State::unreadable) throw std::runtime_error(file.why);
        const boost::json::value pins =
            json::parse(std::string_view(file.content.constData(), std::size_t(file.content.size())));
        if (!pins.is_object()) throw std::runtime_error("non è un oggetto JSON");
        // Entries gather in a local map that replaces _fingerprints only after the last one is
        // read; a bad entry halfway leaves no partial set of pins in use.
        std::map<std::string, std::string> read;
        for (const auto& [peer, fingerprint] : pins.get_object()) {
            if (!fingerprint.is_string())
                throw std::runtime_error("la voce " + std::string(peer) + " non è un'impronta");
            // A key of an earlier version stands under the one key of its peer; a key that has
            // none is kept as it is, so that nothing is lost.
            const std::string key = pinKey(peer, true).value_or(std::string(peer));
            const std::string value(fingerprint.get_string());
            // Two spellings in the file can meet in one key. The first stays in place, and a
            // second with the same fingerprint is no conflict.
            const auto [at, added] = read.emplace(key, value);
            if (added || at->second == value) continue;
            // In a conflict the entry spelled exactly as the key wins, whatever the order: of
            // "FP.local:443" and "fp.local:443" the latter counts. If neither is in that form, the
            // first one read stays.
            const bool inItsForm = key == std::string_view(peer);
            Logging::logger().w("In " + *_path + " il certificato di " + key +
                                " era fissato due volte, con impronte diverse: vale " +
                                (inItsForm ? value : at->second) + ", non " +
                                (inItsForm ? at->second : value));
            // Assigned after the warning, which still has to name the fingerprint that loses.
            if (inItsForm) at->second = value;
        }
        _fingerprints = std::move(read);
    } catch (const std::exception& e) {
        // From here on pinOf() answers closed for each peer and pin() refuses, so this store does
        // not overwrite the file and its content remains for repair.
        _unreadable = e.what();
        Logging::logger().e(
            "I certificati fissati in " + *_path + " non sono leggibili: " + e.what() +
            ". Le stampe verso stampanti con certificato fissato non vengono inviate finché il "
            "file non viene sistemato o tolto");
    }
}

FingerprintStore::Pin FileFingerprintStore::pinOf(const std::string& peer) const {
    _load();
    // Answering none instead would let a first-use policy pin whatever certificate is shown,
    // although the file may hold another one for that peer.
    if (_unreadable)
        return Pin{Pin::State::closed,
                   {},
                   "Certificato di " + peer + " non verificabile: il file dei certificati fissati " + *_path +
                       " non è leggibile (" + *_unreadable +
                       "); la stampa non viene inviata finché il file non viene sistemato o tolto"};
    return MemoryFingerprintStore::pinOf(peer);
}

// The map is changed first and the file after it. The whole map is written each time, so keys read
// in an older spelling are saved in their canonical one.
bool FileFingerprintStore::pin(const std::string& peer, const std::string& fingerprint) {
    _load();
    if (_unreadable) {
        Logging::logger().e(pinOf(peer).why);
        return false;
    }
    if (!MemoryFingerprintStore::pin(peer, fingerprint)) return false;
    std::optional<std::string> why;
    // Exceptions from building or writing the file are turned into text, so they end in the log
    // like a failure that is returned.
    try {
        boost::json::object pins;
        for (const auto& [p, f] : _fingerprints) pins[p] = f;
        why = ShopFunctions::replacePrivateFile(*_path, QByteArray::fromStdString(json::serialize(pins)));
    } catch (...) {
        why = describeError(std::current_exception());
    }
    if (why)
        Logging::logger().e("Il certificato di " + peer + " non è stato salvato in " + *_path + ": " + *why);
    // A failed save still counts as success, because the pin already holds in memory for as long
    // as this store lives; the next save that works writes it too.
    return true;
}

std::shared_ptr<FingerprintStore> FileFingerprintStore::shared() {
    auto& store = sharedStore();
    if (!store)
        store = std::make_shared<FileFingerprintStore>(
            [] { return WorkFiles::path("cv_pinned_certificates.json"); });
    return store;
}

// A null store makes the next shared() build a file store afresh, which loads its file again.
void FileFingerprintStore::setSharedForTests(std::shared_ptr<FingerprintStore> store) {
    sharedStore() = std::move(store);
}

// Gives 64 lowercase hexadecimal digits without separators, the form that normalizedFingerprint()
// brings typed text to; the two are compared as plain strings.
std::string certificateFingerprint(const QSslCertificate& certificate) {
    return certificate.digest(QCryptographicHash::Sha256).toHex().toStdString();
}

// Makes fingerprints copied from other tools comparable: "AB:CD 12" becomes "abcd12".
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

// The peer's own certificate comes first in the chain; the issuers after it play no part in a pin.
std::optional<std::string> leafFingerprint(const QList<QSslCertificate>& chain) {
    if (chain.isEmpty() || chain.first().isNull()) return std::nullopt;
    return certificateFingerprint(chain.first());
}

class SystemAuthorities : public CertificatePolicy {
  public:
    bool accepts(const std::string&, const QList<QSslCertificate>& chain,
                 const QList<QSslError>& errors) override {
        // An empty chain is refused even without errors, since no errors may just mean that
        // nothing was there to check.
        return !chain.isEmpty() && errors.isEmpty();
    }
};

// Ignores the errors on purpose of the comparison alone: a self-signed certificate passes if its
// fingerprint matches. With no fingerprint set, or no certificate shown, it refuses.
class Pinned : public CertificatePolicy {
  public:
    explicit Pinned(std::string fingerprint) : _fingerprint(std::move(fingerprint)) {}
    bool accepts(const std::string&, const QList<QSslCertificate>& chain, const QList<QSslError>&) override {
        return !_fingerprint.empty() && leafFingerprint(chain) == _fingerprint;
    }

  private:
    std::string _fingerprint;
};

// Trusts the first certificate a peer shows and afterwards holds the peer to it. The Authorities
// value sets what a certificate without errors may do: overPin lets it pass whatever the store
// says, beforePin only while the peer has no pin.
class PinnedOnFirstUse : public CertificatePolicy {
  public:
    PinnedOnFirstUse(std::shared_ptr<FingerprintStore> store, Authorities authorities)
        : _store(std::move(store)), _authorities(authorities) {}

    bool accepts(const std::string& peer, const QList<QSslCertificate>& chain,
                 const QList<QSslError>& errors) override {
        const auto shown = leafFingerprint(chain);
        if (!shown || !_store) return false;
        const bool vouched = errors.isEmpty();
        const bool vouchedOverPin = vouched && _authorities == Authorities::overPin;
        const FingerprintStore::Pin pin = _store->pinOf(peer);
        switch (pin.state) {
            case FingerprintStore::Pin::State::closed:
                if (vouchedOverPin) return true;
                Logging::logger().e(pin.why);
                return false;
            case FingerprintStore::Pin::State::pinned:
                // A certificate let through by overPin against a different pin leaves that pin as
                // it was.
                if (pin.fingerprint == *shown || vouchedOverPin) return true;
                // Someone who replaced the printer learns what to remove.
                Logging::logger().w("Certificato della stampante " + peer +
                                    " rifiutato: non è quello fissato al primo collegamento (fissato " +
                                    pin.fingerprint + ", presentato " + *shown +
                                    "). Se la stampante è stata sostituita, togliere la voce \"" + pin.key +
                                    "\" (" + _store->place() + ")");
                return false;
            case FingerprintStore::Pin::State::none:
                // Accepted without storing a pin, so a later renewal under an authority does not
                // run into an old fingerprint.
                if (vouched && _authorities == Authorities::beforePin) return true;
                // Otherwise the certificate must be pinned to be accepted; if the store refuses,
                // only overPin with no errors still lets it through.
                return _store->pin(peer, *shown) || vouchedOverPin;
        }
        return false;
    }

  private:
    std::shared_ptr<FingerprintStore> _store;
    Authorities _authorities;
};

}  // namespace

std::shared_ptr<CertificatePolicy> CertificatePolicy::systemAuthorities() {
    return std::make_shared<SystemAuthorities>();
}

// The text is normalized once here, as accepts() compares it with the digest character by
// character.
std::shared_ptr<CertificatePolicy> CertificatePolicy::pinned(std::string_view fingerprint) {
    return std::make_shared<Pinned>(normalizedFingerprint(fingerprint));
}

// A null store is allowed at this point, but the resulting policy then refuses each certificate.
std::shared_ptr<CertificatePolicy> CertificatePolicy::pinnedOnFirstUse(
    std::shared_ptr<FingerprintStore> store, Authorities authorities) {
    return std::make_shared<PinnedOnFirstUse>(std::move(store), authorities);
}

}  // namespace km
