/*
 * Recognises the white space and numbers of the text readers when the inline paths of the header
 * give up, and holds the whole-text helpers built on them. A wide space or an unusual decimal
 * arrives here from `whiteSpaceLength` or `scanDecimal`; `parseDecimal` goes the other way,
 * through `scanDecimal` first. The functions keep no state between calls, and the views they
 * return point into the caller's text, which must outlive them.
 */
#include "lib3d/addons/loaders/detail/WavefrontText.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string>
#include <system_error>

namespace lib3d::loaders::detail {

size_t wideWhiteSpaceLength(const char* p, const char* end) {
    // Bytes past `end` read as 0, which matches no pattern below, so a sequence cut off by the end
    // of the text counts as no space.
    auto at = [&](ptrdiff_t i) { return p + i < end ? static_cast<unsigned char>(p[i]) : 0u; };
    unsigned c = at(0);
    unsigned c1 = at(1);
    if (c == 0xC2) {
        return c1 == 0x85 || c1 == 0xA0 ? 2 : 0;
    }
    unsigned c2 = at(2);
    switch (c) {
        case 0xE1:
            return c1 == 0x9A && c2 == 0x80 ? 3 : 0;
        case 0xE2:
            if (c1 == 0x80) {
                bool space = (c2 >= 0x80 && c2 <= 0x8A) || c2 == 0xA8 || c2 == 0xA9 || c2 == 0xAF;
                return space ? 3 : 0;
            }
            return c1 == 0x81 && c2 == 0x9F ? 3 : 0;
        case 0xE3:
            return c1 == 0x80 && c2 == 0x80 ? 3 : 0;
        case 0xEF:
            return c1 == 0xBB && c2 == 0xBF ? 3 : 0;
        default:
            return 0;
    }
}

// Works backwards after `trimStart`, so text that is all white space is already empty when the
// loop begins.
std::string_view trim(std::string_view s) {
    s = trimStart(s);
    const char* begin = s.data();
    const char* end = begin + s.size();
    while (end > begin) {
        auto last = static_cast<unsigned char>(end[-1]);
        if (last < 0x80) {
            if (last == ' ' || (last >= 9 && last <= 13)) {
                --end;
                continue;
            }
            break;
        }
        // A wide space ends in a continuation byte: look for its two- or three-byte form.
        if (end - begin >= 3 && wideWhiteSpaceLength(end - 3, end) == 3) {
            end -= 3;
        } else if (end - begin >= 2 && wideWhiteSpaceLength(end - 2, end) == 2) {
            end -= 2;
        } else {
            break;
        }
    }
    return {begin, static_cast<size_t>(end - begin)};
}

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Steps over a leading sign; true when it was "-".
bool takeSign(const char*& p, const char* end) {
    bool negative = p < end && *p == '-';
    if (p < end && (*p == '+' || *p == '-')) {
        ++p;
    }
    return negative;
}

} // namespace

const char* scanAnyDecimal(const char* p, const char* end, double& value) {
    const char* start = p;
    bool negative = takeSign(p, end);
    // Up to 19 significant digits in an integer; the point and further digits move the exponent.
    uint64_t mantissa = 0;
    // Counts from the first nonzero digit, so leading zeros use up none of the 19 places: "0.001"
    // gives mantissa 1 and exponent -3. Nineteen digits always fit in 64 bits.
    int significant = 0;
    bool truncated = false;
    int64_t exponent = 0;
    size_t digits = 0;
    auto addDigit = [&](unsigned d, bool fraction) {
        if (significant < 19) {
            mantissa = mantissa * 10 + d;
            significant += mantissa != 0 ? 1 : 0;
            exponent -= fraction ? 1 : 0;
        } else {
            // The mantissa now lacks a digit, which bars the exact path below.
            truncated = true;
            exponent += fraction ? 0 : 1;
        }
        ++digits;
    };
    while (p < end && isDigit(*p)) {
        addDigit(static_cast<unsigned>(*p++ - '0'), false);
    }
    if (p < end && *p == '.') {
        ++p;
        while (p < end && isDigit(*p)) {
            addDigit(static_cast<unsigned>(*p++ - '0'), true);
        }
    }
    // Rejects a lone sign or point; zeros count as digits here.
    if (digits == 0) {
        return nullptr;
    }
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        bool negativeExponent = false;
        if (p < end && (*p == '+' || *p == '-')) {
            negativeExponent = *p == '-';
            ++p;
        }
        // An exponent mark without digits fails the whole literal: "1e" is not read as 1 followed
        // by text.
        if (p == end || !isDigit(*p)) {
            return nullptr;
        }
        // The cap is applied at each digit, so an exponent of any length cannot overflow.
        int64_t written = 0;
        while (p < end && isDigit(*p)) {
            // Beyond this every double is an infinity or zero anyway.
            written = std::min<int64_t>(written * 10 + (*p++ - '0'), 1000000);
        }
        exponent += negativeExponent ? -written : written;
    }
    // Exact operands and one correctly rounded operation give the correctly rounded value.
    if (!truncated && mantissa <= (uint64_t{1} << 53) && exponent >= -22 && exponent <= 22) {
        // For example, "2.5e-3" has mantissa 25 and exponent -1 - 3 = -4, giving 25 / 10000.
        auto m = static_cast<double>(mantissa);
        double v = exponent < 0 ? m / kPowersOfTen[-exponent] : m * kPowersOfTen[exponent];
        // Negating last keeps the sign of "-0".
        value = negative ? -v : v;
        return p;
    }
    // Long or extreme literals: the library's correctly rounded reading (which takes no "+").
    const char* digitsStart = *start == '+' ? start + 1 : start;
    // Reading stops at `p`, the end found by the scan above, and must consume exactly that much to
    // succeed.
    auto [ptr, ec] = std::from_chars(digitsStart, p, value);
    if (ec == std::errc::result_out_of_range) {
        // Rare: let strtod give the rounded infinity or zero of the literal.
        value = std::strtod(std::string(digitsStart, p).c_str(), nullptr);
        return p;
    }
    return ec == std::errc() && ptr == p ? p : nullptr;
}

// Text after the number makes the result false, but `value` may have been written by then: "1.5x"
// leaves 1.5 in it.
bool parseDecimal(std::string_view text, double& value) {
    const char* end = text.data() + text.size();
    return scanDecimal(text.data(), end, value) == end;
}

// On failure `value` is left untouched.
bool parseInteger(std::string_view text, int64_t& value) {
    const char* p = text.data();
    const char* end = p + text.size();
    bool negative = takeSign(p, end);
    if (p == end) {
        return false;
    }
    // The negative side reaches one further, to 2^63.
    const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
    // Eighteen digits cannot overflow; only longer texts need the check per digit.
    const bool mayOverflow = end - p > 18;
    uint64_t v = 0;
    for (; p < end; ++p) {
        // Characters below '0' wrap to large unsigned values, so one comparison rejects both sides
        // of the digit range.
        auto d = static_cast<unsigned>(static_cast<unsigned char>(*p) - '0');
        if (d > 9 || (mayOverflow && v > (limit - d) / 10)) {
            return false;
        }
        v = v * 10 + d;
    }
    // Negating while unsigned lets -2^63 through without signed overflow.
    value = negative ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
    return true;
}

// Leading white space gives a first, empty token: " a " yields "", "a", "". Empty text yields one
// empty token, so the list is never empty.
std::vector<std::string_view> splitWhiteSpace(std::string_view text) {
    std::vector<std::string_view> tokens;
    WhiteSpaceSplitter split(text);
    std::string_view token;
    while (split.next(token)) {
        tokens.push_back(token);
    }
    return tokens;
}

} // namespace lib3d::loaders::detail
