#include "lib3d/addons/loaders/detail/WavefrontText.h"

#include <charconv>
#include <cstdlib>
#include <string>
#include <system_error>

namespace lib3d::loaders::detail {

std::string_view trim(std::string_view s) {
    s = trimStart(s);
    const char* begin = s.data();
    const char* end = begin + s.size();
    // Walk forward so that multi-byte spaces are recognised from their first byte.
    const char* lastText = begin;
    const char* p = begin;
    while (p < end) {
        size_t n = whiteSpaceLength(p, end);
        if (n == 0) {
            ++p;
            lastText = p;
        } else {
            p += n;
        }
    }
    return {begin, static_cast<size_t>(lastText - begin)};
}

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Checks the decimal grammar; std::from_chars alone would take "inf", "nan" and a prefix of
// "3.1+e2".
bool isDecimalLiteral(std::string_view t) {
    size_t i = 0;
    size_t n = t.size();
    if (i < n && (t[i] == '+' || t[i] == '-')) {
        ++i;
    }
    size_t intDigits = 0;
    while (i < n && isDigit(t[i])) {
        ++i;
        ++intDigits;
    }
    size_t fracDigits = 0;
    if (i < n && t[i] == '.') {
        ++i;
        while (i < n && isDigit(t[i])) {
            ++i;
            ++fracDigits;
        }
    }
    if (intDigits + fracDigits == 0) {
        return false;
    }
    if (i < n && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < n && (t[i] == '+' || t[i] == '-')) {
            ++i;
        }
        size_t expDigits = 0;
        while (i < n && isDigit(t[i])) {
            ++i;
            ++expDigits;
        }
        if (expDigits == 0) {
            return false;
        }
    }
    return i == n;
}

} // namespace

bool parseDecimal(std::string_view text, double& value) {
    if (!isDecimalLiteral(text)) {
        return false;
    }
    std::string_view digits = text[0] == '+' ? text.substr(1) : text;
    auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec == std::errc::result_out_of_range) {
        // Rare: let strtod give the rounded infinity or zero of the literal.
        value = std::strtod(std::string(digits).c_str(), nullptr);
        return true;
    }
    return ec == std::errc() && ptr == digits.data() + digits.size();
}

bool parseInteger(std::string_view text, int64_t& value) {
    bool plus = !text.empty() && text[0] == '+';
    std::string_view digits = plus ? text.substr(1) : text;
    if (digits.empty() || !(isDigit(digits[0]) || (!plus && digits[0] == '-'))) {
        return false;
    }
    auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return ec == std::errc() && ptr == digits.data() + digits.size();
}

} // namespace lib3d::loaders::detail
