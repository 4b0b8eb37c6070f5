#include "engine/BaseObject.h"

#include "engine/Camera.h"
#include "engine/Input.h"
#include "engine/Space.h"
#include "engine/System.h"
#include "engine/Trigger.h"
#include "engine/World.h"
#include "engine/detail/Registry.h"
#include "kit/Checked.h"
#include "kit/Console.h"
#include "kit/Errors.h"
#include "kit/NumberText.h"
#include "lib3d/addons/utils/SkeletonUtils.h"
#include "lib3d/cameras/Camera.h"
#include "lib3d/core/Object3D.h"
#include "lib3d/materials/MeshBasicMaterial.h"
#include "lib3d/math/Color.h"
#include "lib3d/math/Vector2.h"
#include "lib3d/objects/raycast/Raycaster.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

constexpr const char* TimersKey = "timers";

BaseObjectState& state() {
    return World::current().state.baseObject;
}

template <class List, class Ptr>
bool contains(const List& list, const Ptr& obj) {
    return std::any_of(list.begin(), list.end(),
                       [&obj](const auto& e) { return detail::sameOwner(e, obj); });
}

bool contains(const std::vector<TriggerEntry>& list, const BaseObject::Obj& obj) {
    return std::any_of(list.begin(), list.end(), [&obj](const TriggerEntry& e) {
        return detail::sameOwner(e.object(), obj);
    });
}

double reach(const kit::Value& v, const char* name) {
    if (!v.isNumber()) {
        throw kit::ArgumentError(std::string("BaseObject.setDistanceTrigger: ") + name +
                                 " must be a number");
    }
    return v.asDouble();
}

template <class T>
std::shared_ptr<T> extraObject(const lib3d::Object3D& obj, const char* key) {
    const kit::Value* v = obj.extra().find(key);
    return v != nullptr ? v->get<T>() : nullptr;
}

// Hidden, or under a hidden ancestor (the scene itself not counted).
bool hiddenInScene(const lib3d::Object3D& obj, const lib3d::Object3D* scene) {
    for (const lib3d::Object3D* node = &obj; node != nullptr && node != scene;
         node = node->parent()) {
        if (!node->visible) {
            return true;
        }
    }
    return false;
}

// Every mesh of the subtree, the node itself first.
void forEachMesh(lib3d::Object3D& root, const std::function<void(lib3d::Object3D&)>& fn) {
    root.traverse([&fn](lib3d::Object3D& node) {
        if (node.isMesh()) {
            fn(node);
        }
    });
}

BaseObject::Obj highlightCopy(const lib3d::Object3D& obj) {
    return extraObject<lib3d::Object3D>(obj, "select");
}

std::optional<double> numberOrNull(const lib3d::Object3D& obj, const char* key) {
    const kit::Value* v = obj.extra().find(key);
    if (v == nullptr || !v->isNumber()) {
        return std::nullopt;
    }
    return v->asDouble();
}

constexpr size_t NoEntry = SIZE_MAX;

// Whether the camera at world (cx, cy) stands in the trigger's box around the node: the east edge
// open, the other three closed. World (x, y) of a scene point (x, y, z) is (x, -z).
bool inBox(const DistanceTriggerFields& t, const lib3d::Object3D& node, double cx, double cy) {
    const auto& o = node.position();
    const double ox = o.x, oy = -o.z;
    return ox - t.wdist <= cx && cx < ox + t.edist && oy - t.sdist <= cy && cy <= oy + t.ndist;
}

// The walk's fast part: from `from` down, the first entry the full step must see (its side of the
// box changed, it is borrowed, or, with CheckDeaths, its object is gone), or NoEntry. Without
// CheckDeaths every object must be known alive. It runs no handler, so nothing can change the list
// under it and it may walk it by pointer without re-reading its size. Kept out of line: inlined
// into the walk, the camera's coordinates went to the stack and the scan took a fifth longer.
template <bool CheckDeaths>
[[gnu::noinline]] size_t nextToStep(const std::vector<TriggerEntry>& list, size_t from, double cx,
                                    double cy) {
    const TriggerEntry* const first = list.data();
    for (const TriggerEntry* e = first + from;; --e) {
        if ((CheckDeaths && e->object().expired()) || e->borrowed ||
            inBox(e->fields, *e->node, cx, cy) != e->fields.inside) {
            return static_cast<size_t>(e - first);
        }
        if (e == first) {
            return NoEntry;
        }
    }
}

// Enters the object in the tested list with its trigger; a node in the list is watched, so the walk
// learns of its death without testing its weak pointer.
void enterTrigger(std::vector<TriggerEntry>& list, const BaseObject::Obj& obj,
                  std::shared_ptr<DistanceTrigger> trigger) {
    obj->watchDeath();
    list.emplace_back(obj, obj.get(), std::move(trigger));
}

} // namespace

int64_t delayMilliseconds(double seconds) {
    const double ms = seconds * 1000;
    if (std::isnan(ms)) {
        return 0;
    }
    return kit::roundToInt(std::clamp(ms, 0.0, 2147483647.0));
}

void BaseObject::addTimer(const std::shared_ptr<lib3d::Object3D>& obj,
                          const std::shared_ptr<kit::TimerHandle>& timer) {
    if (!obj || !timer) {
        return;
    }
    kit::Value* slot = obj->extra().find(TimersKey);
    if (slot == nullptr || !slot->isList()) {
        slot = &obj->extra().set(TimersKey, kit::List{});
    }
    kit::List& timers = slot->asList();
    for (const auto& held : timers) {
        if (held.identity() == timer.get()) {
            return;
        }
    }
    timers.emplace_back(timer);
}

void BaseObject::removeTimer(lib3d::Object3D& obj, const kit::TimerHandle* timer) {
    kit::Value* slot = obj.extra().find(TimersKey);
    if (slot == nullptr || !slot->isList()) {
        return;
    }
    kit::List& timers = slot->asList();
    auto it = std::find_if(timers.begin(), timers.end(),
                           [timer](const kit::Value& v) { return v.identity() == timer; });
    if (it != timers.end()) {
        timers.erase(it);
    }
}

std::shared_ptr<kit::TimerHandle> BaseObject::runLater(const std::shared_ptr<lib3d::Object3D>& obj,
                                                       double seconds, Step step) {
    auto holder = std::make_shared<kit::TimerHandle>();
    std::weak_ptr<lib3d::Object3D> weakObj = obj;
    std::weak_ptr<kit::TimerHandle> weakHolder = holder;
    *holder = World::current().runAfter(delayMilliseconds(seconds),
                                        [weakObj, weakHolder, step = std::move(step)] {
                                            auto target = weakObj.lock();
                                            if (!target) {
                                                return;
                                            }
                                            if (auto self = weakHolder.lock()) {
                                                BaseObject::removeTimer(*target, self.get());
                                            }
                                            step(target);
                                        });
    addTimer(obj, holder);
    return holder;
}

// --- distance triggers ---

void BaseObject::setDistanceTrigger(const Obj& obj, const DistanceTriggerOptions& o) {
    const bool all = !o.dist.isAbsent();
    if (!all &&
        (o.ndist.isAbsent() || o.edist.isAbsent() || o.sdist.isAbsent() || o.wdist.isAbsent())) {
        throw kit::ArgumentError(
                "BaseObject.setDistanceTrigger: give dist or all of ndist, edist, sdist and wdist");
    }
    const double n = reach(all ? o.dist : o.ndist, "ndist");
    const double e = reach(all ? o.dist : o.edist, "edist");
    const double so = reach(all ? o.dist : o.sdist, "sdist");
    const double w = reach(all ? o.dist : o.wdist, "wdist");
    auto& list = state().triggers;
    for (auto& entry : list) {
        if (detail::sameOwner(entry.object(), obj)) {
            DistanceTrigger& t = *entry.trigger();
            t.ndist = n;
            t.edist = e;
            t.sdist = so;
            t.wdist = w;
            t.ignoreifhidden = o.ignoreifhidden;
            return;
        }
    }
    if (!all) {
        kit::console::log("ndist" + kit::valueText(o.ndist) + " edist" + kit::valueText(o.edist) +
                          " sdist" + kit::valueText(o.sdist) + " wdist" + kit::valueText(o.wdist));
    }
    auto trigger = std::make_shared<DistanceTrigger>(n, e, so, w, o.ignoreifhidden);
    obj->extra().set("trigger", trigger);
    enterTrigger(list, obj, std::move(trigger));
}

void BaseObject::disableDistanceTrigger(const Obj& obj) {
    auto& list = state().triggers;
    std::erase_if(list,
                  [&obj](const TriggerEntry& e) { return detail::sameOwner(e.object(), obj); });
}

void BaseObject::reenableDistanceTrigger(const Obj& obj) {
    auto& list = state().triggers;
    if (contains(list, obj)) {
        return;
    }
    auto trigger = extraObject<DistanceTrigger>(*obj, "trigger");
    if (!trigger) {
        return;
    }
    enterTrigger(list, obj, std::move(trigger));
}

bool BaseObject::inTriggers(const lib3d::Object3D& obj) {
    const auto& list = state().triggers;
    return std::any_of(list.begin(), list.end(), [&obj](const TriggerEntry& e) {
        return e.node == &obj && !e.object().expired();
    });
}

void BaseObject::update() {
    const auto& camera = Camera::camera();
    if (!camera) {
        throw kit::StateError("BaseObject.update before Camera.init");
    }
    auto& s = state();
    auto& list = s.triggers;
    // While no watched node has died since the list was last known to hold only live objects, the
    // scan tests no weak pointer. A handler may free one: the count is read again after each.
    const uint64_t deaths = lib3d::Object3D::watchedDeaths();
    bool checkDeaths = deaths != s.triggersCleanAt;
    // The camera is read again after a handler ran, since a handler may move it.
    double cx = camera->position().x, cy = -camera->position().z;
    for (size_t i = list.size(); i-- > 0;) {
        if (i >= list.size()) {
            continue;
        }
        i = checkDeaths ? nextToStep<true>(list, i, cx, cy) : nextToStep<false>(list, i, cx, cy);
        if (i == NoEntry) {
            break;
        }
        TriggerEntry& entry = list[i];
        if (entry.object().expired()) {
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        DistanceTriggerFields& t = entry.triggerFields();
        const lib3d::Object3D& node = *entry.node;
        const bool in = inBox(t, node, cx, cy);
        // Visibility matters only for a change: a hidden object's trigger keeps its state.
        if (in == t.inside || (t.ignoreifhidden && !node.visible)) {
            continue;
        }
        t.inside = in;
        // The handlers may change the list (and free the entry): keep the trigger alive.
        std::shared_ptr<DistanceTrigger> keep = entry.trigger();
        keep->trigger(in);
        cx = camera->position().x;
        cy = -camera->position().z;
        checkDeaths = checkDeaths || lib3d::Object3D::watchedDeaths() != deaths;
    }
    // Every entry left was seen alive or added alive, unless a watched node died during the walk.
    if (lib3d::Object3D::watchedDeaths() == deaths) {
        s.triggersCleanAt = deaths;
    }
}

// --- touch triggers ---

void BaseObject::setTouchTrigger(const Obj& obj) {
    disableTouchTrigger(obj);
    auto trigger = std::make_shared<TouchTrigger>();
    obj->traverse([&trigger](lib3d::Object3D& node) { node.extra().set("touchtrigger", trigger); });
    obj->extra().set("touchtrigger", trigger);
    state().touchtriggers.push_back(obj);
}

void BaseObject::disableTouchTrigger(const Obj& obj) {
    std::erase_if(state().touchtriggers,
                  [&obj](const WeakObject& e) { return detail::sameOwner(e, obj); });
}

double& BaseObject::touchthreshold() {
    return state().touchthreshold;
}

bool BaseObject::touchup(int64_t starttime, const WebPointerEvent& event, const Obj& scene,
                         double width, double height) {
    if (!(width > 0) || !(height > 0)) {
        return false;
    }
    const double elapsed = static_cast<double>(System::currentMilliseconds() - starttime);
    if (!(elapsed > state().touchthreshold * 1000)) {
        return false;
    }
    const auto& camera = Camera::camera();
    if (!camera) {
        throw kit::StateError("BaseObject.touchup before Camera.init");
    }
    auto& ray = state().ray;
    if (!ray) {
        ray = std::make_unique<lib3d::Raycaster>();
    }
    const kit::Value action = kit::Value::of(event);
    std::vector<std::shared_ptr<TouchTrigger>> fired;
    for (const double offset : {-1.0, 0.0}) {
        const lib3d::Vector2 pick((event.clientX + offset) / width * 2 - 1,
                                  -((event.clientY + offset) / height) * 2 + 1);
        ray->setFromCamera(pick, camera);
        // Handlers may take objects out of the scene: every hit object is held for the pass.
        std::vector<Obj> hits;
        for (const auto& hit : ray->intersectObjects(scene->children(), true)) {
            if (hit.object != nullptr) {
                hits.push_back(
                        std::static_pointer_cast<lib3d::Object3D>(hit.object->shared_from_this()));
            }
        }
        for (const auto& hit : hits) {
            if (hiddenInScene(*hit, scene.get())) {
                continue;
            }
            auto trigger = extraObject<TouchTrigger>(*hit, "touchtrigger");
            if (!trigger || std::find(fired.begin(), fired.end(), trigger) != fired.end()) {
                continue;
            }
            kit::console::log("touched trigger in here");
            fired.push_back(trigger);
            trigger->trigger(action);
        }
        if (!fired.empty()) {
            break;
        }
    }
    return !fired.empty();
}

// --- highlights ---

void BaseObject::setHighlight(const Obj& obj, const Obj& scene, const lib3d::Color& color,
                              double opacity) {
    auto material = std::make_shared<lib3d::MeshBasicMaterial>(
            kit::Map{{"color", kit::Value::of(color)}, {"side", 1}});
    material->opacity = opacity;
    material->transparent = true;
    obj->extra().set("deselectopacity", kit::Value());
    obj->extra().set("deselectscale", kit::Value());
    // An animated character gets a copy with its own skeleton, so the copy does not follow the
    // source's bones once it is placed apart.
    Obj copy =
            obj->extra().find("animations") ? lib3d::SkeletonUtils::clone(obj) : obj->clone(true);
    obj->extra().set("select", copy);
    if (Space::inHide(*obj) && obj->parent() == scene.get()) {
        if (const kit::Value* dist = obj->extra().find("cameradist")) {
            copy->extra().set("cameradist", *dist);
        }
        World::current().state.space.hideobjects.push_back(copy);
    }
    const kit::Value* isplane = obj->extra().find("isplane");
    if (isplane != nullptr && isplane->isBool() && isplane->asBool() && !copy->children().empty()) {
        material->side = lib3d::FrontSide;
        const Obj first = copy->children()[0];
        const double w = first->scale().x;
        const double h = first->scale().y;
        const double t = 0.025;
        for (int i = 0; i < 3; ++i) {
            copy->add(first->clone(true));
        }
        const auto& strips = copy->children();
        strips[1]->scale().y = h * t;
        strips[1]->position().y = -h / 2 + h * t / 2;
        strips[2]->scale().x = w * t;
        strips[2]->position().z = -w / 2 + w * t / 2;
        strips[3]->scale().x = w * t;
        strips[3]->position().z = w / 2 - w * t / 2;
        strips[0]->scale().y = h * t;
        strips[0]->position().y = h / 2 - h * t / 2;
    }
    setHighLightScale(obj, 1.05);
    copy->visible = false;
    forEachMesh(*copy, [&material](lib3d::Object3D& mesh) { mesh.material = material; });
    scene->add(copy);
    auto& list = state().highlightobjects;
    if (!contains(list, obj)) {
        list.push_back(obj);
    }
}

void BaseObject::highlight(const Obj& obj, double opacity, double scale) {
    Obj copy = highlightCopy(*obj);
    if (!copy) {
        return;
    }
    // Share one vector. The object's own would tie the object's life to the copy, which the
    // object holds under "select", so it first gets a vector of its own.
    std::shared_ptr<lib3d::Vector3> position = obj->positionPtr();
    if (detail::sameOwner(position, obj)) {
        position = std::make_shared<lib3d::Vector3>(obj->position());
        obj->setPosition(position);
    }
    copy->setPosition(position);
    copy->visible = true;
    setHighLightScale(obj, scale);
    setHighLightOpacity(obj, opacity);
}

void BaseObject::setHighLightScale(const Obj& obj, double scale) {
    Obj copy = highlightCopy(*obj);
    if (!copy) {
        return;
    }
    if (obj->extra().find("selectx") == nullptr) {
        obj->extra().set("selectx", obj->scale().x);
        obj->extra().set("selecty", obj->scale().y);
        obj->extra().set("selectz", obj->scale().z);
    }
    copy->scale().set(numberOrNull(*obj, "selectx").value_or(1) * scale,
                      numberOrNull(*obj, "selecty").value_or(1) * scale,
                      numberOrNull(*obj, "selectz").value_or(1) * scale);
}

void BaseObject::setHighLightOpacity(const Obj& obj, double opacity) {
    Obj copy = highlightCopy(*obj);
    if (!copy) {
        return;
    }
    forEachMesh(*copy, [opacity](lib3d::Object3D& mesh) {
        if (auto material = mesh.material.get<lib3d::Material>()) {
            material->opacity = opacity;
        }
    });
}

void BaseObject::deselectHighLight(const Obj& obj) {
    if (auto scale = numberOrNull(*obj, "deselectscale")) {
        setHighLightScale(obj, *scale);
    }
    if (auto opacity = numberOrNull(*obj, "deselectopacity")) {
        setHighLightOpacity(obj, *opacity);
    }
}

void BaseObject::deselectHighLights() {
    auto& list = state().highlightobjects;
    for (size_t i = 0; i < list.size(); ++i) {
        if (auto obj = list[i].lock()) {
            deselectHighLight(obj);
        }
    }
}

} // namespace engine
