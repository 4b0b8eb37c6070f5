/*
 * Turns text into colours in two unrelated ways: a checksum over UTF-16 code units picks a palette
 * entry, and a strict hexadecimal reader yields a scene colour or throws.
 */
#include "engine/ColorLib.h"

#include "kit/Errors.h"

namespace engine {

namespace {

// Calls fn with each UTF-16 code unit of the UTF-8 text; a malformed sequence counts as U+FFFD.
template <class Fn>
void eachCodeUnit(const std::string& text, const Fn& fn) {
    // A bad sequence costs one byte, and reading resumes at the next: a text ending in the bytes
    // E2 82 yields U+FFFD twice.
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        int length = lead < 0x80                   ? 1
                     : lead >= 0xF0 && lead < 0xF5 ? 4
                     : lead >= 0xE0 && lead < 0xF0 ? 3
                     : lead >= 0xC2 && lead < 0xE0 ? 2
                                                   : 0;
        uint32_t cp = length == 1   ? lead
                      : length == 2 ? lead & 0x1F
                      : length == 3 ? lead & 0x0F
                                    : lead & 0x07;
        bool ok = length > 0 && i + static_cast<size_t>(length) <= text.size();
        for (int k = 1; ok && k < length; ++k) {
            const auto c = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
            ok = (c & 0xC0) == 0x80;
            cp = (cp << 6) | (c & 0x3F);
        }
        // Refuses overlong forms, encoded surrogates and values past U+10FFFF. Overlong two-byte
        // forms already fail because leads C0 and C1 get length 0.
        ok = ok && !(length == 3 && (cp < 0x800 || (cp >= 0xD800 && cp < 0xE000))) &&
             !(length == 4 && (cp < 0x10000 || cp > 0x10FFFF));
        if (!ok) {
            fn(0xFFFD);
            ++i;
            continue;
        }
        i += static_cast<size_t>(length);
        if (cp >= 0x10000) {
            cp -= 0x10000;
            // U+1F600 leaves 0xF600 after the subtraction and becomes D83D, DE00.
            fn(0xD800 + (cp >> 10));
            fn(0xDC00 + (cp & 0x3FF));
        } else {
            fn(cp);
        }
    }
}

} // namespace

uint32_t ColorLib::colorFromText(const std::string& text) {
    // The sum modulo 9 step by step, so that no text overflows it.
    uint64_t sum = 0;
    uint64_t index = 0;
    eachCodeUnit(text, [&](uint32_t unit) {
        ++index;
        // For "AB" the units 65 and 66 add 2 * 1 and 3 * 2, so the sum is 8.
        sum = (sum + (unit % 9) * (index % 9)) % 9;
    });
    return colors[sum];
}

lib3d::Color ColorLib::colorFromHexString(const std::string& text) {
    uint64_t value = 0;
    int digits = 0;
    for (char c : text) {
        if (c == '#') {
            continue;
        }
        int d = -1;
        if (c >= '0' && c <= '9') {
            d = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            d = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            d = c - 'A' + 10;
        }
        // Eight digits at most keep the value within 32 bits.
        if (d < 0 || ++digits > 8) {
            throw kit::FormatError("ColorLib: \"" + text + "\" is not a hexadecimal colour");
        }
        value = value * 16 + static_cast<uint64_t>(d);
    }
    if (digits == 0) {
        throw kit::FormatError("ColorLib: \"" + text + "\" is not a hexadecimal colour");
    }
    // An eight-digit text loses its first two digits: "80FF0000" gives FF0000.
    return lib3d::Color(static_cast<int64_t>(value & 0xFFFFFF));
}

} // namespace engine
