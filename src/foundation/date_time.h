#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace km {

// A point in time with microseconds and a mark that says whether it is shown in UTC or in
// local time. Equality compares the instant and the mark.
class DateTime {
  public:
    DateTime() = default;
    static DateTime fromMicrosecondsSinceEpoch(std::int64_t us, bool isUtc);
    static DateTime nowLocal();
    static DateTime nowUtc();
    // Current UTC time cut to whole milliseconds.
    static DateTime roundedNowUtc();
    // Local time from its calendar fields (normalised like mktime).
    static DateTime local(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                          int millisecond = 0, int microsecond = 0);
    static DateTime utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                        int millisecond = 0, int microsecond = 0);

    // ISO-8601: "YYYY-MM-DD", optionally "T" or " " with "HH", ":MM", ":SS", "." or "," and
    // fraction digits (the first six count), then "Z" or an offset "+HH:MM" (both make a UTC
    // time); without a zone mark the time is local. Basic forms without separators are accepted.
    static std::optional<DateTime> parse(std::string_view text);

    // "YYYY-MM-DDTHH:MM:SS.mmm", three more digits when microseconds are present, "Z" for UTC.
    std::string toIso8601() const;
    // The same text into `out`, which has room for kIso8601Size characters; returns its length.
    static constexpr std::size_t kIso8601Size = 40;
    std::size_t writeIso8601(char* out) const;

    std::int64_t microsecondsSinceEpoch() const { return _us; }
    std::int64_t millisecondsSinceEpoch() const;
    bool isUtc() const { return _utc; }
    DateTime toUtc() const { return fromMicrosecondsSinceEpoch(_us, true); }
    DateTime toLocal() const { return fromMicrosecondsSinceEpoch(_us, false); }
    DateTime addMicroseconds(std::int64_t us) const { return fromMicrosecondsSinceEpoch(_us + us, _utc); }

    struct Fields {
        int year, month, day, hour, minute, second, millisecond, microsecond;
        int weekday;  // 1 = Monday .. 7 = Sunday
    };
    // Calendar fields in the time's own zone (UTC or local).
    Fields fields() const;

    friend bool operator==(const DateTime& a, const DateTime& b) = default;
    friend std::strong_ordering operator<=>(const DateTime& a, const DateTime& b) { return a._us <=> b._us; }

  private:
    std::int64_t _us = 0;
    bool _utc = false;
};

}  // namespace km
