/*
 * Clones and merges uniforms maps and builds single records from plain maps. Cloning goes record
 * by record and passes each value through cloneValue, which decides between a new object and a
 * shared one. Merging is cloning followed by insertion into one map, so its result shares no
 * record with the inputs.
 */
#include "lib3d/materials/UniformsUtils.h"

#include "kit/Errors.h"
#include "lib3d/math/Color.h"
#include "lib3d/math/Matrix3.h"
#include "lib3d/math/Matrix4.h"
#include "lib3d/math/Quaternion.h"
#include "lib3d/math/Vector2.h"
#include "lib3d/math/Vector3.h"
#include "lib3d/math/Vector4.h"
#include "lib3d/textures/Texture.h"

#include <typeinfo>

namespace lib3d {

namespace {

// Writes out only on a match, so the calls can be chained with || and the first matching type ends
// the chain.
template <class T>
bool cloneIf(const kit::Value& v, kit::Value& out) {
    // Math values are held by exact type, so this never matches a derived type.
    if (auto p = v.get<T>()) {
        out = kit::Value::of(p->clone());
        return true;
    }
    return false;
}

kit::Value cloneValue(const kit::Value& v) {
    kit::Value out;
    if (cloneIf<math::Color>(v, out) || cloneIf<math::Matrix3>(v, out) ||
        cloneIf<math::Matrix4>(v, out) || cloneIf<math::Vector2>(v, out) ||
        cloneIf<math::Vector3>(v, out) || cloneIf<math::Vector4>(v, out) ||
        cloneIf<math::Quaternion>(v, out)) {
        return out;
    }
    // The typeid test is needed because the lookup can also yield a derived texture; such a
    // texture falls through and is shared.
    if (auto texture = v.get<Texture>(); texture && typeid(*texture) == typeid(Texture)) {
        return kit::Value(texture->clone());
    }
    // A list is copied with its Value (a shallow copy), a shared list into a new shared list;
    // everything else is shared.
    if (auto shared = v.sharedList()) {
        return kit::Value(std::make_shared<kit::SharedList>(shared->items));
    }
    return v;
}

} // namespace

Uniforms cloneUniforms(const Uniforms& uniforms) {
    Uniforms out;
    for (const auto& [name, record] : uniforms) {
        if (!record) {
            throw kit::TypeError("cloneUniforms: the uniform record " + name + " is not a map");
        }
        auto copy = std::make_shared<Uniform>(cloneValue(record->value));
        // Copied as an optional, so an absent flag stays absent and does not turn into false.
        copy->needsUpdate = record->needsUpdate;
        // The extra keys follow the same rule as the value: a Color kept there is cloned too.
        for (const auto& [key, value] : record->extra) {
            copy->extra.set(key, cloneValue(value));
        }
        out.set(name, std::move(copy));
    }
    return out;
}

// Merging {a: 1, b: 2} with {a: 3, c: 4} gives a: 3, b: 2, c: 4. No maps at all give an empty
// result.
Uniforms mergeUniforms(const std::vector<Uniforms>& uniforms) {
    Uniforms out;
    for (const Uniforms& map : uniforms) {
        // The temporary map lives until the loop ends, so its records can be moved out instead of
        // copied again.
        for (auto& [name, record] : cloneUniforms(map)) {
            out.set(name, std::move(record));
        }
    }
    return out;
}

std::shared_ptr<Uniform> Uniform::fromRecord(const kit::Map& record) {
    auto u = std::make_shared<Uniform>();
    for (const auto& [key, value] : record) {
        if (key == "value") {
            // Stored without cloneValue, unlike in cloneUniforms.
            u->value = value;
        } else if (key == "needsUpdate") {
            if (value.isBool()) {
                u->needsUpdate = value.asBool();
            } else if (!value.isNull()) {
                // Thrown while the record is still local, so the caller gets no half-filled one.
                throw kit::notSubtypeError(value.typeName(), "bool?");
            }
        } else {
            u->extra.set(key, value);
        }
    }
    return u;
}

} // namespace lib3d
