/*
 * Sends warnings and errors alike to the one kit log, adding no severity mark to the line.
 */
#include "lib3d/core/Console.h"

#include "kit/Console.h"
#include "kit/Value.h"

#include <string>

namespace lib3d::console {

void warn(std::string_view message) {
    kit::console::log(message);
}

void error(std::string_view message, const kit::Value& data) {
    kit::console::log(std::string(message) + kit::valueText(data));
}

} // namespace lib3d::console
