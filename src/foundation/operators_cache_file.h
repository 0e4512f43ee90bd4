#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <boost/json/array.hpp>

#include "date_time.h"

namespace km {

class DataProtection;

// What the operators cache file holds: the time of writing and the operators' JSON objects.
struct CachedOperators {
    std::string lastUpdate;  // local ISO-8601 text without a zone mark
    boost::json::array operators;
};

// The operators cache file "cv/cv_operators.cfg": the Base64 text (standard alphabet, padded, no
// line breaks) of the gzip of the UTF-8 JSON text {"lastUpdate": ..., "value": [operators]}. In each
// operator the values of "pin" and "password" are kept only in protected form, as Base64 text; a
// null value stays null. The file is replaced whole or not at all.
class OperatorsCacheFile {
  public:
    // A decoded file larger than this is refused.
    static constexpr std::size_t kMaxJsonSize = 64u << 20;

    // The file's content; none (logged by key path) when an operator is not an object, a "pin" or
    // "password" is neither text nor null, or the values cannot be protected: nothing may then be
    // written in their place.
    static std::optional<std::string> encode(const boost::json::array& operators, const DateTime& now,
                                             DataProtection& protection);
    // The content back, with "pin" and "password" decrypted. A value that cannot be decrypted reads
    // as null; content that is not such a file reads as none. Both are logged without values.
    static std::optional<CachedOperators> decode(std::string_view content, DataProtection& protection);

    // Writes the file through the process-wide protection with the time of writing; false when
    // nothing was written (the earlier file, if any, is left as it was).
    static bool write(const std::string& path, const boost::json::array& operators, const DateTime& now);
    // Reads the file; none when it is missing or unreadable.
    static std::optional<CachedOperators> read(const std::string& path);

  private:
    // The JSON text of the file's object for operators whose secrets are already protected.
    static std::string _makeExpire(const boost::json::array& operators, const DateTime& now);
};

}  // namespace km
