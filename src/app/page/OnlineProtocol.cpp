#include "app/page/OnlineProtocol.h"

#include "kit/Json.h"
#include "kit/NumberText.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace app::online {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view text) {
    while (!text.empty() && isSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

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
    std::size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 1;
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

bool isControl(std::uint32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";

} // namespace

std::string doubleText(double v) { return kit::numberText(v); }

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
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            ++i;
        }
        const std::size_t expStart = i;
        while (i < text.size() && isDigit(text[i])) {
            ++i;
        }
        if (i == expStart) {
            return std::nullopt;
        }
    }
    if (i != text.size()) {
        return std::nullopt;
    }
    // from_chars takes no "+": the sign is applied here.
    double value = 0;
    const char* first = text.data() + start;
    const auto [end, ec] = std::from_chars(first, text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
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

std::string displayText(std::string_view text, std::size_t maxChars) {
    std::string out;
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (count == maxChars) {
            out += kEllipsis;
            break;
        }
        const auto [cp, n] = nextChar(text, i);
        if (isControl(cp)) {
            out += "\xEF\xBF\xBD";
        } else {
            out.append(text.substr(i, n));
        }
        i += n;
        ++count;
    }
    return out;
}

std::string consoleText(std::string_view text, std::size_t maxChars) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (count == maxChars) {
            out += kEllipsis;
            break;
        }
        const auto [cp, n] = nextChar(text, i);
        if (isControl(cp) || (n == 1 && cp >= 0x80)) {
            // A C1 character or a stray byte: escaped, never passed to a terminal as is.
            out += "\\u00";
            out += hex[(cp >> 4) & 0xF];
            out += hex[cp & 0xF];
        } else {
            out.append(text.substr(i, n));
        }
        i += n;
        ++count;
    }
    return out;
}

} // namespace app::online
