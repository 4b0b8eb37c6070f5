#pragma once
// The 3D library's line output, over the one console sink.
#include "kit/ValueFwd.h"

#include <string_view>

namespace lib3d::console {

// Prints the message as one line.
void warn(std::string_view message);
// Prints the message followed by the text form of `data` (kit::valueText).
void error(std::string_view message, const kit::Value& data);

} // namespace lib3d::console
