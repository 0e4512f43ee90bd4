/*
 * Seals and opens short values with one symmetric key that lives in a file and, once loaded, in
 * memory. protect() and unprotect() both start at _loadKey(), which reads the file through
 * _readKeyFile() and turns its flags into a decision: use the key, create one, replace it or give
 * up. _createKeyFile() changes the key in memory only after the new file is in place. The bytes in
 * _key count only while _haveKey is true, and failures reach the caller as an empty optional.
 */
#include "sodium_data_protection.h"

#include <QDir>
#include <QFileInfo>
#include <QString>

#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include "logger.h"

namespace km {

// The header spells the size as a plain 32, and libsodium gets bare pointers with no length to
// check.
static_assert(crypto_secretbox_KEYBYTES == 32, "the key buffer holds one secret-box key");

namespace {

// Must have no group or other bits: with 0640, the 077 test in _readKeyFile() would find 040 and
// the next run would discard the key as exposed.
constexpr mode_t kKeyFileMode = 0600;

// Runs read or write until the whole buffer has passed, through interruptions and short counts.
template <class Byte, class Transfer>
bool transferAll(Transfer transfer, int fd, Byte* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = transfer(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        // Zero from read is the end of the file; going on would loop forever. With 20 of 32 bytes
        // read, the loop asks for the other 12.
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

// sodium_init() returns 1 when the library was already initialised, so only a negative result is a
// failure.
SodiumDataProtection::SodiumDataProtection(std::string keyFilePath)
    : _keyFilePath(std::move(keyFilePath)), _sodiumReady(sodium_init() >= 0) {}

SodiumDataProtection::~SodiumDataProtection() {
    // A plain memset on an object about to die may be optimised away; sodium_memzero is not.
    sodium_memzero(_key.data(), _key.size());
}

// Callers pass all three flags as false. If the result is false and no flag is set, the failure is
// of another kind, such as denied access, and says nothing against the key.
bool SodiumDataProtection::_readKeyFile(bool& missing, bool& unusable, bool& exposed) {
    const int fd = ::open(_keyFilePath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        missing = errno == ENOENT;
        unusable = errno == ELOOP;  // a link in place of the key file
        return false;
    }
    struct stat st {};
    // Asked of the open descriptor, so the checks concern the very file that is read, even if the
    // path is changed meanwhile.
    bool ok = ::fstat(fd, &st) == 0;
    // The size must be exactly 32 bytes. This test precedes the one on permissions, so a file of
    // the wrong size counts as unusable, not exposed.
    if (ok && (!S_ISREG(st.st_mode) || st.st_size != static_cast<off_t>(_key.size()))) {
        unusable = true;
        ok = false;
    }
    if (ok && (st.st_mode & 077) != 0) {
        // Another account may have read or replaced the key: it protects nothing any more.
        exposed = true;
        ok = false;
    }
    ok = ok && transferAll(::read, fd, _key.data(), _key.size());
    ::close(fd);
    if (!ok) sodium_memzero(_key.data(), _key.size());
    _haveKey = ok;
    return ok;
}

bool SodiumDataProtection::_createKeyFile(bool replace) {
    QDir().mkpath(QFileInfo(QString::fromStdString(_keyFilePath)).absolutePath());
    // Written whole under a temporary name, then put in place: a key file is never half written.
    std::vector<char> temporary(_keyFilePath.begin(), _keyFilePath.end());
    // mkstemp fills in the six X in place. The name extends the key file's path, so both lie in
    // one folder, as rename and link need to work within a file system.
    for (char c : std::string_view(".XXXXXX")) temporary.push_back(c);
    temporary.push_back('\0');
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        Logging::logger().e("Cannot create the protection key file " + _keyFilePath);
        return false;
    }
    std::array<unsigned char, 32> key{};
    crypto_secretbox_keygen(key.data());
    // Synced before it gets its final name, so that after a power cut the name does not stand for
    // unwritten data.
    bool ok = ::fchmod(fd, kKeyFileMode) == 0 && transferAll(::write, fd, key.data(), key.size()) &&
              ::fsync(fd) == 0;
    // close stands first so that it runs even when an earlier step failed.
    ok = ::close(fd) == 0 && ok;
    bool madeElsewhere = false;
    if (ok) {
        if (replace) {
            ok = ::rename(temporary.data(), _keyFilePath.c_str()) == 0;
        } else {
            // Unlike rename, link refuses an existing name, so a key that another process has just
            // made is not overwritten.
            ok = ::link(temporary.data(), _keyFilePath.c_str()) == 0;
            madeElsewhere = !ok && errno == EEXIST;  // another process made it meanwhile
        }
    }
    ::unlink(temporary.data());  // after a rename there is nothing left to remove
    if (ok) {
        _key = key;
        _haveKey = true;
    }
    sodium_memzero(key.data(), key.size());
    // The other process's key wins and this one is dropped; otherwise the two would seal values
    // with different keys.
    if (madeElsewhere) {
        bool missing = false, unusable = false, exposed = false;
        return _readKeyFile(missing, unusable, exposed);
    }
    if (!ok) Logging::logger().e("Cannot write the protection key file " + _keyFilePath);
    return ok;
}

bool SodiumDataProtection::_loadKey(bool create) {
    if (_haveKey) return true;
    if (!_sodiumReady) return false;
    bool missing = false, unusable = false, exposed = false;
    if (_readKeyFile(missing, unusable, exposed)) return true;
    if (exposed) {
        // Replaced at once, whether this call protects or reads: what the old key sealed then
        // reads as absent, and is stored again sealed with the new one.
        Logging::logger().w("La chiave di protezione " + _keyFilePath +
                            " era accessibile ad altri utenti: è considerata esposta e ne viene creata una "
                            "nuova; i valori protetti con la vecchia chiave sono letti come assenti");
        return _createKeyFile(true);
    }
    // A read creates nothing here: a new key could not open what an earlier one sealed.
    if (!create) return false;
    if (missing) return _createKeyFile(false);
    if (unusable) {
        Logging::logger().w("The protection key file holds no usable key; a new key replaces it");
        return _createKeyFile(true);
    }
    // The file may still hold a good key, so it is left alone.
    Logging::logger().e("Cannot read the protection key file " + _keyFilePath);
    return false;
}

std::optional<std::string> SodiumDataProtection::protect(std::string_view plain) {
    if (!_loadKey(true)) return std::nullopt;
    // Nonce (24 bytes), tag (16), then the text's own length: 10 bytes of text give 50.
    std::string sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), '\0');
    auto* out = reinterpret_cast<unsigned char*>(sealed.data());
    // Fresh for each call, since a nonce must not repeat under one key; unprotect() takes it back
    // from the front.
    randombytes_buf(out, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(out + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), out,
                          _key.data());
    return sealed;
}

std::optional<std::string> SodiumDataProtection::unprotect(std::string_view sealed) {
    // The length test keeps the subtraction below from wrapping around: 39 bytes are refused, 40
    // give an empty text.
    if (sealed.size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES || !_loadKey(false))
        return std::nullopt;
    const auto* in = reinterpret_cast<const unsigned char*>(sealed.data());
    std::string plain(sealed.size() - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
    // Fails when the bytes were altered or sealed with another key, as after a key replacement.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                   in + crypto_secretbox_NONCEBYTES,
                                   sealed.size() - crypto_secretbox_NONCEBYTES, in, _key.data()) != 0) {
        sodium_memzero(plain.data(), plain.size());
        return std::nullopt;
    }
    return plain;
}

}  // namespace km
