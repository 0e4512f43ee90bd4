#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "data_protection.h"

namespace km {

// Data protection with libsodium's secret box (XSalsa20-Poly1305): a random key of this user,
// kept in a key file of mode 0600, made on the first protection. The protected form is the
// random nonce followed by the box. A key file that does not hold a key is replaced by a new one;
// values protected with the lost key then read as none. So is a key file that other accounts may
// read or write, at its first use: that key is taken as exposed.
class SodiumDataProtection : public DataProtection {
  public:
    explicit SodiumDataProtection(std::string keyFilePath);
    ~SodiumDataProtection() override;  // wipes the key from memory
    SodiumDataProtection(const SodiumDataProtection&) = delete;
    SodiumDataProtection& operator=(const SodiumDataProtection&) = delete;

    std::optional<std::string> protect(std::string_view plain) override;
    std::optional<std::string> unprotect(std::string_view sealed) override;

    const std::string& keyFilePath() const { return _keyFilePath; }

  private:
    // Loads the key once; when `create`, makes the key file if it is missing or holds no key.
    bool _loadKey(bool create);
    bool _readKeyFile(bool& missing, bool& unusable, bool& exposed);
    bool _createKeyFile(bool replace);

    std::string _keyFilePath;
    std::array<unsigned char, 32> _key{};
    bool _haveKey = false;
    bool _sodiumReady = false;
};

}  // namespace km
