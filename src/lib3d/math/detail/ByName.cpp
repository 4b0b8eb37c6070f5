#include "lib3d/math/detail/ByName.h"

#include "kit/Json.h"
#include "kit/NumberText.h"

namespace lib3d::math::detail {

void noSuchOperation(std::string_view type, std::string_view name) {
    throw kit::TypeError(std::string(type) + " has no operation named " + std::string(name));
}

void expectArgs(std::string_view type, std::string_view name, const kit::List& args, size_t min,
                size_t max) {
    if (args.size() < min || args.size() > max) {
        throw kit::ArgumentError(std::string(type) + "." + std::string(name) + " takes " +
                                 std::to_string(min) +
                                 (max == min ? "" : ".." + std::to_string(max)) +
                                 " arguments, got " + std::to_string(args.size()));
    }
}

std::string valueText(const kit::Value& v) {
    switch (v.kind()) {
        case kit::Value::Kind::Absent:
            return "null";
        case kit::Value::Kind::Bool:
            return v.asBool() ? "true" : "false";
        case kit::Value::Kind::Int:
            return kit::numberText(v.asInt());
        case kit::Value::Kind::Double:
            return kit::numberText(v.asDouble());
        case kit::Value::Kind::String:
            return v.asString();
        case kit::Value::Kind::List:
        case kit::Value::Kind::Map:
            try {
                return kit::toJsonText(v);
            } catch (const kit::Error&) {
                return v.typeName();
            }
        default:
            return "Instance of '" + v.typeName() + "'";
    }
}

} // namespace lib3d::math::detail
