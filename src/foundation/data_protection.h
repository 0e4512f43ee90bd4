#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace km {

// Per-user protection of secrets at rest: bytes are encrypted with a key that only the current user
// account can read, so that tokens, PINs and passwords never reach a file in the clear. A Windows
// build serves this interface with the system's data protection; elsewhere SodiumDataProtection
// stands in for it.
class DataProtection {
  public:
    virtual ~DataProtection() = default;

    // The protected form of the bytes; none when protection is not available (then nothing may be
    // stored in its place).
    virtual std::optional<std::string> protect(std::string_view plain) = 0;
    // The bytes back; none when the data is not a protected form made with this user's key.
    virtual std::optional<std::string> unprotect(std::string_view sealed) = 0;

    // The protected form as Base64 text (standard alphabet, "=" padding, no line breaks).
    std::optional<std::string> protectToBase64(std::string_view plain);
    // The text back from its Base64 protected form. A value that cannot be decrypted reads as none
    // and is logged as a warning that names only `what`, never the content.
    std::optional<std::string> unprotectFromBase64(std::string_view text, std::string_view what);

    // The process-wide protection: on first use, a SodiumDataProtection over defaultKeyFilePath().
    static DataProtection& instance();
    // Replaces the process-wide protection (tests point it at a temporary folder).
    static void setInstance(std::unique_ptr<DataProtection> protection);
    // "protection.key" in the application's data folder.
    static std::string defaultKeyFilePath();

  protected:
    DataProtection() = default;
    DataProtection(const DataProtection&) = default;
    DataProtection& operator=(const DataProtection&) = default;
};

}  // namespace km
