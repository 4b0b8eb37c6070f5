#include "engine/Texture.h"

#include "engine/System.h"
#include "engine/World.h"
#include "engine/detail/Registry.h"
#include "kit/Console.h"
#include "lib3d/core/Object3D.h"
#include "lib3d/materials/Material.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

std::vector<OpacityLerp>& fades() {
    return World::current().state.texture.lerpopacityobjects;
}

lib3d::Material* singleMaterial(const lib3d::Object3D& node) {
    return node.material.get<lib3d::Material>().get();
}

// Walks the node and its descendants, node first, depth first; unlike traverse it needs no
// mutable node.
template <class Fn>
void walk(const lib3d::Object3D& node, const Fn& fn) {
    fn(node);
    for (const auto& child : node.children()) {
        walk(*child, fn);
    }
}

using detail::fractionOf;

double numberOr(const lib3d::Object3D& obj, const char* key, double fallback) {
    const kit::Value* v = obj.extra.find(key);
    if (v == nullptr || !v->isNumber()) {
        return fallback;
    }
    const double d = v->asDouble();
    return std::isnan(d) ? fallback : d;
}

} // namespace

void Texture::opacityLerp(const Obj& obj, double seconds) {
    const int64_t now = System::currentMilliseconds();
    const double initial = obj->visible ? getOpacity(*obj) : 0.0;
    obj->extra.set("lerpfromtimeopacity", now);
    obj->extra.set("lerptotimeopacity", seconds);
    obj->extra.set("lerpinitialopacity", initial);
    obj->extra.set("lerpfinalopacity", 1.0);
    auto& list = fades();
    auto it = std::find_if(list.begin(), list.end(),
                           [&](const OpacityLerp& e) { return detail::sameOwner(e.object, obj); });
    OpacityLerp& entry = it != list.end() ? *it : list.emplace_back();
    entry = OpacityLerp{obj, now, seconds, initial, 1.0};
}

double Texture::getOpacity(const lib3d::Object3D& obj) {
    double opacity = 1.0;
    walk(obj, [&opacity](const lib3d::Object3D& node) {
        if (const lib3d::Material* m = singleMaterial(node)) {
            opacity = m->opacity;
        }
    });
    return opacity;
}

double Texture::getInitialOpacity(const Obj& obj) {
    const kit::Value* name = obj->extra.find("configname");
    if (name != nullptr && name->isString() && name->asString() == "table") {
        kit::console::log("get init");
    }
    if (const kit::Value* stored = obj->extra.find("lerpinitialopacityfirst")) {
        return stored->isNumber() ? stored->asDouble() : getOpacity(*obj);
    }
    const double opacity = getOpacity(*obj);
    obj->extra.set("lerpinitialopacityfirst", opacity);
    return opacity;
}

void Texture::setOpacity(lib3d::Object3D& obj, double opacity) {
    walk(obj, [opacity](const lib3d::Object3D& node) {
        if (lib3d::Material* m = singleMaterial(node)) {
            m->opacity = opacity;
            m->transparent = true;
        }
    });
}

void Texture::update() {
    auto& list = fades();
    const int64_t now = System::currentMilliseconds();
    for (size_t i = list.size(); i-- > 0;) {
        if (i >= list.size()) {
            continue;
        }
        const OpacityLerp& e = list[i];
        auto obj = e.object.lock();
        if (!obj) {
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        // The keys are the fade's truth (a caller may retarget it, to 0 for a fade-out); the
        // entry's copies stand in for a key that is missing or not a number.
        const double from = numberOr(*obj, "lerpfromtimeopacity", static_cast<double>(e.fromTime));
        const double seconds = numberOr(*obj, "lerptotimeopacity", e.seconds);
        const double initial = numberOr(*obj, "lerpinitialopacity", e.initial);
        const double target = numberOr(*obj, "lerpfinalopacity", e.target);
        const double f = fractionOf(from, seconds, now);
        if (f >= 1) {
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            setOpacity(*obj, target);
            obj->visible = target > 0;
        } else {
            const double opacity = initial + f * (target - initial);
            obj->visible = opacity > 0;
            setOpacity(*obj, opacity);
        }
    }
}

bool Texture::inLerp(const lib3d::Object3D& obj) {
    const auto& list = fades();
    return std::any_of(list.begin(), list.end(),
                       [&obj](const OpacityLerp& e) { return e.object.lock().get() == &obj; });
}

} // namespace engine
