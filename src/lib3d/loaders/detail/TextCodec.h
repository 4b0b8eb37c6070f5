#pragma once
// Byte-level text helpers of the loaders: strict UTF-8 checking (the kit's), ISO-8859-1 to UTF-8,
// base64 and percent decoding. No dependencies beyond the standard library and the kit's error
// types, so the fuzz target builds them on their own.
#include "kit/Utf8.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lib3d::loaders::detail {

using kit::firstInvalidUtf8;

// Each byte as the code point of that value, written in UTF-8.
std::string latin1ToUtf8(std::span<const uint8_t> bytes);

// Standard base64 (A-Z a-z 0-9 + /) in groups of four, "=" padding only at the end; anything
// else, whitespace included, is a kit::FormatError.
std::vector<uint8_t> decodeBase64Strict(std::string_view text);

// "%XX" escapes decoded into bytes, everything else kept; a "%" not followed by two hexadecimal
// digits is a kit::FormatError.
std::string percentDecode(std::string_view text);

// A data URI split as the pattern "^data:(.*?)(;base64)?,(.*)$" splits it (case-sensitive; "."
// matches no line break, so a URI holding one is not a data URI).
struct DataUri {
    std::string mediaType;
    bool base64 = false;
    std::string payload;
};
std::optional<DataUri> parseDataUri(std::string_view url);

} // namespace lib3d::loaders::detail
