#include "kit/Json.h"

#include "kit/NumberText.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

namespace kit {

using Json = nlohmann::ordered_json;

namespace {

Value fromJson(const Json& j) {
    switch (j.type()) {
        case Json::value_t::null:
            return {};
        case Json::value_t::boolean:
            return j.get<bool>();
        case Json::value_t::number_integer:
            return j.get<int64_t>();
        case Json::value_t::number_unsigned: {
            const auto u = j.get<uint64_t>();
            if (u > static_cast<uint64_t>(INT64_MAX)) {
                return static_cast<double>(u);
            }
            return static_cast<int64_t>(u);
        }
        case Json::value_t::number_float:
            return j.get<double>();
        case Json::value_t::string:
            return j.get<std::string>();
        case Json::value_t::array: {
            List list;
            list.reserve(j.size());
            for (const auto& e : j) {
                list.push_back(fromJson(e));
            }
            return list;
        }
        case Json::value_t::object: {
            Map map;
            for (const auto& [k, e] : j.items()) {
                map.set(k, fromJson(e));
            }
            return map;
        }
        default:
            return {};
    }
}

[[noreturn]] void notEncodable(const std::string& what) {
    throw TypeError("Converting object to an encodable object failed: " + what);
}

Json toJson(const Value& v) {
    switch (v.kind()) {
        case Value::Kind::Absent:
            return nullptr;
        case Value::Kind::Bool:
            return v.asBool();
        case Value::Kind::Int:
            return v.asInt();
        case Value::Kind::Double: {
            const double d = v.asDouble();
            if (!std::isfinite(d)) {
                notEncodable(numberText(d));
            }
            return d;
        }
        case Value::Kind::String:
            return v.asString();
        case Value::Kind::List: {
            Json arr = Json::array();
            for (const auto& e : v.asList()) {
                arr.push_back(toJson(e));
            }
            return arr;
        }
        case Value::Kind::Map: {
            Json obj = Json::object();
            for (const auto& [k, e] : v.asMap()) {
                obj[k] = toJson(e);
            }
            return obj;
        }
        default:
            notEncodable("Instance of '" + v.typeName() + "'");
    }
}

} // namespace

namespace {

// Objects and arrays nested deeper than this are refused: the conversion to Value recurses once per
// level, and text from outside must not choose the stack depth.
constexpr int kMaxJsonDepth = 512;

// The deepest nesting of arrays and objects in the text, outside strings; stops counting past the
// limit. Malformed text is left to the parser.
int nestingDepth(std::string_view text) {
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
            if (deepest > kMaxJsonDepth) {
                break;
            }
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

} // namespace

Value parseJson(std::string_view text) {
    if (nestingDepth(text) > kMaxJsonDepth) {
        throw FormatError("FormatError: JSON nested deeper than " + std::to_string(kMaxJsonDepth) +
                          " levels");
    }
    try {
        return fromJson(Json::parse(text));
    } catch (const Json::exception& e) {
        throw FormatError(std::string("FormatError: ") + e.what());
    }
}

std::string toJsonText(const Value& v, int indent) {
    return toJson(v).dump(indent);
}

Value jsonDeepCopy(const Value& v) {
    return fromJson(toJson(v));
}

} // namespace kit
