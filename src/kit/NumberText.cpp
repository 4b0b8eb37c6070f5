/*
 * Turns integers and reals into message text. A real is first written in scientific form, then
 * split into digits and exponent, and laid out again as plain or exponent notation.
 */
#include "kit/NumberText.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace kit {

std::string numberText(int64_t v) {
    return std::to_string(v);
}

std::string numberText(double v) {
    if (std::isnan(v)) {
        return "NaN";
    }
    if (std::isinf(v)) {
        return v > 0 ? "Infinity" : "-Infinity";
    }
    if (v == 0) {
        // Negative zero equals zero, so only the sign bit tells them apart.
        return std::signbit(v) ? "-0.0" : "0.0";
    }
    // Shortest round-trip digits and decimal exponent, laid out by hand.
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string sci(buf, res.ptr);
    const bool negative = sci[0] == '-';
    if (negative) {
        sci.erase(0, 1);
    }
    const auto e = sci.find('e');
    const int exponent = std::atoi(sci.c_str() + e + 1);
    std::string digits;
    for (size_t i = 0; i < e; ++i) {
        if (sci[i] != '.') {
            digits += sci[i];
        }
    }
    std::string out;
    // 1e21 gives "1e+21" and 1e-7 gives "1e-7"; between these limits the number is written out
    // plainly.
    if (exponent >= 21 || exponent < -6) {
        out = digits.substr(0, 1);
        if (digits.size() > 1) {
            out += "." + digits.substr(1);
        }
        out += exponent > 0 ? "e+" : "e";
        out += std::to_string(exponent);
    } else if (exponent >= 0) {
        // 1500 has digits "15" and exponent 3, so two zeros pad it to "1500.0"; 12.5 splits after
        // two digits.
        const size_t intLen = static_cast<size_t>(exponent) + 1;
        if (digits.size() <= intLen) {
            out = digits + std::string(intLen - digits.size(), '0') + ".0";
        } else {
            out = digits.substr(0, intLen) + "." + digits.substr(intLen);
        }
    } else {
        // 0.05 has exponent -2: one zero, then "5".
        out = "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
    }
    return negative ? "-" + out : out;
}

} // namespace kit
