#pragma once
// UTF-8 checking for the boundaries that hand text to other programs (JSON, channel messages): a
// string that is not UTF-8 is refused there with a kit error rather than passed on or left to a
// library to throw.
#include <string_view>

namespace kit {

// True when `text` is well-formed UTF-8: no stray or missing continuation bytes, no overlong forms,
// no surrogates, nothing above U+10FFFF.
bool isValidUtf8(std::string_view text);

} // namespace kit
