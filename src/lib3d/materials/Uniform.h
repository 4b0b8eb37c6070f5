#pragma once
// A uniform record and the uniforms map of a material. A record holds the value to upload and an
// optional "needsUpdate" flag (absent differs from false: only false keeps the upload from sending
// the value); any other keys a caller adds (such as "type", or "properties" in the light groups)
// sit beside them in `extra`, which nothing uploads. Records are shared by identity: a shader
// material's map is read live at every draw, and a program may hold the very record of its material
// so that later changes of the value reach it.
#include "kit/OrderedMap.h"
#include "kit/Value.h"

#include <memory>
#include <optional>
#include <string>

namespace lib3d {

class Uniform : public kit::Object {
public:
    Uniform() = default;
    explicit Uniform(kit::Value value) : value(std::move(value)) {}
    ~Uniform() override = default;

    // A record {"value": value}.
    static std::shared_ptr<Uniform> of(kit::Value value) {
        return std::make_shared<Uniform>(std::move(value));
    }
    // A record from a string-keyed map: "value" and "needsUpdate" (a bool, or null for none) become
    // the typed members, every other key goes to `extra` in its order. kit::TypeError for a
    // "needsUpdate" that is neither.
    static std::shared_ptr<Uniform> fromRecord(const kit::Map& record);

    // Null (absent) for a record without a value: the texture slots of the uniform groups.
    kit::Value value;
    std::optional<bool> needsUpdate;
    kit::Map extra;
};

// Uniform name to record, in insertion order.
using Uniforms = kit::OrderedMap<std::string, std::shared_ptr<Uniform>>;

} // namespace lib3d
