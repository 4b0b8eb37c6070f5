/*
 * Scans bytes for the first sequence that is not well-formed UTF-8 and gives the offset where that
 * sequence starts, or nothing when all of it is well-formed, as for empty input. The yes-or-no
 * check on text is that scan with its offset dropped.
 */
#include "kit/Utf8.h"

#include <cstring>

namespace kit {

std::optional<size_t> firstInvalidUtf8(std::span<const uint8_t> bytes) {
    const size_t n = bytes.size();
    size_t i = 0;
    while (i < n) {
        // Runs of ASCII, the common case, eight bytes at a time.
        while (n - i >= 8) {
            uint64_t word;
            std::memcpy(&word, bytes.data() + i, 8);
            // An ASCII byte has its top bit clear, so one mask tests all eight in either byte
            // order. On a hit, i stays at the word's start and the steps below take it from there.
            if (word & 0x8080808080808080ull) {
                break;
            }
            i += 8;
        }
        if (i == n) {
            break;
        }
        const uint8_t b = bytes[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        size_t len = 0;
        uint8_t lo = 0x80;
        uint8_t hi = 0xBF;
        // C0 and C1 could only start overlong forms, so they are refused like a stray continuation
        // byte.
        if (b >= 0xC2 && b <= 0xDF) {
            len = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            len = 3;
            if (b == 0xE0) {
                lo = 0xA0; // no overlong three-byte forms
            } else if (b == 0xED) {
                hi = 0x9F; // no surrogates
            }
        } else if (b >= 0xF0 && b <= 0xF4) {
            len = 4;
            if (b == 0xF0) {
                lo = 0x90;
            } else if (b == 0xF4) {
                hi = 0x8F; // nothing past U+10FFFF
            }
        } else {
            return i;
        }
        // Must come before the reads below, which would otherwise pass the end.
        if (i + len > n) {
            return i;
        }
        // Only the second byte has a narrowed range: E0 80 80 fails here because 80 is below A0.
        if (bytes[i + 1] < lo || bytes[i + 1] > hi) {
            return i;
        }
        for (size_t k = 2; k < len; ++k) {
            if (bytes[i + k] < 0x80 || bytes[i + k] > 0xBF) {
                return i;
            }
        }
        i += len;
    }
    return std::nullopt;
}

bool isValidUtf8(std::string_view text) {
    return !firstInvalidUtf8({reinterpret_cast<const uint8_t*>(text.data()), text.size()})
                    .has_value();
}

} // namespace kit
