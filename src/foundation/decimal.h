#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <gmp.h>

namespace km {

// Exact arbitrary-precision decimal: value = unscaled * 10^-scale.
// A negative scale multiplies by a power of ten.
class Decimal {
  public:
    // Limits on text from outside, so that "1e999999999" cannot exhaust memory: a value reads only
    // when its canonical text has at most kMaxDigits digits (leading zeros apart) and at most
    // kMaxDigits + kMaxExponent fraction digits, so whatever reads also writes a text that reads back.
    static constexpr int kMaxDigits = 1000;
    static constexpr int kMaxExponent = 1000;

    Decimal() { mpz_init(_unscaled); }
    Decimal(long v) { mpz_init_set_si(_unscaled, v); }  // NOLINT(google-explicit-constructor)
    Decimal(int v) { mpz_init_set_si(_unscaled, v); }   // NOLINT(google-explicit-constructor)
    Decimal(const Decimal& o) : _scale(o._scale) { mpz_init_set(_unscaled, o._unscaled); }
    Decimal(Decimal&& o) noexcept : _scale(o._scale) {
        mpz_init(_unscaled);
        mpz_swap(_unscaled, o._unscaled);
    }
    Decimal& operator=(const Decimal& o) {
        mpz_set(_unscaled, o._unscaled);
        _scale = o._scale;
        return *this;
    }
    Decimal& operator=(Decimal&& o) noexcept {
        mpz_swap(_unscaled, o._unscaled);
        _scale = o._scale;
        return *this;
    }
    ~Decimal() { mpz_clear(_unscaled); }

    static Decimal fromInt64(std::int64_t v);
    static Decimal fromUint64(std::uint64_t v);

    // Accepted decimal text: [+-]digits[.digits][(e|E)[+-]digits], at least one digit around the
    // point, nothing else (no blanks, no ","). Returns none when the text is not accepted or is
    // outside the limits above.
    static std::optional<Decimal> parse(std::string_view text);

    int scale() const { return _scale; }

    // Same value with the fewest digits: trailing zeros of the unscaled value removed.
    Decimal reduced() const;
    // Canonical text: optional "-", integer digits, and "." with the fraction digits only when
    // the value is not whole; no exponent; zero is "0".
    std::string toString() const;
    // The canonical text into `out`, which has room for kShortTextSize characters, when it fits
    // there; returns its length, or 0 when it does not fit.
    static constexpr std::size_t kShortTextSize = 48;
    std::size_t writeShortText(char* out) const;

    bool isZero() const { return mpz_sgn(_unscaled) == 0; }
    bool isNegative() const { return mpz_sgn(_unscaled) < 0; }
    int signum() const { return mpz_sgn(_unscaled); }
    bool isWhole() const;

    Decimal operator-() const;
    Decimal abs() const;
    friend Decimal operator+(const Decimal& a, const Decimal& b);
    friend Decimal operator-(const Decimal& a, const Decimal& b);
    friend Decimal operator*(const Decimal& a, const Decimal& b);
    Decimal& operator+=(const Decimal& o) { return *this = *this + o; }
    Decimal& operator-=(const Decimal& o) { return *this = *this - o; }
    Decimal& operator*=(const Decimal& o) { return *this = *this * o; }

    // Quotient: exact when it has a finite decimal form, otherwise cut toward zero after
    // `scale` decimals. Division by zero throws std::domain_error.
    Decimal divide(const Decimal& divisor, int scale) const;
    // Rounded to `scale` decimals, halves away from zero.
    Decimal roundHalfAwayFromZero(int scale) const;
    // Cut toward zero to `scale` decimals.
    Decimal truncate(int scale) const;

    // Nearest double (for display and for APIs that need one).
    double toDouble() const;
    // Integer part, cut toward zero; none when it does not fit.
    std::optional<std::int64_t> toInt64() const;

    friend bool operator==(const Decimal& a, const Decimal& b) { return compare(a, b) == 0; }
    friend std::strong_ordering operator<=>(const Decimal& a, const Decimal& b) {
        int c = compare(a, b);
        return c < 0 ? std::strong_ordering::less
                     : (c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal);
    }
    static int compare(const Decimal& a, const Decimal& b);

  private:
    friend struct DecimalAccess;
    mpz_t _unscaled;
    int _scale = 0;
};

}  // namespace km
