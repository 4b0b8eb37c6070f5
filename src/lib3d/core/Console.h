#pragma once
// The 3D library's line output, over the one console sink.
#include "kit/Value.h"

#include <string_view>

namespace lib3d::console {

// Prints the message as one line.
void warn(std::string_view message);
// Prints the message followed by the text form of `data`.
void error(std::string_view message, const kit::Value& data);
// The text form used in messages: texts as they are, numbers in the system's number form, JSON text
// for lists and maps, the type name for anything else.
std::string textOf(const kit::Value& data);

} // namespace lib3d::console
