#include "decimal.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>

namespace km {

mpz_class pow10(unsigned long n) {
    mpz_class r;
    mpz_ui_pow_ui(r.get_mpz_t(), 10, n);
    return r;
}

namespace {

// Brings both operands to the larger scale.
void align(const Decimal& a, const Decimal& b, mpz_class& ua, mpz_class& ub, int& scale) {
    if (a.scale() == b.scale()) {
        ua = a.unscaled();
        ub = b.unscaled();
        scale = a.scale();
    } else if (a.scale() > b.scale()) {
        ua = a.unscaled();
        ub = b.unscaled() * pow10(static_cast<unsigned long>(a.scale() - b.scale()));
        scale = a.scale();
    } else {
        ua = a.unscaled() * pow10(static_cast<unsigned long>(b.scale() - a.scale()));
        ub = b.unscaled();
        scale = b.scale();
    }
}

unsigned long stripFactor(mpz_class& v, unsigned long f) {
    unsigned long n = 0;
    while (mpz_divisible_ui_p(v.get_mpz_t(), f)) {
        mpz_divexact_ui(v.get_mpz_t(), v.get_mpz_t(), f);
        ++n;
    }
    return n;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

Decimal Decimal::fromInt64(std::int64_t v) {
    Decimal d;
    if (v >= std::numeric_limits<long>::min() && v <= std::numeric_limits<long>::max()) {
        d._unscaled = static_cast<long>(v);
    } else {
        d._unscaled = std::to_string(v);
    }
    return d;
}

Decimal Decimal::fromUnscaled(mpz_class unscaled, int scale) {
    Decimal d;
    d._unscaled = std::move(unscaled);
    d._scale = scale;
    return d;
}

std::optional<Decimal> Decimal::parse(std::string_view text) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    std::string digits;
    std::size_t intStart = i;
    while (i < n && isDigit(text[i])) ++i;
    std::size_t intDigits = i - intStart;
    digits.append(text.substr(intStart, intDigits));
    std::size_t fracDigits = 0;
    if (i < n && text[i] == '.') {
        ++i;
        std::size_t fracStart = i;
        while (i < n && isDigit(text[i])) ++i;
        fracDigits = i - fracStart;
        digits.append(text.substr(fracStart, fracDigits));
    }
    if (intDigits + fracDigits == 0) return std::nullopt;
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
            if (exponent <= kMaxExponent) exponent = exponent * 10 + (text[i] - '0');
            ++i;
        }
        if (i == expStart) return std::nullopt;
        if (exponent > kMaxExponent) return std::nullopt;
        if (expNegative) exponent = -exponent;
    }
    if (i != n) return std::nullopt;

    // Leading zeros do not count toward the digit limit.
    std::size_t firstNonZero = digits.find_first_not_of('0');
    std::string significant =
        firstNonZero == std::string::npos ? std::string("0") : digits.substr(firstNonZero);
    if (significant.size() > static_cast<std::size_t>(kMaxDigits)) return std::nullopt;
    long scale = static_cast<long>(fracDigits) - exponent;
    if (scale > kMaxDigits + kMaxExponent || scale < -(kMaxDigits + kMaxExponent)) return std::nullopt;

    Decimal d;
    d._unscaled.set_str(significant, 10);
    if (negative) d._unscaled = -d._unscaled;
    d._scale = static_cast<int>(scale);
    return d;
}

Decimal Decimal::reduced() const {
    if (isZero()) return Decimal();
    Decimal d = *this;
    while (mpz_divisible_ui_p(d._unscaled.get_mpz_t(), 10)) {
        mpz_divexact_ui(d._unscaled.get_mpz_t(), d._unscaled.get_mpz_t(), 10);
        --d._scale;
    }
    return d;
}

bool Decimal::isWhole() const {
    Decimal r = reduced();
    return r._scale <= 0;
}

std::string Decimal::toString() const {
    Decimal r = reduced();
    mpz_class absolute = ::abs(r._unscaled);
    std::string digits = absolute.get_str(10);
    std::string out;
    if (r.isNegative()) out.push_back('-');
    if (r._scale <= 0) {
        out += digits;
        out.append(static_cast<std::size_t>(-r._scale), '0');
    } else if (static_cast<std::size_t>(r._scale) < digits.size()) {
        std::size_t point = digits.size() - static_cast<std::size_t>(r._scale);
        out += digits.substr(0, point);
        out.push_back('.');
        out += digits.substr(point);
    } else {
        out += "0.";
        out.append(static_cast<std::size_t>(r._scale) - digits.size(), '0');
        out += digits;
    }
    return out;
}

Decimal Decimal::operator-() const {
    return fromUnscaled(-_unscaled, _scale);
}

Decimal Decimal::abs() const {
    return fromUnscaled(::abs(_unscaled), _scale);
}

Decimal operator+(const Decimal& a, const Decimal& b) {
    mpz_class ua, ub;
    int scale;
    align(a, b, ua, ub, scale);
    return Decimal::fromUnscaled(ua + ub, scale);
}

Decimal operator-(const Decimal& a, const Decimal& b) {
    mpz_class ua, ub;
    int scale;
    align(a, b, ua, ub, scale);
    return Decimal::fromUnscaled(ua - ub, scale);
}

Decimal operator*(const Decimal& a, const Decimal& b) {
    return Decimal::fromUnscaled(a._unscaled * b._unscaled, a._scale + b._scale);
}

int Decimal::compare(const Decimal& a, const Decimal& b) {
    mpz_class ua, ub;
    int scale;
    align(a, b, ua, ub, scale);
    int c = cmp(ua, ub);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

Decimal Decimal::divide(const Decimal& divisor, int scale) const {
    if (divisor.isZero()) throw std::domain_error("division by zero");
    if (isZero()) return Decimal();
    // this / divisor = (ua / ub) * 10^(sb - sa)
    mpz_class num = _unscaled;
    mpz_class den = divisor._unscaled;
    if (den < 0) {
        den = -den;
        num = -num;
    }
    mpz_class g;
    mpz_gcd(g.get_mpz_t(), num.get_mpz_t(), den.get_mpz_t());
    num /= g;
    den /= g;
    mpz_class rest = den;
    unsigned long twos = stripFactor(rest, 2);
    unsigned long fives = stripFactor(rest, 5);
    const int baseScale = _scale - divisor._scale;
    if (rest == 1) {
        // Finite decimal form: num / (2^a 5^b) = num * 10^k / den with k = max(a, b).
        unsigned long k = std::max(twos, fives);
        mpz_class unscaled = num * (pow10(k) / den);
        return fromUnscaled(std::move(unscaled), static_cast<int>(k) + baseScale);
    }
    // Cut toward zero at `scale` decimals: unscaled = trunc(num * 10^(scale - baseScale) / den).
    int shift = scale - baseScale;
    mpz_class q;
    if (shift >= 0) {
        mpz_class scaled = num * pow10(static_cast<unsigned long>(shift));
        mpz_tdiv_q(q.get_mpz_t(), scaled.get_mpz_t(), den.get_mpz_t());
    } else {
        mpz_class scaledDen = den * pow10(static_cast<unsigned long>(-shift));
        mpz_tdiv_q(q.get_mpz_t(), num.get_mpz_t(), scaledDen.get_mpz_t());
    }
    return fromUnscaled(std::move(q), scale);
}

Decimal Decimal::truncate(int scale) const {
    if (_scale <= scale) return *this;
    mpz_class q;
    mpz_class d = pow10(static_cast<unsigned long>(_scale - scale));
    mpz_tdiv_q(q.get_mpz_t(), _unscaled.get_mpz_t(), d.get_mpz_t());
    return fromUnscaled(std::move(q), scale);
}

Decimal Decimal::roundHalfAwayFromZero(int scale) const {
    if (_scale <= scale) return *this;
    mpz_class d = pow10(static_cast<unsigned long>(_scale - scale));
    mpz_class q, r;
    mpz_tdiv_qr(q.get_mpz_t(), r.get_mpz_t(), _unscaled.get_mpz_t(), d.get_mpz_t());
    mpz_class twice = ::abs(r) * 2;
    if (twice >= d) q += sgn(_unscaled);
    return fromUnscaled(std::move(q), scale);
}

double Decimal::toDouble() const {
    // strtod of the exact text gives the correctly rounded double.
    return std::strtod(toString().c_str(), nullptr);
}

std::optional<std::int64_t> Decimal::toInt64() const {
    Decimal t = truncate(0);
    mpz_class v = t._unscaled;
    if (t._scale < 0) v *= pow10(static_cast<unsigned long>(-t._scale));
    if (!v.fits_slong_p()) return std::nullopt;
    return static_cast<std::int64_t>(v.get_si());
}

}  // namespace km
