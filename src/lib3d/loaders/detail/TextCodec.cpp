/*
 * Converts the encoded forms met in URLs and replies: ISO-8859-1 to UTF-8, base64 and percent
 * escapes to bytes, and data URIs into their parts. The functions keep no state between calls.
 * parseDataUri leaves its payload encoded, and its base64 flag tells the caller which form that
 * payload has.
 */
#include "lib3d/loaders/detail/TextCodec.h"

#include "kit/Errors.h"

namespace lib3d::loaders::detail {

std::string latin1ToUtf8(std::span<const uint8_t> bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (uint8_t b : bytes) {
        if (b < 0x80) {
            out += static_cast<char>(b);
        } else {
            // Code points 0x80 to 0xFF take two bytes: 0xE9 becomes 0xC3 0xA9.
            out += static_cast<char>(0xC0 | (b >> 6));
            out += static_cast<char>(0x80 | (b & 0x3F));
        }
    }
    return out;
}

namespace {

int base64Digit(char c) {
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    if (c == '+') {
        return 62;
    }
    if (c == '/') {
        return 63;
    }
    return -1;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

} // namespace

std::vector<uint8_t> decodeBase64Strict(std::string_view text) {
    if (text.size() % 4 != 0) {
        throw kit::FormatError("Invalid base64: length " + std::to_string(text.size()) +
                               " is not a multiple of 4");
    }
    std::vector<uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int d[4];
        int pad = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text[i + k];
            // Padding counts only as the third or fourth character of the last group; elsewhere
            // "=" falls through to the digit test and is refused.
            if (c == '=' && last && k >= 2) {
                d[k] = 0;
                ++pad;
                continue;
            }
            if (pad > 0) {
                // "=" followed by a digit
                throw kit::FormatError("Invalid base64: misplaced padding at offset " +
                                       std::to_string(i + k));
            }
            d[k] = base64Digit(c);
            if (d[k] < 0) {
                throw kit::FormatError("Invalid base64: unexpected character at offset " +
                                       std::to_string(i + k));
            }
        }
        // Four 6-bit digits form 24 bits, and each "=" drops a byte at the end: "TWE=" has the
        // digits 19, 22, 4 and 0, giving 0x4D6100, of which 0x4D and 0x61 are kept.
        const uint32_t v = (uint32_t(d[0]) << 18) | (uint32_t(d[1]) << 12) | (uint32_t(d[2]) << 6) |
                           uint32_t(d[3]);
        out.push_back(uint8_t(v >> 16));
        if (pad < 2) {
            out.push_back(uint8_t(v >> 8));
        }
        if (pad < 1) {
            out.push_back(uint8_t(v));
        }
    }
    return out;
}

std::string percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both digits must lie inside the text, so "%2" at its end fails. A bad first digit also
        // leaves l at -1, which makes one test enough.
        const int h = i + 2 < text.size() ? hexDigit(text[i + 1]) : -1;
        const int l = h >= 0 ? hexDigit(text[i + 2]) : -1;
        if (l < 0) {
            throw kit::FormatError("Invalid percent escape at offset " + std::to_string(i));
        }
        out += static_cast<char>((h << 4) | l);
        // Skips the digits so that decoded bytes are not read again: "%252F" becomes "%2F", not
        // "/".
        i += 2;
    }
    return out;
}

std::optional<DataUri> parseDataUri(std::string_view url) {
    constexpr std::string_view prefix = "data:";
    constexpr std::string_view marker = ";base64,";
    if (url.substr(0, prefix.size()) != prefix ||
        url.find_first_of("\r\n") != std::string_view::npos) {
        return std::nullopt;
    }
    // The shortest media type after which an optional marker and a comma follow.
    for (size_t i = prefix.size(); i < url.size(); ++i) {
        // The marker is tested before the comma at each place and the first hit ends the search,
        // so later commas stay in the payload. "data:a;base64;x,y" holds no marker and gives the
        // media type "a;base64;x" and the payload "y".
        if (url.substr(i, marker.size()) == marker) {
            return DataUri{std::string(url.substr(prefix.size(), i - prefix.size())), true,
                           std::string(url.substr(i + marker.size()))};
        }
        if (url[i] == ',') {
            return DataUri{std::string(url.substr(prefix.size(), i - prefix.size())), false,
                           std::string(url.substr(i + 1))};
        }
    }
    return std::nullopt;
}

} // namespace lib3d::loaders::detail
