/*
 * Checked access, equality and text for a Value's variant. Each typed accessor tests the held
 * alternative and otherwise throws an error naming the held and the expected type. A list may be
 * held directly or inside a SharedList object, and list access serves both alike, while equality
 * treats the shared one as an object with an identity. Text is built recursively through lists and
 * maps.
 */
#include "kit/Value.h"

#include "kit/NumberText.h"

#include <cstdlib>
#include <cxxabi.h>

namespace kit {

namespace {
std::string demangle(const char* name) {
    int status = 0;
    char* out = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    // Text that is no mangled name, such as the plain "bool" the accessors pass, fails to demangle
    // and is kept as given. The buffer comes from malloc, hence the free, which accepts null.
    std::string s = status == 0 && out ? out : name;
    std::free(out);
    // Drop namespaces: messages name the bare type.
    if (auto pos = s.rfind("::"); pos != std::string::npos) {
        s = s.substr(pos + 2);
    }
    return s;
}
} // namespace

// The accessors end in this call with no return after it, so it must never return.
void Value::throwTypeError(const char* expected) const {
    throw notSubtypeError(typeName(), demangle(expected));
}

bool Value::asBool() const {
    if (auto p = std::get_if<bool>(&data_)) {
        return *p;
    }
    throwTypeError("bool");
}

// No conversion from a real: even 2.0 throws here.
int64_t Value::asInt() const {
    if (auto p = std::get_if<int64_t>(&data_)) {
        return *p;
    }
    throwTypeError("int");
}

double Value::asDouble() const {
    if (auto p = std::get_if<double>(&data_)) {
        return *p;
    }
    // An integer is accepted where a real is wanted. Beyond 2^53 it may round: 9007199254740993
    // becomes 9007199254740992.
    if (auto p = std::get_if<int64_t>(&data_)) {
        return static_cast<double>(*p);
    }
    throwTypeError("double");
}

const std::string& Value::asString() const {
    if (auto p = std::get_if<std::string>(&data_)) {
        return *p;
    }
    throwTypeError("String");
}

// Null when the value holds anything else. The pointer is borrowed: it lasts only as long as
// something owns the object.
SharedList* Value::sharedList() const {
    if (auto p = std::get_if<std::shared_ptr<Object>>(&data_)) {
        // The held pointer must not be null, since it is dereferenced unchecked.
        Object& o = **p;
        // The class is final: an exact type test serves and costs less than a cast.
        if (typeid(o) == typeid(SharedList)) {
            return static_cast<SharedList*>(&o);
        }
    }
    return nullptr;
}

const List& Value::asList() const {
    if (auto p = std::get_if<List>(&data_)) {
        return *p;
    }
    if (auto shared = sharedList()) {
        return shared->items;
    }
    throwTypeError("List");
}

List& Value::asList() {
    if (auto p = std::get_if<List>(&data_)) {
        return *p;
    }
    // Changes made through this reference are seen by every Value that holds the same SharedList.
    if (auto shared = sharedList()) {
        return shared->items;
    }
    throwTypeError("List");
}

const Map& Value::asMap() const {
    if (auto p = std::get_if<Map>(&data_)) {
        return *p;
    }
    throwTypeError("Map");
}

Map& Value::asMap() {
    if (auto p = std::get_if<Map>(&data_)) {
        return *p;
    }
    throwTypeError("Map");
}

std::shared_ptr<Object> Value::object() const {
    if (auto p = std::get_if<std::shared_ptr<Object>>(&data_)) {
        return *p;
    }
    return nullptr;
}

// The address that equality compares for objects and refs; null for plain values.
const void* Value::identity() const {
    if (auto p = std::get_if<std::shared_ptr<Object>>(&data_)) {
        return p->get();
    }
    if (auto r = std::get_if<Ref>(&data_)) {
        return r->ptr.get();
    }
    return nullptr;
}

std::string Value::typeName() const {
    switch (kind()) {
        case Kind::Absent:
            return "Null";
        case Kind::Bool:
            return "bool";
        case Kind::Int:
            return "int";
        case Kind::Double:
            return "double";
        case Kind::String:
            return "String";
        case Kind::List:
            return "List";
        case Kind::Map:
            return "Map";
        case Kind::Object: {
            const Object& o = *std::get<std::shared_ptr<Object>>(data_);
            // Taken through a reference, typeid gives the object's dynamic class, not Object.
            return demangle(typeid(o).name());
        }
        case Kind::Ref:
            return demangle(std::get<Ref>(data_).type->name());
    }
    return "Null";
}

bool Value::operator==(const Value& other) const {
    // Numbers come before the kind test so that 1 equals 1.0. Two integers are compared as
    // integers, because as doubles large neighbours could round to the same value. NaN equals
    // nothing, itself included.
    if (isNumber() && other.isNumber()) {
        if (isInt() && other.isInt()) {
            return asInt() == other.asInt();
        }
        return asDouble() == other.asDouble();
    }
    if (kind() != other.kind()) {
        return false;
    }
    switch (kind()) {
        case Kind::Absent:
            return true;
        case Kind::Bool:
            return asBool() == other.asBool();
        case Kind::String:
            return asString() == other.asString();
        case Kind::List:
            return asList() == other.asList();
        case Kind::Map:
            return asMap() == other.asMap();
        case Kind::Object:
        case Kind::Ref:
            // Two SharedLists with equal items are still unequal unless they are the same object.
            return identity() == other.identity();
        default:
            return false;
    }
}

namespace {
// Calls valueText for each element, which calls back here for nested lists. An empty list gives
// "[]".
std::string listText(const List& list) {
    std::string out = "[";
    const char* sep = "";
    for (const auto& e : list) {
        out += sep + valueText(e);
        sep = ", ";
    }
    return out + "]";
}
} // namespace

// Strings are written without quotes at any depth, and reals keep their fraction: a list of "x", 1
// and 2.0 gives [x, 1, 2.0].
std::string valueText(const Value& v) {
    switch (v.kind()) {
        case Value::Kind::Absent:
            return "null";
        case Value::Kind::Bool:
            return v.asBool() ? "true" : "false";
        case Value::Kind::Int:
            return numberText(v.asInt());
        case Value::Kind::Double:
            return numberText(v.asDouble());
        case Value::Kind::String:
            return v.asString();
        case Value::Kind::List:
            return listText(v.asList());
        case Value::Kind::Map: {
            std::string out = "{";
            const char* sep = "";
            for (const auto& [k, e] : v.asMap()) {
                out += sep + k + ": " + valueText(e);
                sep = ", ";
            }
            return out + "}";
        }
        default:
            // A SharedList prints its items like a plain list; other objects and refs show only
            // their type name.
            if (v.sharedList()) {
                return listText(v.asList());
            }
            return "Instance of '" + v.typeName() + "'";
    }
}

} // namespace kit
