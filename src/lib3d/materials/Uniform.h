#pragma once
// A uniform record and the uniforms map of a material. A record is a string-keyed map with "value"
// and an optional "needsUpdate" (callers may add other keys, such as "type", that nothing reads).
// Records are shared by identity: a shader material's map is read live at every draw, and a program
// may hold the very record of its material so that later changes of the value reach it.
#include "kit/OrderedMap.h"
#include "kit/Value.h"

#include <memory>
#include <string>

namespace lib3d {

class Uniform : public kit::Object {
public:
    Uniform() = default;
    ~Uniform() override = default;

    // A record {"value": value}.
    static std::shared_ptr<Uniform> of(kit::Value value) {
        auto u = std::make_shared<Uniform>();
        u->record.set("value", std::move(value));
        return u;
    }
    // A record holding the given keys.
    static std::shared_ptr<Uniform> fromRecord(kit::Map record) {
        auto u = std::make_shared<Uniform>();
        u->record = std::move(record);
        return u;
    }

    // The "value" entry; the absent value when the record has none.
    const kit::Value& value() const {
        static const kit::Value absent;
        const kit::Value* v = record.find("value");
        return v ? *v : absent;
    }
    void setValue(kit::Value value) { record.set("value", std::move(value)); }

    kit::Map record;
};

// Uniform name to record, in insertion order.
using Uniforms = kit::OrderedMap<std::string, std::shared_ptr<Uniform>>;

} // namespace lib3d
