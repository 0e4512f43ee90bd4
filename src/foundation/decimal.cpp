/*
 * Does exact decimal arithmetic on a GMP integer and a scale, where the value is unscaled *
 * 10^-scale. Addition, subtraction and comparison first bring both operands to the larger scale,
 * while multiplication adds the scales. Results are not reduced automatically, so the same value
 * can exist at several scales; reduced() and the text writers remove trailing zeros when the
 * canonical form is needed. Only a division without a finite decimal form, truncation and rounding
 * lose digits.
 */
#include "decimal.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <limits>
#include <stdexcept>

namespace km {

// The unscaled integer of a decimal, for the arithmetic below.
struct DecimalAccess {
    // The pointer leads into d itself, so writing through it changes d.
    static mpz_ptr z(Decimal& d) { return d._unscaled; }
    static mpz_srcptr z(const Decimal& d) { return d._unscaled; }
    static void setScale(Decimal& d, int scale) { d._scale = scale; }
};

namespace {

using A = DecimalAccess;

// A GMP integer that frees itself.
struct Z {
    mpz_t v;
    Z() { mpz_init(v); }
    ~Z() { mpz_clear(v); }
    // A plain copy would share the number's memory and free it twice.
    Z(const Z&) = delete;
    Z& operator=(const Z&) = delete;
};

void pow10(mpz_ptr r, unsigned long n) {
    mpz_ui_pow_ui(r, 10, n);
}

// r = a * 10^n
void mulPow10(mpz_ptr r, mpz_srcptr a, unsigned long n) {
    if (n == 0) {
        mpz_set(r, a);
        return;
    }
    Z p;
    pow10(p.v, n);
    mpz_mul(r, a, p.v);
}

// The unscaled value of d at a larger scale.
void atScale(mpz_ptr r, const Decimal& d, int scale) {
    // The target scale must not be below d's own, as a negative difference would turn into a huge
    // unsigned power. 1.5, held as 15 at scale 1, becomes 1500 at scale 3.
    mulPow10(r, A::z(d), static_cast<unsigned long>(scale - d.scale()));
}

unsigned long stripFactor(mpz_ptr v, unsigned long f) {
    unsigned long n = 0;
    // Zero is divisible by everything, so without the sign test the loop would not end. v keeps
    // what is left and the count of removed factors is returned.
    while (mpz_sgn(v) != 0 && mpz_divisible_ui_p(v, f)) {
        mpz_divexact_ui(v, v, f);
        ++n;
    }
    return n;
}

Decimal make(mpz_ptr unscaled, int scale) {
    Decimal d;
    // Swapping takes over the digits without copying them; the caller's integer holds d's initial
    // value afterwards and is spent.
    mpz_swap(A::z(d), unscaled);
    A::setScale(d, scale);
    return d;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Sum or difference at the larger scale.
template <class Op>
Decimal combine(const Decimal& a, const Decimal& b, Op op) {
    Z r;
    if (a.scale() == b.scale()) {
        op(r.v, A::z(a), A::z(b));
        return make(r.v, a.scale());
    }
    // 1.5 + 0.25 meets at scale 2: 150 + 25 = 175, that is 1.75.
    const int scale = std::max(a.scale(), b.scale());
    Z ua, ub;
    atScale(ua.v, a, scale);
    atScale(ub.v, b, scale);
    op(r.v, ua.v, ub.v);
    return make(r.v, scale);
}

}  // namespace

Decimal Decimal::fromInt64(std::int64_t v) {
    // Where long has only 32 bits, values outside its range go through decimal text instead.
    if (v >= std::numeric_limits<long>::min() && v <= std::numeric_limits<long>::max())
        return Decimal(static_cast<long>(v));
    Decimal d;
    mpz_set_str(d._unscaled, std::to_string(v).c_str(), 10);
    return d;
}

Decimal Decimal::fromUint64(std::uint64_t v) {
    Decimal d;
    if constexpr (sizeof(unsigned long) >= sizeof(std::uint64_t)) {
        mpz_set_ui(d._unscaled, static_cast<unsigned long>(v));
    } else {
        mpz_set_str(d._unscaled, std::to_string(v).c_str(), 10);
    }
    return d;
}

// Reads the whole text by its grammar first, then works out the significant digits and the scale,
// checks the size limits, and only then builds the number.
std::optional<Decimal> Decimal::parse(std::string_view text) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const std::size_t intStart = i;
    while (i < n && isDigit(text[i])) ++i;
    const std::string_view intPart = text.substr(intStart, i - intStart);
    std::string_view fracPart;
    if (i < n && text[i] == '.') {
        ++i;
        const std::size_t fracStart = i;
        while (i < n && isDigit(text[i])) ++i;
        fracPart = text.substr(fracStart, i - fracStart);
    }
    // One side of the point may be missing, so ".5" and "5." pass, but not a lone ".".
    if (intPart.empty() && fracPart.empty()) return std::nullopt;
    long exponent = 0;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool expNegative = false;
        if (i < n && (text[i] == '+' || text[i] == '-')) {
            expNegative = text[i] == '-';
            ++i;
        }
        std::size_t expStart = i;
        while (i < n && isDigit(text[i])) {
            // Growth stops once the limit is passed, so a long run of digits cannot overflow; the
            // remaining digits are still consumed and the exponent is refused below.
            if (exponent <= kMaxExponent) exponent = exponent * 10 + (text[i] - '0');
            ++i;
        }
        if (i == expStart) return std::nullopt;
        if (exponent > kMaxExponent) return std::nullopt;
        if (expNegative) exponent = -exponent;
    }
    if (i != n) return std::nullopt;

    // The digits without the point: the integer part, then the fraction. The canonical form has no
    // leading zeros and no trailing zeros (each one moves the scale).
    const std::size_t total = intPart.size() + fracPart.size();
    auto digitAt = [&](std::size_t k) {
        return k < intPart.size() ? intPart[k] : fracPart[k - intPart.size()];
    };
    std::size_t first = 0;
    while (first < total && digitAt(first) == '0') ++first;
    // Every spelling of zero, such as "-0.00" or "0e5", ends as the same default Decimal, without
    // sign or scale.
    if (first == total) return Decimal();
    // The loop below needs no bound, because the nonzero digit at first stops it at the latest.
    std::size_t last = total - 1;
    while (digitAt(last) == '0') --last;
    const long significant = static_cast<long>(last - first + 1);
    // "12.500e1" has three fraction digits, exponent 1 and two trailing zeros: 3 - 1 - 2 = 0, so
    // it is 125 at scale 0. "1200" gives 0 - 0 - 2 = -2, so it is 12 at scale -2.
    long scale = static_cast<long>(fracPart.size()) - exponent - static_cast<long>(total - 1 - last);
    // What the writer would write: the significant digits, then -scale zeros for a whole value.
    const long writtenDigits = significant + std::max(0L, -scale);
    // Judged by the written length, because a few characters with a large exponent would otherwise
    // unfold into a very long text.
    if (writtenDigits > kMaxDigits || scale > kMaxDigits + kMaxExponent) return std::nullopt;

    Decimal d;
    // Eighteen digits stay below 10^18, so neither the sum nor its negation can overflow 64 bits.
    if (significant <= 18 && sizeof(long) >= sizeof(std::int64_t)) {
        // Fits a 64-bit integer: no text for GMP to read.
        std::int64_t unscaled = 0;
        for (std::size_t k = first; k <= last; ++k) unscaled = unscaled * 10 + (digitAt(k) - '0');
        mpz_set_si(d._unscaled, static_cast<long>(negative ? -unscaled : unscaled));
    } else {
        std::string digits;
        digits.reserve(static_cast<std::size_t>(significant));
        for (std::size_t k = first; k <= last; ++k) digits.push_back(digitAt(k));
        mpz_set_str(d._unscaled, digits.c_str(), 10);
        if (negative) mpz_neg(d._unscaled, d._unscaled);
    }
    d._scale = static_cast<int>(scale);
    return d;
}

Decimal Decimal::reduced() const {
    // Stripping would leave a zero's scale as it is, so zero is returned in its default form.
    if (isZero()) return Decimal();
    Decimal d = *this;
    // Each factor of ten removed lowers the scale by one: 1500 at scale 2 becomes 15 at scale 0,
    // and 1200 at scale 0 becomes 12 at scale -2.
    d._scale -= static_cast<int>(stripFactor(d._unscaled, 10));
    return d;
}

bool Decimal::isWhole() const {
    // The stored scale alone does not tell: 2.00 is 200 at scale 2 and whole only once reduced.
    return reduced()._scale <= 0;
}

namespace {

// The canonical text of unscaled * 10^-scale, reduced, into `out`, from its digits (no sign).
std::size_t placePoint(char* out, bool negative, std::string_view digits, long scale) {
    char* p = out;
    if (negative) *p++ = '-';
    const auto count = static_cast<long>(digits.size());
    // The three cases, by example: 12 at scale -2 gives "1200", 12345 at scale 2 gives "123.45",
    // and 5 at scale 3 gives "0.005". The caller must provide the room that textLength() computes.
    if (scale <= 0) {
        p = std::copy(digits.begin(), digits.end(), p);
        p = std::fill_n(p, -scale, '0');
    } else if (scale < count) {
        p = std::copy_n(digits.begin(), count - scale, p);
        *p++ = '.';
        p = std::copy(digits.begin() + (count - scale), digits.end(), p);
    } else {
        *p++ = '0';
        *p++ = '.';
        p = std::fill_n(p, scale - count, '0');
        p = std::copy(digits.begin(), digits.end(), p);
    }
    return static_cast<std::size_t>(p - out);
}

// The room the canonical text of these digits and scale takes.
std::size_t textLength(bool negative, std::size_t digits, long scale) {
    const auto count = static_cast<long>(digits);
    // Must stay in step with placePoint(). The last case counts "0." and then scale digits: 5 at
    // scale 3 takes 5 characters.
    const long length = scale <= 0 ? count - scale : (scale < count ? count + 1 : scale + 2);
    return static_cast<std::size_t>(length) + (negative ? 1 : 0);
}

}  // namespace

std::size_t Decimal::writeShortText(char* out) const {
    // A result of 0 means that this path cannot write the value, either because it exceeds a long
    // or because its text exceeds kShortTextSize. Otherwise the length is returned, and no
    // terminator is written.
    if (!mpz_fits_slong_p(_unscaled)) return 0;
    long v = mpz_get_si(_unscaled);
    if (v == 0) {
        *out = '0';
        return 1;
    }
    long scale = _scale;
    // Zero has to be handled before this loop, which would not end on it. The remainder test works
    // for negative values too.
    while (v % 10 == 0) {
        v /= 10;
        --scale;
    }
    const bool negative = v < 0;
    char digits[24];
    // The magnitude as unsigned: the most negative long has none of its own.
    const unsigned long magnitude =
        negative ? 0UL - static_cast<unsigned long>(v) : static_cast<unsigned long>(v);
    const char* end = std::to_chars(digits, digits + sizeof digits, magnitude).ptr;
    const std::string_view text(digits, static_cast<std::size_t>(end - digits));
    // Tested before the first character is written, so out is untouched on refusal.
    if (textLength(negative, text.size(), scale) > kShortTextSize) return 0;
    return placePoint(out, negative, text, scale);
}

std::string Decimal::toString() const {
    char text[kShortTextSize];
    // Most of the cost of GMP text conversion is avoided when the value fits the local buffer; a
    // length of 0 leads to the general path below.
    if (const std::size_t n = writeShortText(text)) return std::string(text, n);
    Decimal r = reduced();
    // mpz_sizeinbase leaves out the sign and may be one too high, so two characters are added for
    // sign and terminator and the text is cut to its real length afterwards.
    std::string digits(mpz_sizeinbase(r._unscaled, 10) + 2, '\0');
    mpz_get_str(digits.data(), 10, r._unscaled);
    digits.resize(std::char_traits<char>::length(digits.c_str()));
    const bool negative = !digits.empty() && digits[0] == '-';
    const std::string_view magnitude = std::string_view(digits).substr(negative ? 1 : 0);
    std::string out(textLength(negative, magnitude.size(), r._scale), '\0');
    out.resize(placePoint(out.data(), negative, magnitude, r._scale));
    return out;
}

Decimal Decimal::operator-() const {
    Decimal d = *this;
    mpz_neg(d._unscaled, d._unscaled);
    return d;
}

Decimal Decimal::abs() const {
    Decimal d = *this;
    mpz_abs(d._unscaled, d._unscaled);
    return d;
}

Decimal operator+(const Decimal& a, const Decimal& b) {
    return combine(a, b, [](mpz_ptr r, mpz_srcptr x, mpz_srcptr y) { mpz_add(r, x, y); });
}

Decimal operator-(const Decimal& a, const Decimal& b) {
    return combine(a, b, [](mpz_ptr r, mpz_srcptr x, mpz_srcptr y) { mpz_sub(r, x, y); });
}

Decimal operator*(const Decimal& a, const Decimal& b) {
    Z r;
    mpz_mul(r.v, a._unscaled, b._unscaled);
    // The scales add up: 1.5 * 0.25 is 15 * 25 = 375 at scale 3, that is 0.375.
    return make(r.v, a._scale + b._scale);
}

int Decimal::compare(const Decimal& a, const Decimal& b) {
    int c;
    if (a._scale == b._scale) {
        c = mpz_cmp(a._unscaled, b._unscaled);
    } else {
        // Different signs decide without scaling.
        int sa = mpz_sgn(a._unscaled), sb = mpz_sgn(b._unscaled);
        if (sa != sb) return sa < sb ? -1 : 1;
        const int scale = std::max(a._scale, b._scale);
        Z ua, ub;
        // Comparison is by value: 1.0 and 1.00 both become 100 at scale 2 and are equal.
        atScale(ua.v, a, scale);
        atScale(ub.v, b, scale);
        c = mpz_cmp(ua.v, ub.v);
    }
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// A quotient with a finite decimal form is returned exactly, even with more decimals than `scale`;
// the argument takes effect only for endless ones.
Decimal Decimal::divide(const Decimal& divisor, int scale) const {
    if (divisor.isZero()) throw std::domain_error("division by zero");
    if (isZero()) return Decimal();
    // this / divisor = (ua / ub) * 10^(sb - sa)
    Z num, den, g;
    mpz_set(num.v, _unscaled);
    mpz_set(den.v, divisor._unscaled);
    // The sign moves to the numerator, so that the test of the remaining denominator against 1
    // holds for negative divisors too.
    if (mpz_sgn(den.v) < 0) {
        mpz_neg(den.v, den.v);
        mpz_neg(num.v, num.v);
    }
    // Without reduction, 3 / 6 would keep a factor 3 in the denominator and be taken for endless,
    // although it is 1 / 2.
    mpz_gcd(g.v, num.v, den.v);
    mpz_divexact(num.v, num.v, g.v);
    mpz_divexact(den.v, den.v, g.v);
    Z rest;
    mpz_set(rest.v, den.v);
    unsigned long twos = stripFactor(rest.v, 2);
    unsigned long fives = stripFactor(rest.v, 5);
    const int baseScale = _scale - divisor._scale;
    Z q;
    if (mpz_cmp_ui(rest.v, 1) == 0) {
        // Finite decimal form: num / (2^a 5^b) = num * 10^k / den with k = max(a, b).
        unsigned long k = std::max(twos, fives);
        // For 1 / 8 there are three twos, so k = 3 and the factor is 1000 / 8 = 125, giving 0.125.
        Z factor;
        pow10(factor.v, k);
        mpz_divexact(factor.v, factor.v, den.v);
        mpz_mul(q.v, num.v, factor.v);
        return make(q.v, static_cast<int>(k) + baseScale);
    }
    // Cut toward zero at `scale` decimals: unscaled = trunc(num * 10^(scale - baseScale) / den).
    int shift = scale - baseScale;
    // 1 / 3 at scale 2 shifts by 2: 100 / 3 is cut to 33, giving 0.33. A negative shift enlarges
    // the denominator instead, since a power of ten cannot have a negative exponent here.
    if (shift >= 0) {
        Z scaled;
        mulPow10(scaled.v, num.v, static_cast<unsigned long>(shift));
        mpz_tdiv_q(q.v, scaled.v, den.v);
    } else {
        Z scaledDen;
        mulPow10(scaledDen.v, den.v, static_cast<unsigned long>(-shift));
        mpz_tdiv_q(q.v, num.v, scaledDen.v);
    }
    return make(q.v, scale);
}

Decimal Decimal::truncate(int scale) const {
    // A value with few enough decimals comes back unchanged, without padding zeros, so the
    // result's scale can be lower than asked.
    if (_scale <= scale) return *this;
    Z q, d;
    pow10(d.v, static_cast<unsigned long>(_scale - scale));
    // This division cuts toward zero: -1.29 at scale 1 gives -12, that is -1.2.
    mpz_tdiv_q(q.v, _unscaled, d.v);
    return make(q.v, scale);
}

Decimal Decimal::roundHalfAwayFromZero(int scale) const {
    if (_scale <= scale) return *this;
    Z d, q, r;
    pow10(d.v, static_cast<unsigned long>(_scale - scale));
    mpz_tdiv_qr(q.v, r.v, _unscaled, d.v);
    mpz_abs(r.v, r.v);
    // Doubling the remainder tests for a half without fractions. 2.345 at scale 2 leaves 5, and 10
    // >= 10 moves 234 on to 235.
    mpz_mul_2exp(r.v, r.v, 1);
    if (mpz_cmp(r.v, d.v) >= 0) {
        // The sign comes from the original number because the quotient may be 0: -0.5 at scale 0
        // must still become -1.
        if (mpz_sgn(_unscaled) < 0) {
            mpz_sub_ui(q.v, q.v, 1);
        } else {
            mpz_add_ui(q.v, q.v, 1);
        }
    }
    return make(q.v, scale);
}

double Decimal::toDouble() const {
    // strtod of the exact text gives the correctly rounded double.
    return std::strtod(toString().c_str(), nullptr);
}

std::optional<std::int64_t> Decimal::toInt64() const {
    Decimal t = truncate(0);
    Z v;
    // truncate(0) leaves negative scales alone, so 12 at scale -2 is multiplied out to 1200 here.
    if (t._scale < 0) {
        mulPow10(v.v, t._unscaled, static_cast<unsigned long>(-t._scale));
    } else {
        mpz_set(v.v, t._unscaled);
    }
    // The limit is the range of long; a value beyond it gives none and is not clipped.
    if (!mpz_fits_slong_p(v.v)) return std::nullopt;
    return static_cast<std::int64_t>(mpz_get_si(v.v));
}

}  // namespace km
