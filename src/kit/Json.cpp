#include "kit/Json.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "kit/NumberText.h"
#include "kit/Utf8.h"

namespace kit {

using Json = nlohmann::ordered_json;

namespace {

// Text nested deeper than the limit is refused before the library builds its tree, so neither its
// reader nor our recursive conversion below can be driven deeper than that by a file.
void checkNesting(std::string_view text) {
    int depth = 0;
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
            if (++depth > kMaxNestingDepth) {
                throw FormatError("FormatError: JSON nested deeper than " +
                                  std::to_string(kMaxNestingDepth) + " levels at byte " +
                                  std::to_string(i));
            }
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
}

Value fromJson(const Json& j) {
    switch (j.type()) {
        case Json::value_t::null:
            return {};
        case Json::value_t::boolean:
            return j.get<bool>();
        case Json::value_t::number_integer:
            return j.get<int64_t>();
        case Json::value_t::number_unsigned:
            return j.get<uint64_t>();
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

const std::string& utf8(const std::string& s) {
    if (!isValidUtf8(s)) {
        notEncodable("a String that is not UTF-8");
    }
    return s;
}

Json toJson(const Value& v, int depth) {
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
            return utf8(v.asString());
        case Value::Kind::List:
        case Value::Kind::Map:
            break;
        default:
            if (!v.sharedList()) {
                notEncodable("Instance of '" + v.typeName() + "'");
            }
    }
    // What the reader refuses is not written either, so every document we write reads back.
    if (depth >= kMaxNestingDepth) {
        notEncodable("nesting deeper than " + std::to_string(kMaxNestingDepth) + " levels");
    }
    if (v.isList()) {
        Json arr = Json::array();
        for (const auto& e : v.asList()) {
            arr.push_back(toJson(e, depth + 1));
        }
        return arr;
    }
    Json obj = Json::object();
    for (const auto& [k, e] : v.asMap()) {
        obj[utf8(k)] = toJson(e, depth + 1);
    }
    return obj;
}

} // namespace

Value parseJson(std::string_view text) {
    checkNesting(text);
    try {
        return fromJson(Json::parse(text));
    } catch (const Json::exception& e) {
        throw FormatError(std::string("FormatError: ") + e.what());
    }
}

std::string toJsonText(const Value& v, int indent) {
    Json json = toJson(v, 0);
    // The library's own failures stay behind the boundary: callers see kit errors only.
    try {
        return json.dump(indent);
    } catch (const Json::exception& e) {
        notEncodable(e.what());
    }
}

Value jsonDeepCopy(const Value& v) { return fromJson(toJson(v, 0)); }

} // namespace kit
