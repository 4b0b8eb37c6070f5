#include "kit/Json.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "kit/NumberText.h"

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

Json toJson(const Value& v);

Json listJson(const List& list) {
    Json arr = Json::array();
    for (const auto& e : list) {
        arr.push_back(toJson(e));
    }
    return arr;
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
        case Value::Kind::List:
            return listJson(v.asList());
        case Value::Kind::Map: {
            Json obj = Json::object();
            for (const auto& [k, e] : v.asMap()) {
                obj[k] = toJson(e);
            }
            return obj;
        }
        default:
            if (v.sharedList()) {
                return listJson(v.asList());
            }
            notEncodable("Instance of '" + v.typeName() + "'");
    }
}

} // namespace

Value parseJson(std::string_view text) {
    try {
        return fromJson(Json::parse(text));
    } catch (const Json::exception& e) {
        throw FormatError(std::string("FormatError: ") + e.what());
    }
}

std::string toJsonText(const Value& v, int indent) { return toJson(v).dump(indent); }

Value jsonDeepCopy(const Value& v) { return fromJson(toJson(v)); }

} // namespace kit
