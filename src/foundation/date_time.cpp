/*
 * Converts between calendar fields, ISO-8601 text and a signed 64-bit count of microseconds since
 * 1970, in UTC or local time. Construction and parsing first build a wall-clock count as if it
 * were UTC, and local times then pass through wallToUtcUs to find the true instant. Reading goes
 * the other way: fields() adds the local offset and splits the count into days and time of day.
 * Flooring division carries both directions through instants before 1970.
 */
#include "date_time.h"

#include <chrono>
#include <ctime>

namespace km {

namespace {

constexpr std::int64_t kUsPerSecond = 1000000;
constexpr std::int64_t kUsPerDay = 86400 * kUsPerSecond;

// Days since 1970-01-01 of a proleptic Gregorian date (month and day may overflow).
std::int64_t daysFromCivil(std::int64_t y, std::int64_t m, std::int64_t d) {
    // Normalise the month first.
    y += (m - 1) >= 0 ? (m - 1) / 12 : -((12 - m) / 12);
    // Month 14 becomes month 2 of the next year, and month 0 becomes December of the year before.
    m = ((m - 1) % 12 + 12) % 12 + 1;
    // Years are counted from March, which puts the leap day at the very end; January and February
    // therefore belong to the previous year.
    y -= m <= 2;
    // Gregorian dates repeat every 400 years, or 146097 days. Subtracting 399 first makes the
    // division floor for negative years, so yoe stays within 0 to 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    // Day of the March-based year: March 1 gives 0, and February 29 gives 1685 / 5 + 28 = 365.
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the number of days from 0000-03-01 to 1970-01-01, so the latter comes out as day
    // 0.
    return era * 146097 + doe - 719468;
}

// The inverse of daysFromCivil: finds the 400-year era, then the year in it, then month and day,
// with years again starting in March.
void civilFromDays(std::int64_t z, int& year, int& month, int& day) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    // The leap days are taken out before dividing by 365. The last term matters on the final day
    // of an era: 146096 gives 145999 / 365 = 399, where 146000 would give 400.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t y = yoe + era * 400;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // mp counts months from March, so January and February go back to the next calendar year.
    year = static_cast<int>(y + (month <= 2));
}

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    // C++ division cuts toward zero. Stepping down for unlike signs with a remainder makes -1 /
    // 1000000 give -1, which keeps the remainder taken by callers non-negative.
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// Offset of local time from UTC, in seconds, at the given UTC instant.
long localOffsetAt(std::int64_t utcSeconds) {
    std::time_t t = static_cast<std::time_t>(utcSeconds);
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm.tm_gmtoff;
}

// Local wall-clock fields to an instant through mktime, which settles the times that a change of
// offset skips or repeats.
std::int64_t wallToUtcUsByMktime(std::int64_t secs, std::int64_t rem) {
    std::int64_t days = floorDiv(secs, 86400);
    std::int64_t sod = secs - days * 86400;
    int y, mo, d;
    civilFromDays(days, y, mo, d);
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = static_cast<int>(sod / 3600);
    tm.tm_min = static_cast<int>((sod / 60) % 60);
    tm.tm_sec = static_cast<int>(sod % 60);
    // -1 leaves it to mktime to determine whether daylight saving time applies.
    tm.tm_isdst = -1;
    std::time_t t = mktime(&tm);
    // mktime works in whole seconds, so the microseconds set aside by the caller are added back
    // here.
    return static_cast<std::int64_t>(t) * kUsPerSecond + rem;
}

std::int64_t wallToUtcUs(std::int64_t wallUs, bool isUtc) {
    if (isUtc) return wallUs;
    std::int64_t secs = floorDiv(wallUs, kUsPerSecond);
    // Because of the flooring, rem lies within 0 to 999999 before 1970 too.
    std::int64_t rem = wallUs - secs * kUsPerSecond;
    // Away from a change of offset a wall time names exactly one instant, found from the offsets
    // alone (mktime asks the system for the zone each time, some microseconds). Near a change,
    // where the offset a day before or after differs, mktime decides.
    const std::int64_t guess = secs - localOffsetAt(secs);
    // The first offset is read as if the wall time were UTC, which can be hours off, so it is read
    // again at the guess. With a fixed offset of +2 h, wall time 12:00 gives the guess 10:00 UTC,
    // and the second reading confirms it.
    const long offset = localOffsetAt(guess);
    const std::int64_t utc = secs - offset;
    if (localOffsetAt(utc) == offset && localOffsetAt(utc - 86400) == offset &&
        localOffsetAt(utc + 86400) == offset)
        return utc * kUsPerSecond + rem;
    return wallToUtcUsByMktime(secs, rem);
}

bool isLeapYear(std::int64_t y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int daysInMonth(std::int64_t year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must lie within 1 to 12, as it indexes the table unchecked.
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

// The instants a parsed text may name: about 273,000 years either side of 1970, so that the
// microseconds, a zone offset and the local-time conversion never overflow 64 bits.
constexpr std::int64_t kMaxAbsDays = 100'000'000;

// Writes `count` digits of v, with leading zeros; more when v needs them.
char* putDigits(char* p, int v, int count) {
    // v must not be negative. Digits are collected from the lowest up and then copied in reverse;
    // 7 with a count of 3 gives "007". The do loop makes 0 yield one digit.
    char digits[12];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v > 0);
    for (int i = n; i < count; ++i) *p++ = '0';
    while (n > 0) *p++ = digits[--n];
    return p;
}

bool digitsAt(std::string_view s, std::size_t pos, std::size_t count, int& out) {
    // On failure out keeps its former value, and text that is too short counts as failure.
    if (pos + count > s.size()) return false;
    int v = 0;
    for (std::size_t i = 0; i < count; ++i) {
        char c = s[pos + i];
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    out = v;
    return true;
}

}  // namespace

DateTime DateTime::fromMicrosecondsSinceEpoch(std::int64_t us, bool isUtc) {
    DateTime d;
    d._us = us;
    d._utc = isUtc;
    return d;
}

DateTime DateTime::nowUtc() {
    auto now = std::chrono::system_clock::now();
    auto us = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
    return fromMicrosecondsSinceEpoch(us, true);
}

DateTime DateTime::nowLocal() {
    return nowUtc().toLocal();
}

DateTime DateTime::roundedNowUtc() {
    DateTime n = nowUtc();
    // Flooring cuts to the earlier millisecond: 1234567 µs becomes 1234000 µs.
    return fromMicrosecondsSinceEpoch(floorDiv(n._us, 1000) * 1000, true);
}

std::int64_t DateTime::millisecondsSinceEpoch() const {
    return floorDiv(_us, 1000);
}

DateTime DateTime::local(int year, int month, int day, int hour, int minute, int second, int millisecond,
                         int microsecond) {
    // The fields are simply summed, so those out of range carry over: hour 25 lands at 01:00 on
    // the next day. Widening hour first keeps the product with 3600 in 64 bits.
    std::int64_t wall = daysFromCivil(year, month, day) * kUsPerDay +
                        (static_cast<std::int64_t>(hour) * 3600 + minute * 60 + second) * kUsPerSecond +
                        millisecond * 1000 + microsecond;
    return fromMicrosecondsSinceEpoch(wallToUtcUs(wall, false), false);
}

DateTime DateTime::utc(int year, int month, int day, int hour, int minute, int second, int millisecond,
                       int microsecond) {
    std::int64_t wall = daysFromCivil(year, month, day) * kUsPerDay +
                        (static_cast<std::int64_t>(hour) * 3600 + minute * 60 + second) * kUsPerSecond +
                        millisecond * 1000 + microsecond;
    return fromMicrosecondsSinceEpoch(wall, true);
}

DateTime::Fields DateTime::fields() const {
    std::int64_t us = _us;
    // The offset is the one in force at this instant, not today's. After the shift, the count can
    // be split as if it were UTC.
    if (!_utc) us += static_cast<std::int64_t>(localOffsetAt(floorDiv(_us, kUsPerSecond))) * kUsPerSecond;
    std::int64_t days = floorDiv(us, kUsPerDay);
    std::int64_t rest = us - days * kUsPerDay;
    Fields f{};
    civilFromDays(days, f.year, f.month, f.day);
    std::int64_t secs = rest / kUsPerSecond;
    std::int64_t sub = rest % kUsPerSecond;
    f.hour = static_cast<int>(secs / 3600);
    f.minute = static_cast<int>((secs / 60) % 60);
    f.second = static_cast<int>(secs % 60);
    f.millisecond = static_cast<int>(sub / 1000);
    f.microsecond = static_cast<int>(sub % 1000);
    // 1970-01-01 was a Thursday.
    f.weekday = static_cast<int>(((days % 7) + 7 + 3) % 7) + 1;
    return f;
}

std::string DateTime::toIso8601() const {
    // The longest text takes 30 characters: a sign and six year digits, which suffice since 64-bit
    // microseconds reach about 292,000 years, then 22 for the rest of date and time with
    // microseconds, and "Z".
    char text[kIso8601Size];
    return std::string(text, writeIso8601(text));
}

std::size_t DateTime::writeIso8601(char* out) const {
    const Fields f = fields();
    char* p = out;
    // Years outside 0 to 9999 take a sign and six digits.
    if (f.year >= 0 && f.year <= 9999) {
        p = putDigits(p, f.year, 4);
    } else {
        *p++ = f.year < 0 ? '-' : '+';
        p = putDigits(p, f.year < 0 ? -f.year : f.year, 6);
    }
    *p++ = '-';
    p = putDigits(p, f.month, 2);
    *p++ = '-';
    p = putDigits(p, f.day, 2);
    *p++ = 'T';
    p = putDigits(p, f.hour, 2);
    *p++ = ':';
    p = putDigits(p, f.minute, 2);
    *p++ = ':';
    p = putDigits(p, f.second, 2);
    *p++ = '.';
    p = putDigits(p, f.millisecond, 3);
    if (f.microsecond != 0) p = putDigits(p, f.microsecond, 3);
    // A local time gets no mark, and parse() reads such text back as local.
    if (_utc) *p++ = 'Z';
    return static_cast<std::size_t>(p - out);
}

std::optional<DateTime> DateTime::parse(std::string_view s) {
    // p is the reading position, and each accepted part moves it on. In "20240115" the year loop
    // first takes six digits, finds no dash after them and falls back to "2024".
    std::size_t p = 0;
    int sign = 1;
    if (p < s.size() && (s[p] == '+' || s[p] == '-')) {
        sign = s[p] == '-' ? -1 : 1;
        ++p;
    }
    // Year: 4 to 6 digits.
    std::size_t yStart = p;
    while (p < s.size() && p - yStart < 6 && s[p] >= '0' && s[p] <= '9') ++p;
    // In the basic form (no dashes) the year is exactly four digits.
    if (p - yStart > 4 && (p >= s.size() || s[p] != '-')) p = yStart + 4;
    if (p - yStart < 4) return std::nullopt;
    int year = 0;
    digitsAt(s, yStart, p - yStart, year);
    year *= sign;
    int month, day;
    // Each dash is optional on its own, so a text with only one of the two is also accepted.
    if (p < s.size() && s[p] == '-') ++p;
    if (!digitsAt(s, p, 2, month)) return std::nullopt;
    p += 2;
    if (p < s.size() && s[p] == '-') ++p;
    if (!digitsAt(s, p, 2, day)) return std::nullopt;
    p += 2;
    // The month is tested first because daysInMonth() needs a valid one; the || chain stops before
    // the call otherwise.
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) return std::nullopt;

    int hour = 0, minute = 0, second = 0;
    std::int64_t fracUs = 0;
    bool isUtc = false;
    long offsetMinutes = 0;
    if (p < s.size()) {
        if (s[p] != 'T' && s[p] != ' ') return std::nullopt;
        ++p;
        if (!digitsAt(s, p, 2, hour)) return std::nullopt;
        p += 2;
        // Minutes and seconds are optional. A colon or digit means another part follows; anything
        // else is left for the zone check.
        auto more = [&](void) { return p < s.size() && (s[p] == ':' || (s[p] >= '0' && s[p] <= '9')); };
        if (more()) {
            if (s[p] == ':') ++p;
            if (!digitsAt(s, p, 2, minute)) return std::nullopt;
            p += 2;
            if (more()) {
                if (s[p] == ':') ++p;
                if (!digitsAt(s, p, 2, second)) return std::nullopt;
                p += 2;
                if (p < s.size() && (s[p] == '.' || s[p] == ',')) {
                    ++p;
                    std::size_t fStart = p;
                    std::int64_t scale = 100000;
                    while (p < s.size() && s[p] >= '0' && s[p] <= '9') {
                        // ".5" adds 5 * 100000 = 500000 µs. After six digits scale has reached 0,
                        // so further digits are consumed but cut off, not rounded.
                        if (scale > 0) fracUs += (s[p] - '0') * scale;
                        scale /= 10;
                        ++p;
                    }
                    if (p == fStart) return std::nullopt;
                }
            }
        }
        // 24:00:00 is the end of the day, the next day's midnight; any other time past 23:59:59 names
        // no instant.
        if (minute > 59 || second > 59) return std::nullopt;
        // Hour 24 needs no special treatment later: its 86400 seconds carry into the next day in
        // the sum below.
        if (hour > 24 || (hour == 24 && (minute != 0 || second != 0 || fracUs != 0))) return std::nullopt;
        if (p < s.size()) {
            // One space may precede the zone mark, but a space with nothing after it is refused by
            // the last branch.
            if (s[p] == ' ') ++p;
            if (p < s.size() && (s[p] == 'Z' || s[p] == 'z')) {
                isUtc = true;
                ++p;
            } else if (p < s.size() && (s[p] == '+' || s[p] == '-')) {
                int osign = s[p] == '-' ? -1 : 1;
                ++p;
                int oh = 0, om = 0;
                if (!digitsAt(s, p, 2, oh)) return std::nullopt;
                p += 2;
                if (p < s.size() && s[p] == ':') ++p;
                if (p < s.size()) {
                    if (!digitsAt(s, p, 2, om)) return std::nullopt;
                    p += 2;
                }
                if (oh > 23 || om > 59) return std::nullopt;
                // The offset itself is not kept: the result is marked UTC and only the instant
                // survives.
                isUtc = true;
                offsetMinutes = osign * (oh * 60 + om);
            } else {
                return std::nullopt;
            }
        }
        if (p != s.size()) return std::nullopt;
    }
    const std::int64_t days = daysFromCivil(year, month, day);
    // Checked before multiplying: 100,000,000 days are 8.64e18 µs, below the 64-bit limit of about
    // 9.22e18.
    if (days > kMaxAbsDays || days < -kMaxAbsDays) return std::nullopt;
    std::int64_t wall = days * kUsPerDay +
                        (static_cast<std::int64_t>(hour) * 3600 + minute * 60 + second) * kUsPerSecond +
                        fracUs;
    // Local clocks ahead of UTC have a positive offset, so it is subtracted: 12:00+02:00 becomes
    // 10:00 UTC.
    if (isUtc) return fromMicrosecondsSinceEpoch(wall - offsetMinutes * 60 * kUsPerSecond, true);
    return fromMicrosecondsSinceEpoch(wallToUtcUs(wall, false), false);
}

}  // namespace km
