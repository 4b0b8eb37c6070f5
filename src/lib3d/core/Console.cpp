#include "lib3d/core/Console.h"

#include "kit/Console.h"
#include "kit/Json.h"
#include "kit/NumberText.h"

#include <string>

namespace lib3d::console {

void warn(std::string_view message) {
    kit::console::log(message);
}

void error(std::string_view message, const kit::Value& data) {
    kit::console::log(std::string(message) + textOf(data));
}

std::string textOf(const kit::Value& data) {
    switch (data.kind()) {
        case kit::Value::Kind::Absent:
            return "null";
        case kit::Value::Kind::Bool:
            return data.asBool() ? "true" : "false";
        case kit::Value::Kind::Int:
            return kit::numberText(data.asInt());
        case kit::Value::Kind::Double:
            return kit::numberText(data.asDouble());
        case kit::Value::Kind::String:
            return data.asString();
        case kit::Value::Kind::List:
        case kit::Value::Kind::Map:
            try {
                return kit::toJsonText(data);
            } catch (const kit::Error&) {
                return data.typeName();
            }
        default:
            return data.typeName();
    }
}

} // namespace lib3d::console
