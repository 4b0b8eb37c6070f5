#pragma once
// The JSON boundary: JSON text to and from Value. Objects keep their key order; integers and reals
// stay distinct. Values that JSON cannot hold (library objects, math values, NaN, infinities) make
// encoding fail.
#include "kit/Value.h"

#include <string>
#include <string_view>

namespace kit {

// FormatError on malformed text.
Value parseJson(std::string_view text);
// TypeError on a value JSON cannot hold. `indent` < 0 writes compact text.
std::string toJsonText(const Value& v, int indent = -1);
// A deep copy made by encoding and decoding: fails like toJsonText.
Value jsonDeepCopy(const Value& v);

} // namespace kit
