/*
 * Turns the JSON configuration asset into scene objects. loadconfig parses and checks the
 * document; getObjects3d then builds one template per usable part of a named entry, and
 * createClone makes the copies that are placed. Static placements get their copies once, at load.
 * Pooled placements are just recorded as positions, and showPoolsObjects moves a limited set of
 * copies to those nearest the given point. Templates and copies are linked through their extra
 * data: "object" leads from a template to its part, "object3d" from a copy to its template.
 */
#include "engine/Config.h"

#include "engine/Actor.h"
#include "engine/Camera.h"
#include "engine/ColorLib.h"
#include "engine/Light.h"
#include "engine/Math.h"
#include "engine/Plane.h"
#include "engine/Space.h"
#include "engine/Sprite.h"
#include "engine/System.h"
#include "engine/Texture.h"
#include "engine/World.h"
#include "engine/detail/ConfigCheck.h"
#include "kit/Console.h"
#include "kit/Json.h"
#include "kit/NumberText.h"
#include "lib3d/cameras/Camera.h"
#include "lib3d/core/Object3D.h"
#include "lib3d/lights/Light.h"
#include "lib3d/objects/Group.h"
#include "platform/AssetBundle.h"
#include "platform/Platform.h"

#include <algorithm>
#include <cmath>

namespace engine {

using detail::copiesOf;
using detail::isTrue;
using detail::numberAt;
using detail::pointOf;
using detail::textAt;
using lib3d::Object3D;
using lib3d::math::Vector3;

namespace {

ConfigState& state() {
    return World::current().state.config;
}

FireFactory& fireFactorySlot() {
    // One slot for the whole process, unlike state(), which belongs to the current World: a
    // registered maker stays when the World changes.
    static FireFactory factory;
    return factory;
}

const kit::Map& emptyMap() {
    static const kit::Map map;
    return map;
}

// The loaded document, an object; kit::StateError before loadconfig.
const std::shared_ptr<kit::Value>& document(const char* operation) {
    const auto& doc = state().config;
    if (!doc || !doc->isMap()) {
        throw kit::StateError(std::string(operation) + ": the configuration asset is not loaded");
    }
    // This is a reference to the state's own pointer, so a later loadconfig changes what it refers
    // to. A caller that suspends and still needs the same document has to copy the pointer, as
    // createPoolObjects does.
    return doc;
}

// The list under the key, or null.
kit::List* listIn(kit::Map& map, const char* key) {
    kit::Value* v = map.find(key);
    return v != nullptr && v->isList() ? &v->asList() : nullptr;
}

kit::Map* mapIn(kit::Map& map, const char* key) {
    kit::Value* v = map.find(key);
    return v != nullptr && v->isMap() ? &v->asMap() : nullptr;
}

// The name of an entry or placement that is not ignored, or none.
std::optional<std::string> nameOf(const kit::Value& item) {
    if (!item.isMap() || isTrue(item.asMap(), "ignore")) {
        return std::nullopt;
    }
    const kit::Value* name = item.asMap().find("name");
    return name != nullptr && name->isString() ? std::optional(name->asString()) : std::nullopt;
}

bool named(const kit::Value& item, const std::string& name) {
    // An ignored or nameless item yields no name, and an empty optional equals no string, so such
    // an item does not match even an empty name.
    return nameOf(item) == name;
}

// The part entry a template was built from; null for any other object.
Config::MapPtr partOf(const Object3D* templ) {
    if (templ == nullptr) {
        return nullptr;
    }
    const kit::Value* v = templ->extra().find("object");
    return v != nullptr ? v->get<kit::Map>() : nullptr;
}

const kit::Map& partMapOf(const Config::Obj& templ) {
    // The local pointer ends with this function, but the template's extra still holds the part.
    // The returned reference is therefore good for as long as the caller keeps the template and
    // its "object" entry.
    const Config::MapPtr part = partOf(templ.get());
    return part ? *part : emptyMap();
}

// Writes the default when the key is absent or null.
void defaultTo(kit::Map& part, const char* key, kit::Value value) {
    // The default goes into the loaded document itself, so setScale and getTurn later read it from
    // the same part, and building the template a second time finds the key already set.
    const kit::Value* v = part.find(key);
    if (v == nullptr || v->isAbsent()) {
        part.set(key, std::move(value));
    }
}

// Raises the group's first child (the sprite or the board) inside the group.
void raise(const Config::Obj& group, std::optional<double> z) {
    if (z && !group->children().empty()) {
        group->children().front()->position().y += *z;
    }
}

uint32_t opaqueColour(const kit::Map& part, const char* key, uint32_t fallback) {
    const std::string text = textAt(part, key);
    if (!part.contains(key)) {
        return fallback;
    }
    // The colour reader keeps 24 bits, so the alpha byte is free to be set here: "#FF8800" becomes
    // 0xFFFF8800, and the alpha digits of an eight-digit text have no effect.
    return 0xFF000000u | static_cast<uint32_t>(ColorLib::colorFromHexString(text).getHex());
}

// The random spread of a placement: r * range - range / 2 per axis, r uniform in [0, 1).
void spread(const kit::Map& placement, Vector3& point) {
    if (auto rx = numberAt(placement, "rx")) {
        // With rx 4 the offset lies between -2 and 2, and a draw of 0.75 moves the point by 1. An
        // axis without its key keeps the exact coordinate and uses up no random number.
        point.x += Math::random() * *rx - *rx / 2;
    }
    if (auto ry = numberAt(placement, "ry")) {
        point.y += Math::random() * *ry - *ry / 2;
    }
    if (auto rz = numberAt(placement, "rz")) {
        point.z += Math::random() * *rz - *rz / 2;
    }
}

// The template of one part (null when the part is skipped). Defaults are written into the part.
kit::Future<Config::Obj> buildTemplate(Config::MapPtr part, std::string name) {
    // The coroutine holds the part pointer by value, which keeps this reference valid across every
    // co_await below.
    kit::Map& p = *part;
    const std::string type = textAt(p, "type");
    const std::optional<double> z = numberAt(p, "z");
    const bool ambient = !p.contains("ambient") || isTrue(p, "ambient");
    const std::string texture = textAt(p, "texture");
    const double width = numberAt(p, "width").value_or(0);
    const double height = numberAt(p, "height").value_or(0);
    if (type == "sprite") {
        Config::Obj flip;
        // A sprite with randommirroru gets a second, mirrored template. It travels in the extra of
        // the plain one, and createClone picks between the two for each copy.
        if (isTrue(p, "randommirroru")) {
            flip = co_await Sprite::loadSprite(texture, width, height,
                                               {.ambient = ambient, .flipx = true});
            raise(flip, z);
        }
        defaultTo(p, "s", 1.0);
        Config::Obj sprite =
                co_await Sprite::loadSprite(texture, width, height, {.ambient = ambient});
        raise(sprite, z);
        sprite->extra().set("randommirror", flip != nullptr);
        // Without a mirrored template this stores a null object; createClone tests for that before
        // using it.
        sprite->extra().set("spriteflip", kit::Value(flip));
        co_return sprite;
    }
    // Text boards share the type "plane" with textured ones, so this test has to come before the
    // plain plane branch, which would otherwise take them.
    if (type == "plane" && p.contains("text")) {
        defaultTo(p, "s", 1.0);
        const std::string text = textAt(p, "text");
        Config::Obj plane = co_await Plane::makeTextPlane(
                text, opaqueColour(p, "color", 0xFFFFFFFF),
                opaqueColour(p, "backgroundcolor", 0xFF000000),
                numberAt(p, "backgroundopacity").value_or(1), numberAt(p, "fontsize").value_or(20),
                numberAt(p, "w").value_or(200));
        raise(plane, z);
        defaultTo(p, "t", 0);
        co_return plane;
    }
    if (type == "plane") {
        defaultTo(p, "s", 1.0);
        Config::Obj plane = co_await Plane::loadPlane(texture, width, height, ambient);
        raise(plane, z);
        defaultTo(p, "t", 0);
        co_return plane;
    }
    if (type == "model") {
        const std::string filename = textAt(p, "filename");
        std::optional<std::string> skin;
        if (p.contains("texture")) {
            skin = texture;
        }
        const std::optional<std::string> emissive =
                p.contains("emissive") ? std::optional(textAt(p, "emissive")) : std::nullopt;
        Config::Obj model = co_await Model::createModel(filename, skin);
        if (emissive) {
            Texture::setEmissive(*model, ColorLib::colorFromHexString(*emissive));
        }
        defaultTo(p, "s", 1.0);
        if (z) {
            model->position().y += *z;
        }
        defaultTo(p, "t", 0);
        co_return model;
    }
    if (type == "pointlight") {
        defaultTo(p, "color", "#FFFFFF");
        // An empty node stands in for the light. createClone reads the part and makes a separate
        // light for each copy, so there is nothing to load here.
        co_return std::make_shared<Object3D>();
    }
    if (type == "fire") {
        // Dropping the part here keeps getObjects3d from returning a fire template that
        // createClone could not turn into a fire; createClone throws when no maker is set.
        if (!fireFactorySlot()) {
            kit::console::log("config: no fire maker is registered; the fire of " + name +
                              " is left out");
            co_return nullptr;
        }
        co_return std::make_shared<Object3D>();
    }
    kit::console::log("config: the part of type \"" + type + "\" of " + name + " is left out");
    co_return nullptr;
}

// The pool of that name and size, made and appended when there is none.
PoolObject& poolFor(const std::string& name, int64_t poolsize, const kit::Map& group) {
    auto& pools = state().poolObjects;
    for (const auto& pool : pools) {
        // Name and size together identify a pool. Groups of equal size share one pool for a name,
        // and the group that came first sets its maxdistance; groups of sizes 5 and 10 give the
        // same name two pools.
        if (pool->name == name && pool->poolsize == poolsize) {
            return *pool;
        }
    }
    auto pool = std::make_shared<PoolObject>();
    pool->poolsize = poolsize;
    pool->maxdistance = numberAt(group, "maxdistance").value_or(0);
    pool->name = name;
    pools.push_back(pool);
    // The reference outlasts growth of the list, because the list holds pointers and the pool
    // itself does not move.
    return *pool;
}

bool hasPosition(const Object3D& copy) {
    return copy.extra().find("hasposition") != nullptr;
}

// One pool's share of the refresh.
void refresh(PoolObject& pool, double x, double y) {
    auto& positions = pool.positions;
    if (positions.empty()) {
        return;
    }
    const size_t count = positions.size();
    const size_t poolsize = static_cast<size_t>(std::max<int64_t>(pool.poolsize, 0));
    // |dx| + |dy| of finite numbers is never NaN (at worst infinite), so the order is strict weak.
    auto nearer = [x, y](const Position& a, const Position& b) {
        return std::abs(a.position.x - x) + std::abs(a.position.y - y) <
               std::abs(b.position.x - x) + std::abs(b.position.y - y);
    };
    // A full sort runs once the point is more than 5 away on either axis from where the last one
    // ran, or whenever there are fewer than three positions per copy. Otherwise just the front of
    // the list is reordered. With 10 copies and 100 positions, a move of 3 sorts the first 20
    // entries; with 25 positions each refresh sorts them all.
    if (std::abs(x - pool.lastsortx) > 5 || std::abs(y - pool.lastsorty) > 5 ||
        static_cast<double>(count) < 3.0 * static_cast<double>(poolsize)) {
        std::sort(positions.begin(), positions.end(), nearer);
        pool.lastsortx = x;
        pool.lastsorty = y;
    } else {
        // Comparing with half the count before doubling keeps 2 * poolsize from overflowing or
        // reaching past the end of the list.
        const size_t candidates = poolsize > count / 2 ? count : 2 * poolsize;
        std::sort(positions.begin(), positions.begin() + static_cast<std::ptrdiff_t>(candidates),
                  nearer);
    }
    if (pool.maxdistance != 0) {
        // The order uses |dx| + |dy| but the limit is a straight-line distance: offsets of 3 and 4
        // rank as 7 and measure 5. When the front position is at or beyond the limit, the pool is
        // left exactly as it was; a maxdistance of 0 switches the test off.
        const double dx = positions.front().position.x - x;
        const double dy = positions.front().position.y - y;
        if (std::sqrt(dx * dx + dy * dy) >= pool.maxdistance) {
            return;
        }
    }
    // Positions that fell out of the nearest poolsize give up their copies first. Clearing the
    // mark is what lets the loop below find those copies again, so this has to run before it.
    for (size_t i = poolsize; i < count; ++i) {
        if (auto& held = positions[i].object) {
            held->extra().erase("hasposition");
            held = nullptr;
        }
    }
    const auto& objects = pool.objects;
    size_t next = 0;
    for (size_t j = 0; j < poolsize && j < count; ++j) {
        Position& place = positions[j];
        // A place that already has its copy keeps it untouched, so objects that stay near are not
        // scaled and turned anew with fresh random values.
        if (place.object) {
            continue;
        }
        // The index moves forward only. Copies behind it are marked or were handed out in this
        // pass, so each copy is examined for the mark just once or is skipped for good.
        while (next < objects.size() && hasPosition(*objects[next])) {
            ++next;
        }
        // There can be fewer copies than places while createPoolObjects is still making them. The
        // place stays empty and gets another chance at a later refresh.
        if (next == objects.size()) {
            continue;
        }
        const Config::Obj& copy = objects[next++];
        copy->extra().set("hasposition", true);
        place.object = copy;
        const kit::Value* templ = copy->extra().find("object3d");
        // A reused copy still has the scale of its former place. setScale overwrites it instead of
        // multiplying, so nothing accumulates over many moves.
        Config::setScaleTurn(templ != nullptr ? templ->get<Object3D>() : nullptr,
                             place.positionjson ? *place.positionjson : emptyMap(), copy);
        Space::worldToLocalSurfaceObj(copy, place.position.x, place.position.y, place.position.z);
        copy->visible = true;
    }
}

} // namespace

// --- class-level state ---

std::shared_ptr<kit::Value>& Config::config() {
    return state().config;
}

std::vector<std::shared_ptr<PoolObject>>& Config::poolObjects() {
    return state().poolObjects;
}

double& Config::lastposx() {
    return state().lastposx;
}

double& Config::lastposy() {
    return state().lastposy;
}

void Config::setFireFactory(FireFactory factory) {
    fireFactorySlot() = std::move(factory);
}

bool Config::hasFireFactory() {
    return static_cast<bool>(fireFactorySlot());
}

// --- the asset and its templates ---

kit::Future<void> Config::loadconfig() {
    const platform::SharedBytes bytes = co_await platform::services().requireAssets().load(path);
    kit::Value decoded;
    try {
        decoded = kit::parseJson(
                std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    } catch (const kit::FormatError& e) {
        throw kit::FormatError(std::string(path) + ": not JSON: " + e.what());
    }
    // The state changes only after parsing and checking have succeeded, so a failed load leaves
    // the earlier document in place. Parts handed out before keep the old document alive through
    // their own pointers.
    state().config = std::make_shared<kit::Value>(detail::checkConfig(std::move(decoded), path));
}

Config::MapPtr Config::getObjectByName(const std::string& name) {
    const auto& doc = document("Config.getObjectByName");
    if (kit::List* objects = listIn(doc->asMap(), "objects")) {
        for (kit::Value& entry : *objects) {
            if (named(entry, name)) {
                // The pointer addresses the entry but shares ownership of the whole document, so
                // it stays valid after another loadconfig. When several usable entries have the
                // same name, the first one wins.
                return MapPtr(doc, &entry.asMap());
            }
        }
    }
    return nullptr;
}

kit::Future<std::vector<Config::Obj>> Config::getObjects3d(std::string name) {
    std::vector<Obj> templates;
    const MapPtr entry = getObjectByName(name);
    kit::List* parts = entry ? listIn(*entry, "object") : nullptr;
    if (parts == nullptr) {
        co_return templates;
    }
    // The entry (and so its part list) stays as it is while the parts load: only the parts
    // themselves take defaults.
    for (size_t i = 0; i < parts->size(); ++i) {
        kit::Value& item = (*parts)[i];
        if (!item.isMap() || isTrue(item.asMap(), "ignore")) {
            continue;
        }
        MapPtr part(entry, &item.asMap());
        // Parts load one after another, so the templates come out in the order of the parts.
        // createPoolObjects relies on that when it takes the first.
        Obj templ = co_await buildTemplate(part, name);
        if (!templ) {
            continue;
        }
        // partOf finds the part through this key, and the stored pointer also keeps the document
        // alive for as long as the template holds it.
        templ->extra().set("object", kit::Value(part));
        templ->extra().set("configname", name);
        templates.push_back(std::move(templ));
    }
    co_return templates;
}

kit::Future<Config::Obj> Config::createClone(Obj templ) {
    if (!templ) {
        throw kit::ArgumentError("Config.createClone: no template");
    }
    const kit::Map& part = partMapOf(templ);
    const std::string type = textAt(part, "type");
    Obj copy;
    if (type == "sprite") {
        Obj source = templ;
        if (isTrue(templ->extra(), "randommirror")) {
            const kit::Value* flip = templ->extra().find("spriteflip");
            // A draw above 0.5 takes the mirrored template. That one has no "object" of its own,
            // so the type and the part are read from the plain template, and "object3d" below
            // points to the plain one as well.
            if (Math::random() > 0.5 && flip != nullptr && flip->is<Object3D>()) {
                source = flip->get<Object3D>();
            }
        }
        copy = Sprite::cloneSprite(source);
    } else if (type == "pointlight") {
        const lib3d::Color colour = part.contains("color")
                                            ? ColorLib::colorFromHexString(textAt(part, "color"))
                                            : lib3d::Color(0xFFFFFF);
        auto light = std::make_shared<lib3d::PointLight>(kit::Value::of(colour));
        if (auto intensity = numberAt(part, "intensity")) {
            light->intensity = *intensity;
        }
        if (auto distance = numberAt(part, "distance")) {
            light->distance = *distance;
        }
        // Flicker first, so that both lists record the part's intensity as the light's own.
        if (isTrue(part, "flicker")) {
            Light::addFlicker(light);
        }
        if (isTrue(part, "nightonly")) {
            Light::addNightOnly(light);
        }
        copy = light;
    } else if (type == "fire") {
        // A local copy of the maker stays alive while its coroutine runs, even if setFireFactory
        // replaces the registered one in the meantime.
        const FireFactory factory = fireFactorySlot();
        if (!factory) {
            throw kit::StateError("Config.createClone: no fire maker is registered");
        }
        const std::optional<double> s = numberAt(part, "s");
        const std::optional<double> z = numberAt(part, "z");
        std::shared_ptr<ConfigFire> fire = co_await factory(Camera::camera());
        auto group = std::make_shared<lib3d::Group>();
        if (Obj mesh = fire ? fire->mesh() : nullptr) {
            // The part's scale is applied to the mesh here because setScaleTurn leaves fires
            // alone; a scale in the placement therefore does not affect a fire.
            if (s) {
                mesh->scale().set(*s, *s, *s);
            }
            if (z) {
                mesh->position().y = *z;
            }
            group->add(mesh);
        }
        if (fire) {
            Updateables::add(fire);
        }
        // When the maker returns nothing the copy is an empty group, so callers still get an
        // object they can place.
        copy = group;
    } else {
        copy = templ->clone(true);
    }
    copy->extra().set("object3d", templ);
    co_return copy;
}

kit::Future<void> Config::createAllObjects(Obj scene) {
    // The names are gathered before the first co_await, so no iterator into the document is held
    // while objects load.
    std::vector<std::string> names;
    if (kit::List* objects = listIn(document("Config.createAllObjects")->asMap(), "objects")) {
        for (const kit::Value& entry : *objects) {
            if (auto name = nameOf(entry)) {
                names.push_back(*name);
            }
        }
    }
    for (const std::string& name : names) {
        co_await createStaticObjectsByName(name, scene);
    }
}

// --- static placements and pools ---

kit::Value Config::getStaticPositionByName(const std::string& name) {
    kit::List found;
    kit::Map& top = document("Config.getStaticPositionByName")->asMap();
    kit::Map* positions = mapIn(top, "positions");
    if (kit::List* statics = positions ? listIn(*positions, "staticpositions") : nullptr) {
        for (const kit::Value& placement : *statics) {
            if (named(placement, name)) {
                found.push_back(placement);
            }
        }
    }
    // Missing "positions" or "staticpositions" give an empty list, not an error.
    // createStaticObjectsByName depends on the key being there and reads it without a null test.
    return kit::Map{{"positions", kit::Value(std::move(found))}};
}

kit::Future<void> Config::createStaticObjectsByName(std::string name, Obj scene) {
    const int64_t start = System::currentMilliseconds();
    const kit::Value found = getStaticPositionByName(name);
    const kit::List& placements = found.asMap().find("positions")->asList();
    // The templates load only when there is something to place, so an object used just in pools
    // costs nothing here.
    if (!placements.empty()) {
        const std::vector<Obj> templates = co_await getObjects3d(name);
        for (const Obj& templ : templates) {
            const kit::Map& part = partMapOf(templ);
            for (const kit::Value& item : placements) {
                const kit::Map& placement = item.asMap();
                const std::optional<Vector3> point = pointOf(placement);
                // A placement without a usable point gets zero copies.
                const int64_t copies = point ? copiesOf(placement) : 0;
                for (int64_t i = 0; i < copies; ++i) {
                    Obj copy = co_await createClone(templ);
                    copy->extra().set("configname", name);
                    setScaleTurn(templ, placement, copy);
                    Vector3 at = *point;
                    // The part's own offset shifts the point before the random spread: placement x
                    // 10, part x 2 and rx 4 put the copy between 10 and 14.
                    at.x += numberAt(part, "x").value_or(0);
                    at.y += numberAt(part, "y").value_or(0);
                    spread(placement, at);
                    if (auto d = numberAt(placement, "d")) {
                        Space::worldToLocalSurfaceObjHide(copy, at.x, at.y, at.z, *d);
                    } else {
                        Space::worldToLocalSurfaceObj(copy, at.x, at.y, at.z);
                    }
                    scene->add(copy);
                }
            }
        }
    }
    const int64_t elapsed = System::currentMilliseconds() - start;
    kit::console::log("config time to load " + name + " " +
                      kit::numberText(static_cast<double>(elapsed) / 1000));
}

kit::Future<void> Config::createPoolObjects(Obj scene) {
    // Copying the pointer keeps this document alive across the loads below, and every recorded
    // position shares its ownership through positionjson.
    const std::shared_ptr<kit::Value> doc = document("Config.createPoolObjects");
    kit::Map& top = doc->asMap();
    kit::Map* positions = mapIn(top, "positions");
    kit::List* groups = positions ? listIn(*positions, "poolpositions") : nullptr;
    kit::List* objects = listIn(top, "objects");
    if (groups == nullptr || objects == nullptr) {
        co_return;
    }
    for (const kit::Value& entry : *objects) {
        const std::optional<std::string> entryName = nameOf(entry);
        if (!entryName) {
            continue;
        }
        const std::string& name = *entryName;
        kit::console::log("pool position" + name);
        for (kit::Value& group : *groups) {
            const std::optional<int64_t> poolsize =
                    group.isMap() ? detail::poolSizeOf(group.asMap()) : std::nullopt;
            kit::List* places = poolsize ? listIn(group.asMap(), "positions") : nullptr;
            if (places == nullptr) {
                continue;
            }
            for (kit::Value& item : *places) {
                if (!named(item, name)) {
                    continue;
                }
                const kit::Map& placement = item.asMap();
                PoolObject& pool = poolFor(name, *poolsize, group.asMap());
                const std::optional<Vector3> point = pointOf(placement);
                const int64_t copies = point ? copiesOf(placement) : 0;
                for (int64_t i = 0; i < copies; ++i) {
                    Vector3 at = *point;
                    // The spread is drawn once per recorded position, so a place stays at the same
                    // spot each time a copy returns to it. Random scale and turn are drawn again
                    // at each assignment.
                    spread(placement, at);
                    // A spread past the largest double would make the refresh's order undefined.
                    if (std::isfinite(at.x) && std::isfinite(at.y) && std::isfinite(at.z)) {
                        pool.positions.push_back({at, nullptr, MapPtr(doc, &item.asMap())});
                    }
                }
            }
        }
    }
    // One template list per name; the copies are made of its first part.
    const std::vector<std::shared_ptr<PoolObject>> pools = state().poolObjects;
    std::vector<std::string> names;
    for (const auto& pool : pools) {
        if (std::find(names.begin(), names.end(), pool->name) == names.end()) {
            names.push_back(pool->name);
        }
    }
    for (const std::string& name : names) {
        const std::vector<Obj> templates = co_await getObjects3d(name);
        if (templates.empty()) {
            continue;
        }
        for (const auto& pool : pools) {
            if (pool->name != name) {
                continue;
            }
            // This tops the pool up to its size instead of adding a fixed number, so a pool that
            // already has all its copies gets no more.
            while (static_cast<int64_t>(pool->objects.size()) < pool->poolsize) {
                Obj copy = co_await createClone(templates.front());
                // A pooled copy stays hidden until refresh gives it a place.
                copy->visible = false;
                pool->objects.push_back(copy);
                scene->add(copy);
            }
        }
    }
}

void Config::showPoolsObjects(double x, double y) {
    ConfigState& s = state();
    // Moves of 1 or less on both axes are ignored, but the last point is stored only after a
    // refresh, so small steps add up: from x 10, a step to 10.8 does nothing and the next to 11.6
    // refreshes. Points that are not finite are refused because they would break the sort order in
    // refresh.
    if (!std::isfinite(x) || !std::isfinite(y) ||
        !(std::abs(x - s.lastposx) > 1 || std::abs(y - s.lastposy) > 1)) {
        return;
    }
    // By index, read afresh: a pool is never added during the refresh, but nothing relies on it.
    for (size_t i = 0; i < s.poolObjects.size(); ++i) {
        if (const std::shared_ptr<PoolObject> pool = s.poolObjects[i]) {
            refresh(*pool, x, y);
        }
    }
    s.lastposx = x;
    s.lastposy = y;
}

// --- scale and turn of a placed copy ---

void Config::setScaleTurn(const Obj& templ, const kit::Map& placement, const Obj& obj) {
    const std::string type = textAt(partMapOf(templ), "type");
    if (type == "sprite") {
        // A sprite turns by the placement's own t alone; the part's t, the random rt, pitch and
        // roll are not applied to it.
        setScale(templ, placement, obj);
        if (auto t = numberAt(placement, "t")) {
            Space::objTurn(obj, *t);
        }
    } else if (type != "pointlight" && type != "fire") {
        setScale(templ, placement, obj);
        Space::setTurnPitchRoll(obj, getTurn(templ, placement), getPitch(templ, placement),
                                getRoll(templ, placement));
    }
}

void Config::setScale(const Obj& templ, const kit::Map& placement, const Obj& obj) {
    const kit::Map& part = partMapOf(templ);
    const double s = numberAt(part, "s").value_or(1);
    // Part and placement each use their axis value before their common s, and the two results are
    // multiplied. Part s 2 and sz 3 with placement s 0.5 and sx 2 give x 4, y 1 and z 1.5, stored
    // in the scene as (4, 1.5, 1).
    double x = numberAt(part, "sx").value_or(s);
    double y = numberAt(part, "sy").value_or(s);
    double z = numberAt(part, "sz").value_or(s);
    const std::optional<double> all = numberAt(placement, "s");
    auto factor = [&placement, &all](const char* key) {
        return numberAt(placement, key).value_or(all.value_or(1));
    };
    x *= factor("sx");
    y *= factor("sy");
    z *= factor("sz");
    if (auto rs = numberAt(placement, "rs")) {
        // One factor for all three axes keeps the proportions; rs 0.4 gives a factor from 0.8 up
        // to 1.2.
        const double m = 1 + Math::random() * *rs - *rs / 2;
        x *= m;
        y *= m;
        z *= m;
    }
    // The scene's vertical axis takes the height scale, its depth axis the world y scale.
    obj->scale().set(x, z, y);
}

double Config::getTurn(const Obj& templ, const kit::Map& placement) {
    double turn = numberAt(partMapOf(templ), "t").value_or(0);
    if (auto rt = numberAt(placement, "rt")) {
        // Part t 30, placement t 10 and rt 20 give a turn between 30 and 50 degrees.
        turn += Math::random() * *rt - *rt / 2;
    }
    return turn + numberAt(placement, "t").value_or(0);
}

double Config::getPitch(const Obj& templ, const kit::Map& placement) {
    return numberAt(partMapOf(templ), "pitch").value_or(0) +
           numberAt(placement, "pitch").value_or(0);
}

double Config::getRoll(const Obj& templ, const kit::Map& placement) {
    return numberAt(partMapOf(templ), "roll").value_or(0) + numberAt(placement, "roll").value_or(0);
}

} // namespace engine
