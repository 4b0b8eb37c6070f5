#pragma once
// Names of the dynamic value types for headers that only declare functions taking or returning
// them: the full kit/Value.h (variant, shared pointers, ordered maps) stays with the sources that
// use it.
#include <vector>

namespace kit {

class Object;
class Value;
using List = std::vector<Value>;

} // namespace kit
