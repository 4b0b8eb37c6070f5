#include "app/page/OnlineProtocol.h"

#include "kit/Json.h"
#include "kit/NumberText.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace app::online {

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && isSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

kit::Value textList(const std::vector<std::string>& texts) {
    kit::List list;
    for (const std::string& t : texts) {
        list.emplace_back(t);
    }
    return kit::Value(std::move(list));
}

// One UTF-8 character starting at `i` (replies are checked UTF-8; a stray byte counts as one
// character): its code point and length.
std::pair<std::uint32_t, std::size_t> nextChar(std::string_view s, std::size_t i) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t n = b < 0x80           ? 1
                    : (b >> 5) == 0x6  ? 2
                    : (b >> 4) == 0xE  ? 3
                    : (b >> 3) == 0x1E ? 4
                                       : 1;
    if (i + n > s.size()) {
        n = 1;
    }
    if (n == 1) {
        return {b, 1};
    }
    std::uint32_t cp = b & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
        cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    }
    return {cp, n};
}

// The power of ten of the first non-zero digit of "digits[.digits]" (0 for "1.5", -3 for
// "0.001"): out of a double's range, a negative order is an underflow, a positive one an overflow.
std::int64_t decimalOrder(std::string_view mantissa) {
    const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
    const std::size_t first = mantissa.find_first_not_of("0.");
    if (first == std::string_view::npos) {
        return 0;
    }
    return first < point ? std::int64_t(point - first) - 1 : -std::int64_t(first - point);
}

bool isControl(std::uint32_t cp) {
    return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F);
}

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";

} // namespace

std::string doubleText(double v) {
    return kit::numberText(v);
}

std::string requestText(const Request& r) {
    kit::Map map;
    map.set("name", kit::Value(r.name));
    map.set("x", kit::Value(doubleText(r.x)));
    map.set("y", kit::Value(doubleText(r.y)));
    map.set("z", kit::Value("0"));
    map.set("turn", kit::Value(doubleText(r.turn)));
    map.set("action", kit::Value(r.action));
    map.set("msg", textList(r.msg));
    map.set("commands", textList(r.commands));
    return kit::toJsonText(kit::Value(std::move(map)));
}

std::string disconnectText(const std::string& name) {
    kit::Map map;
    map.set("name", kit::Value(name));
    map.set("commands", textList({"disconnect"}));
    return kit::toJsonText(kit::Value(std::move(map)));
}

std::optional<double> parseNumber(std::string_view text) {
    text = trim(text);
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const std::size_t start = i;
    std::size_t digits = 0;
    while (i < text.size() && isDigit(text[i])) {
        ++i;
        ++digits;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && isDigit(text[i])) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0) {
        return std::nullopt;
    }
    const std::size_t mantissaEnd = i;
    // The exponent, saturated: only its order of magnitude matters past a double's range. The
    // mantissa's digits shift the order by less than one place each, so a bound beyond the text's
    // length (any text in memory is far too short for it to overflow) keeps the order's sign, and
    // its distance from zero past a double's range, whatever the text.
    const std::int64_t exponentBound = static_cast<std::int64_t>(text.size()) + 400;
    std::int64_t exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            negativeExponent = text[i] == '-';
            ++i;
        }
        const std::size_t expStart = i;
        while (i < text.size() && isDigit(text[i])) {
            exponent = std::min<std::int64_t>(exponent * 10 + (text[i] - '0'), exponentBound);
            ++i;
        }
        if (i == expStart) {
            return std::nullopt;
        }
        exponent = negativeExponent ? -exponent : exponent;
    }
    if (i != text.size()) {
        return std::nullopt;
    }
    // from_chars takes no "+": the sign is applied here.
    double value = 0;
    const char* first = text.data() + start;
    const auto [end, ec] = std::from_chars(first, text.data() + text.size(), value);
    if (ec == std::errc::result_out_of_range &&
        decimalOrder(text.substr(start, mantissaEnd - start)) + exponent < 0) {
        value = 0; // below the smallest double: it underflows to zero, as any reader rounds it
    } else if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

std::optional<bool> idBelowZero(const kit::Value& id) {
    if (id.isInt()) {
        return id.asInt() < 0;
    }
    if (!id.isString()) {
        return std::nullopt;
    }
    std::string_view text = trim(id.asString());
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    bool zero = true;
    for (const char c : text) {
        if (!isDigit(c)) {
            return std::nullopt;
        }
        zero = zero && c == '0';
    }
    return negative && !zero;
}

std::string idText(const kit::Value& id) {
    return id.isInt() ? std::to_string(id.asInt()) : id.isString() ? id.asString() : std::string();
}

namespace {

// The text character by character, each control character (or stray byte) written by `control`,
// cut after `maxChars` characters with "…".
template <class Control>
std::string mapCharacters(std::string_view text, std::size_t maxChars, Control control) {
    std::string out;
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (count == maxChars) {
            out += kEllipsis;
            break;
        }
        const auto [cp, n] = nextChar(text, i);
        if (isControl(cp) || (n == 1 && cp >= 0x80)) {
            control(out, cp);
        } else {
            out.append(text.substr(i, n));
        }
        i += n;
        ++count;
    }
    return out;
}

} // namespace

std::string displayText(std::string_view text, std::size_t maxChars) {
    return mapCharacters(text, maxChars,
                         [](std::string& out, std::uint32_t) { out += "\xEF\xBF\xBD"; });
}

std::string consoleText(std::string_view text, std::size_t maxChars) {
    // A C1 character or a stray byte too: nothing reaches a terminal as is.
    return mapCharacters(text, maxChars, [](std::string& out, std::uint32_t cp) {
        static const char hex[] = "0123456789abcdef";
        out += "\\u00";
        out += hex[(cp >> 4) & 0xF];
        out += hex[cp & 0xF];
    });
}

} // namespace app::online
