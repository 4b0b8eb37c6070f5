#pragma once
// Strict UTF-8 checking for the boundaries that take text from outside or hand it to other programs
// (JSON, channel messages, loaded text, HTTP replies): text that is not UTF-8 is refused there with
// a clear error rather than passed on or left to a library to throw.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace kit {

// The offset of the first byte that does not belong to a well-formed UTF-8 sequence (overlong
// forms, surrogates and code points past U+10FFFF included), or nothing when all are well formed.
std::optional<size_t> firstInvalidUtf8(std::span<const uint8_t> bytes);

// True when `text` is well-formed UTF-8.
bool isValidUtf8(std::string_view text);

} // namespace kit
