#pragma once
// The JSON library's own reader into Value: what parseJson falls back to for text its direct reader
// does not take, and the reference that the differential fuzz target and the benchmark hold the
// direct reader to (same values, kinds and key order; same error texts).
#include "kit/Value.h"

#include <string_view>

namespace kit::detail {

// FormatError on malformed text, with the library's message and position.
Value parseJsonWithLibrary(std::string_view text);

} // namespace kit::detail
