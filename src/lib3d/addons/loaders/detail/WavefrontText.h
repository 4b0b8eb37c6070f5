#pragma once
// Text pieces that the OBJ and MTL readers share: the white space they trim and split at, and the
// numbers they accept. Everything works on string views over the file's text, so reading a line
// allocates nothing.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace lib3d::loaders::detail {

// The byte length of the non-ASCII white-space character at p (0 when there is none): U+0085,
// U+00A0, U+1680, U+2000-U+200A, U+2028, U+2029, U+202F, U+205F, U+3000 and U+FEFF in UTF-8.
size_t wideWhiteSpaceLength(const char* p, const char* end);

// The byte length of the white-space character at p < end (0 when there is none): tab to carriage
// return, space, and the Unicode spaces above. ASCII text takes the inline path.
inline size_t whiteSpaceLength(const char* p, const char* end) {
    auto c = static_cast<unsigned char>(*p);
    if (c < 0x80) {
        return c == ' ' || (c >= 9 && c <= 13) ? 1 : 0;
    }
    return c < 0xC2 ? 0 : wideWhiteSpaceLength(p, end);
}

// The text without its leading white space.
inline std::string_view trimStart(std::string_view s) {
    const char* p = s.data();
    const char* end = p + s.size();
    while (p < end) {
        size_t n = whiteSpaceLength(p, end);
        if (n == 0) {
            break;
        }
        p += n;
    }
    return {p, static_cast<size_t>(end - p)};
}

// The text without white space at either end.
std::string_view trim(std::string_view s);

// Splits at runs of white space like a split on /\s+/: a text that ends in white space yields a
// last, empty token; a text with no leading white space yields no leading empty one.
class WhiteSpaceSplitter {
public:
    explicit WhiteSpaceSplitter(std::string_view s) : p_(s.data()), end_(s.data() + s.size()) {}
    // The next token, or false when the text is used up.
    bool next(std::string_view& token) {
        if (done_) {
            return false;
        }
        const char* start = p_;
        size_t n = 0;
        while (p_ < end_ && (n = whiteSpaceLength(p_, end_)) == 0) {
            ++p_;
        }
        token = {start, static_cast<size_t>(p_ - start)};
        if (p_ == end_) {
            done_ = true;
            return true;
        }
        // Skip the whole run: the next token starts after it, possibly empty at the end.
        while (p_ < end_ && (n = whiteSpaceLength(p_, end_)) != 0) {
            p_ += n;
        }
        return true;
    }

private:
    const char* p_;
    const char* end_;
    bool done_ = false;
};

// Every token of the splitter, in a list.
std::vector<std::string_view> splitWhiteSpace(std::string_view text);

// A decimal number: optional sign, digits with an optional point (or a point and digits), and an
// optional exponent. "nan", "inf", hexadecimal and trailing text are not numbers. Beyond the range
// of a double the value is an infinity or zero, as decimal reading rounds it.
bool parseDecimal(std::string_view text, double& value);

// scanDecimal for every literal: the general reading.
const char* scanAnyDecimal(const char* p, const char* end, double& value);

// Appends the run of decimal digits at p (it ends at `end` at the latest) to `value` as further
// digits, and returns where the run stops. More than 19 digits wrap `value`: callers that need it
// exact count them. Memory up to `readable` (>= end) may be read, eight bytes at a time: a model's
// numbers are runs of a few digits, which this reads without a branch per digit.
[[gnu::always_inline]] inline const char* addDigits(const char* p, const char* end,
                                                    const char* readable, uint64_t& value) {
    static constexpr uint64_t kScale[] = {1,      10,      100,      1000,     10000,
                                          100000, 1000000, 10000000, 100000000};
    constexpr uint64_t kZeros = 0x3030303030303030;
    while (readable - p >= 8) {
        uint64_t chunk = 0;
        __builtin_memcpy(&chunk, p, 8);
        // Byte i is below 10 for a digit; a byte before the first non-digit takes no borrow.
        uint64_t t = chunk - kZeros;
        uint64_t nonDigits = (t | (t + 0x7676767676767676)) & 0x8080808080808080;
        size_t n = nonDigits == 0 ? 8 : static_cast<size_t>(__builtin_ctzll(nonDigits)) / 8;
        n = std::min(n, static_cast<size_t>(end - p));
        if (n == 0) {
            return p;
        }
        // The n digits moved to the top bytes, zeros below them; then pairs, fours and eights.
        t <<= 8 * (8 - n);
        t = t * 10 + (t >> 8);
        t = (((t & 0x000000FF000000FF) * (100 + (uint64_t{1000000} << 32))) +
             (((t >> 16) & 0x000000FF000000FF) * (1 + (uint64_t{10000} << 32)))) >>
            32;
        value = value * kScale[n] + (t & 0xFFFFFFFF);
        p += n;
        if (n < 8) {
            return p;
        }
    }
    unsigned d = 0;
    while (p < end && (d = static_cast<unsigned>(*p - '0')) <= 9) {
        value = value * 10 + d;
        ++p;
    }
    return p;
}

inline constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                          1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                          1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The same for the longest such literal at p: the end of the literal, or null when p holds none.
// Inline for the common literal of a model file (up to 19 digits, no exponent), which one exact
// division reads correctly rounded; the rest takes the general reading.
// `readable` as for addDigits.
[[gnu::always_inline]] inline const char* scanDecimal(const char* p, const char* end, double& value,
                                                      const char* readable = nullptr) {
    readable = readable ? readable : end;
    const char* start = p;
    bool negative = false;
    if (p < end && (*p == '-' || *p == '+')) {
        negative = *p == '-';
        ++p;
    }
    uint64_t mantissa = 0;
    const char* first = p;
    p = addDigits(p, end, readable, mantissa);
    ptrdiff_t digits = p - first;
    ptrdiff_t fraction = 0;
    if (p < end && *p == '.') {
        const char* point = ++p;
        p = addDigits(p, end, readable, mantissa);
        fraction = p - point;
        digits += fraction;
    }
    if (digits == 0) {
        return nullptr;
    }
    if (digits > 19 || mantissa > (uint64_t{1} << 53) || (p < end && (*p | 0x20) == 'e')) {
        return scanAnyDecimal(start, end, value);
    }
    // Both operands are exact (fraction <= 19), so the one operation rounds correctly.
    double v = static_cast<double>(mantissa);
    if (fraction != 0) {
        v /= kPowersOfTen[fraction];
    }
    value = negative ? -v : v;
    return p;
}

// A decimal integer with an optional sign that fits in 64 bits.
bool parseInteger(std::string_view text, int64_t& value);

} // namespace lib3d::loaders::detail
