/*
 * Turns the scene's lights into the lists of records that the lit shaders read. setup sorts the
 * lights, writes colours, cones, falloffs and shadow values into records cached by light id, pads
 * the point and spot lists with unlit records, and takes a new version only when the list lengths
 * change. setupView then fills in the positions and directions as seen by one camera. It walks the
 * same lights again and finds their records by position alone, so it needs a preceding setup and
 * the list in the order setup left it.
 */
#include "lib3d/renderers/webgl/WebGLLights.h"

#include "kit/Errors.h"
#include "lib3d/cameras/Camera.h"
#include "lib3d/core/ListFunctions.h"
#include "lib3d/core/RendererServices.h"
#include "lib3d/lights/Light.h"
#include "lib3d/lights/LightShadow.h"
#include "lib3d/textures/Texture.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

namespace lib3d {

// A shader's field is looked up by name, so these strings have to match the names asked for; an
// unknown name gives an empty value.
kit::Value DirectionalLightUniforms::member(std::string_view name) {
    if (name == "direction") {
        return share(direction);
    }
    if (name == "color") {
        return share(color);
    }
    return {};
}

kit::Value SpotLightUniforms::member(std::string_view name) {
    if (name == "position") {
        return share(position);
    }
    if (name == "direction") {
        return share(direction);
    }
    if (name == "color") {
        return share(color);
    }
    if (name == "distance") {
        return distance;
    }
    if (name == "coneCos") {
        return coneCos;
    }
    if (name == "penumbraCos") {
        return penumbraCos;
    }
    if (name == "decay") {
        return decay;
    }
    return {};
}

kit::Value PointLightUniforms::member(std::string_view name) {
    if (name == "position") {
        return share(position);
    }
    if (name == "color") {
        return share(color);
    }
    if (name == "distance") {
        return distance;
    }
    if (name == "decay") {
        return decay;
    }
    return {};
}

kit::Value LightShadowUniforms::member(std::string_view name) {
    // A record made for a light kind without shadows answers no name, although its fields exist.
    if (kind == Kind::None) {
        return {};
    }
    if (name == "shadowBias") {
        return shadowBias;
    }
    if (name == "shadowNormalBias") {
        return shadowNormalBias;
    }
    if (name == "shadowRadius") {
        return shadowRadius;
    }
    if (name == "shadowMapSize") {
        return kit::Value(shadowMapSize);
    }
    // Only point lights have these two: setup writes them for no other kind, so a Plain record
    // answers them with an empty value.
    if (kind == Kind::Point) {
        if (name == "shadowCameraNear") {
            return shadowCameraNear;
        }
        if (name == "shadowCameraFar") {
            return shadowCameraFar;
        }
    }
    return {};
}

namespace {

// The record of the light's kind for a cached record; a record of another kind is replaced.
template <class Record>
std::shared_ptr<Record> typed(std::shared_ptr<UniformStruct>& slot) {
    // The cast gives null both for an empty slot and for a record of another type, so one test
    // covers first use and a changed kind.
    auto record = std::dynamic_pointer_cast<Record>(slot);
    if (!record) {
        record = std::make_shared<Record>();
        slot = record;
    }
    return record;
}

// Where a light goes in the state. Hemisphere, probe and rect-area lights have no kind in this
// scene model.
enum class LightSlot { None, Ambient, Directional, Spot, Point };

// There is no default case, so a compiler that checks enum switches can point out a kind missing
// from the list. What ends up as None, a plain Light included, makes setup throw, while setupView
// passes over it.
LightSlot slotOf(const Light& light) {
    switch (light.kind()) {
        case NodeKind::AmbientLight:
            return LightSlot::Ambient;
        case NodeKind::DirectionalLight:
            return LightSlot::Directional;
        case NodeKind::SpotLight:
            return LightSlot::Spot;
        case NodeKind::PointLight:
            return LightSlot::Point;
        case NodeKind::Object3D:
        case NodeKind::Group:
        case NodeKind::Scene:
        case NodeKind::Bone:
        case NodeKind::Mesh:
        case NodeKind::SkinnedMesh:
        case NodeKind::Line:
        case NodeKind::LineSegments:
        case NodeKind::LineLoop:
        case NodeKind::Points:
        case NodeKind::Sprite:
        case NodeKind::Camera:
        case NodeKind::PerspectiveCamera:
        case NodeKind::OrthographicCamera:
        case NodeKind::CubeCamera:
        case NodeKind::Light:
            return LightSlot::None;
    }
    return LightSlot::None;
}

LightShadowUniforms::Kind shadowKind(LightSlot slot) {
    switch (slot) {
        case LightSlot::Directional:
        case LightSlot::Spot:
            return LightShadowUniforms::Kind::Plain;
        case LightSlot::Point:
            return LightShadowUniforms::Kind::Point;
        case LightSlot::None:
        case LightSlot::Ambient:
            return LightShadowUniforms::Kind::None;
    }
    return LightShadowUniforms::Kind::None;
}

} // namespace

// The slot is handed to typed by reference, so a record made there stays in the cache and the
// light gets the same one at the next setup. Ambient lights get null and no cache entry, because
// setup sums them into one colour instead.
std::shared_ptr<UniformStruct> UniformsCache::get(const Light& light) {
    switch (slotOf(light)) {
        case LightSlot::Directional:
            return typed<DirectionalLightUniforms>(lights[light.id]);
        case LightSlot::Spot:
            return typed<SpotLightUniforms>(lights[light.id]);
        case LightSlot::Point:
            return typed<PointLightUniforms>(lights[light.id]);
        case LightSlot::None:
        case LightSlot::Ambient:
            return nullptr;
    }
    return nullptr;
}

std::shared_ptr<LightShadowUniforms> ShadowUniformsCache::get(const Light& light) {
    const LightShadowUniforms::Kind kind = shadowKind(slotOf(light));
    std::shared_ptr<LightShadowUniforms>& slot = lights[light.id];
    // The kind decides which names the record answers, so a record of another kind is replaced,
    // not refilled.
    if (!slot || slot->kind != kind) {
        slot = std::make_shared<LightShadowUniforms>(kind);
    }
    return slot;
}

// One counter serves all states, so two states whose counts changed do not get the same number
// from setup.
int64_t LightState::nextVersion = LightState::kFirstVersion;

LightState::LightState() {
    auto list = [] { return std::make_shared<kit::SharedList>(); };
    // These three lists get their full length here because setup assigns to their items by index
    // and never grows them.
    ambient = std::make_shared<kit::SharedList>(kit::List{0.0, 0.0, 0.0});
    lit = std::make_shared<kit::SharedList>(kit::List{int64_t{0}, int64_t{0}});
    declared = std::make_shared<kit::SharedList>(kit::List{int64_t{0}, int64_t{0}});
    probe = list();
    directional = list();
    directionalShadow = list();
    directionalShadowMap = list();
    directionalShadowMatrix = list();
    spot = list();
    spotShadow = list();
    spotShadowMap = list();
    spotShadowMatrix = list();
    rectArea = list();
    point = list();
    pointShadow = list();
    pointShadowMap = list();
    pointShadowMatrix = list();
    hemi = list();
}

WebGLLights::WebGLLights(std::shared_ptr<WebGLCapabilities> capabilities)
    : capabilities(std::move(capabilities)) {
    // setup only sets these vectors back to zero in place, so they have to exist before its first
    // call.
    for (int i = 0; i < 9; ++i) {
        state.probe->items.push_back(kit::Value::of(math::Vector3(0, 0, 0)));
    }
    // The entries past the lit lights: black, so that they add exactly nothing, with every other
    // value keeping each shader term finite (0 times anything else would be NaN): a unit behind the
    // camera in view space, where no fragment of a perspective view lies (no zero-length direction
    // to it), no cut-off and no decay (a falloff of exactly 1), a cone that lets no angle through.
    unlitPoint->color.setRGB(0, 0, 0);
    unlitPoint->position.set(0, 0, 1);
    unlitSpot->position.set(0, 0, 1);
    unlitSpot->direction.set(0, 0, 1);
    // 1 is the cosine of 0, a cone with no opening.
    unlitSpot->coneCos = 1;
    unlitSpot->penumbraCos = 1;
}

namespace {

// Callers write upwards from 0 without gaps, so the index is either an existing entry or the one
// just past the end.
void put(kit::SharedList& list, int64_t index, kit::Value value) {
    listSetter(list.items, index, std::move(value));
}

// A resize would also lengthen a short list with empty values; setup has written at least `length`
// entries by the time it calls this.
void truncate(kit::SharedList& list, int64_t length) {
    list.items.resize(static_cast<size_t>(length));
}

double required(const std::optional<double>& field, const Light& light, const char* name) {
    // Only an absent value fails; a stored 0 is accepted.
    if (!field) {
        throw kit::StateError(" WebGLLights: the " + light.type + " " + light.name + " has no " +
                              name + " ");
    }
    return *field;
}

LightShadow& requiredShadow(const Light& light) {
    if (!light.shadow) {
        throw kit::StateError(" WebGLLights: the " + light.type + " " + light.name +
                              " casts a shadow but has none ");
    }
    return *light.shadow;
}

const Object3D& requiredTarget(const Light& light) {
    if (!light.target) {
        throw kit::StateError(" WebGLLights: the " + light.type + " " + light.name +
                              " has no target ");
    }
    return *light.target;
}

// Fills the light's shadow record and its entry `index` of the three shadow lists.
std::shared_ptr<LightShadowUniforms> writeShadow(ShadowUniformsCache& cache, const Light& light,
                                                 int64_t index, kit::SharedList& shadows,
                                                 kit::SharedList& maps, kit::SharedList& matrices) {
    const std::shared_ptr<LightShadow>& shadow = light.shadow;
    // Called for its check alone: it throws before anything is read through the pointer. The
    // shared pointer itself is still needed for the entries below.
    requiredShadow(light);
    auto record = cache.get(light);
    record->shadowBias = shadow->bias;
    record->shadowNormalBias = shadow->normalBias;
    record->shadowRadius = shadow->radius;
    // The shadow's own vector and matrix, so that later changes of them reach the shaders.
    record->shadowMapSize = std::shared_ptr<math::Vector2>(shadow, &shadow->mapSize);
    put(shadows, index, kit::Value(record));
    // A shadow without a map still takes its place, with an empty value, so that the three lists
    // stay in step.
    put(maps, index, shadow->map ? kit::Value(shadow->map->texture) : kit::Value());
    // The entry points at the matrix but shares ownership of the whole shadow, which therefore
    // lives as long as the entry does.
    put(matrices, index, kit::Value(std::shared_ptr<math::Matrix4>(shadow, &shadow->shadowMatrix)));
    return record;
}

void scaledColour(math::Color& out, const Light& light) {
    // The product goes into the record and leaves the light's colour alone: a channel of 0.5 at
    // intensity 2 becomes about 3.14, so values above 1 are normal.
    out.copy(light.color()).multiplyScalar(light.intensity * std::numbers::pi);
}

// The count a kind's list takes for `lit` lights after `before` (-1 before the first setup).
int64_t countFor(int64_t lit, int64_t before, int64_t step, bool hold) {
    // A step of 0 or less would break the division below; 1 means no padding.
    step = std::max<int64_t>(step, 1);
    // A kind without lights gets no padding at all, even when holding.
    if (lit == 0) {
        return 0;
    }
    // Holding keeps the count steady while lights come and go near a boundary. With step 4 and 8
    // before, 4 to 8 lit lights stay at 8, 3 drop to 4 and 9 rise to 12. The -1 before the first
    // setup can't match, as `lit` is at least 1 here.
    if (hold && lit <= before && lit >= before - step) {
        return before;
    }
    // Rounds up to a multiple of the step: 5 lights at step 4 give 8 / 4 * 4 = 8.
    return (lit + step - 1) / step * step;
}

// Writes the unlit record into the entries from `lit` up to `count`.
void fill(kit::SharedList& list, int64_t lit, int64_t count, const kit::Value& unlit) {
    for (int64_t i = lit; i < count; ++i) {
        put(list, i, unlit);
    }
}

} // namespace

// Reorders the caller's vector in place. Unsupported or incomplete lights make it throw before the
// counts are compared, so hash and version then keep their old values.
void WebGLLights::setup(std::vector<std::shared_ptr<Light>>& lights) {
    for (kit::Value& v : state.probe->items) {
        v.as<math::Vector3>()->set(0, 0, 0);
    }
    // Shadow casters go first so that a light's index in its kind's list is also its index in the
    // shadow lists. With directional lights A (no shadow) and B (shadow), B becomes 0 and A
    // becomes 1, and the shadow lists hold one entry. The stable sort otherwise keeps the given
    // order.
    std::stable_sort(lights.begin(), lights.end(),
                     [](const std::shared_ptr<Light>& a, const std::shared_ptr<Light>& b) {
                         return a->castShadow && !b->castShadow;
                     });

    // The first three count the entries written for each kind, the next three how many of those
    // cast shadows.
    int64_t d = 0, s = 0, p = 0;
    int64_t nD = 0, nS = 0, nP = 0;
    double r = 0, g = 0, b = 0;
    for (const std::shared_ptr<Light>& lightPtr : lights) {
        const Light& light = *lightPtr;
        switch (slotOf(light)) {
            case LightSlot::Ambient: {
                const math::Color& c = light.color();
                const double scale = light.intensity * std::numbers::pi;
                // Ambient lights have no record of their own: however many there are, they add up
                // to a single colour.
                r += c.r * scale;
                g += c.g * scale;
                b += c.b * scale;
                break;
            }
            case LightSlot::Directional: {
                // The static cast relies on the cache choosing the record type through the same
                // slotOf as this switch.
                auto record = std::static_pointer_cast<DirectionalLightUniforms>(cache.get(light));
                scaledColour(record->color, light);
                if (light.castShadow) {
                    writeShadow(shadowCache, light, d, *state.directionalShadow,
                                *state.directionalShadowMap, *state.directionalShadowMatrix);
                    ++nD;
                }
                // The index moves on only now, because the shadow entry above had to use the same
                // one.
                put(*state.directional, d++, kit::Value(record));
                break;
            }
            case LightSlot::Spot: {
                auto record = std::static_pointer_cast<SpotLightUniforms>(cache.get(light));
                // Still in world space; setupView replaces it with the position relative to the
                // camera.
                record->position.setFromMatrixPosition(light.matrixWorld);
                scaledColour(record->color, light);
                // No distance means no cut-off, written as 0 as for point lights: a null here would
                // fail the float upload of every lit draw.
                record->distance = light.distance.value_or(0.0);
                const double angle = required(light.angle, light, "angle");
                record->coneCos = std::cos(angle);
                // The penumbra is the share of the angle over which the light fades. An angle of
                // 60 degrees (given in radians) with penumbra 0.5 gives coneCos 0.5 and
                // penumbraCos cos 30, about 0.87; with penumbra 0 both are equal and the edge is
                // hard.
                record->penumbraCos =
                        std::cos(angle * (1 - required(light.penumbra, light, "penumbra")));
                record->decay = required(light.decay, light, "decay");
                if (light.castShadow) {
                    writeShadow(shadowCache, light, s, *state.spotShadow, *state.spotShadowMap,
                                *state.spotShadowMatrix);
                    ++nS;
                }
                put(*state.spot, s++, kit::Value(record));
                break;
            }
            case LightSlot::Point: {
                auto record = std::static_pointer_cast<PointLightUniforms>(cache.get(light));
                scaledColour(record->color, light);
                record->distance = light.distance.value_or(0.0);
                record->decay = required(light.decay, light, "decay");
                if (light.castShadow) {
                    auto shadowRecord =
                            writeShadow(shadowCache, light, p, *state.pointShadow,
                                        *state.pointShadowMap, *state.pointShadowMatrix);
                    // The shadow can be read without a test here, since writeShadow has thrown if
                    // it was null.
                    const Camera* camera = light.shadow->camera.get();
                    if (!camera) {
                        throw kit::StateError(" WebGLLights: the shadow of " + light.name +
                                              " has no camera ");
                    }
                    shadowRecord->shadowCameraNear = camera->near();
                    shadowRecord->shadowCameraFar = camera->far();
                    ++nP;
                }
                put(*state.point, p++, kit::Value(record));
                break;
            }
            case LightSlot::None:
                throw kit::ArgumentError(" WebGLLigts type: " + light.type +
                                         " is not support ..... ");
        }
    }

    // The ambient colour is no part of the counts, so changing it leaves the version alone.
    state.ambient->items[0] = r;
    state.ambient->items[1] = g;
    state.ambient->items[2] = b;

    // Filled every time: an entry whose light went is unlit again.
    const int64_t litPoints = p, litSpots = s;
    // The hash still holds the previous setup's counts here, which countFor needs for holding.
    // From here on `p` and `s` include the unlit entries.
    p = countFor(litPoints, state.hash.pointLength, countSteps.point, countSteps.hold);
    s = countFor(litSpots, state.hash.spotLength, countSteps.spot, countSteps.hold);
    fill(*state.point, litPoints, p, kit::Value(unlitPoint));
    fill(*state.spot, litSpots, s, kit::Value(unlitSpot));
    // Written before the early return below, because the lit number can change while the declared
    // one does not: at step 4, going from 2 to 3 point lights leaves 4 declared.
    state.lit->items[0] = litPoints;
    state.lit->items[1] = litSpots;
    state.declared->items[0] = p;
    state.declared->items[1] = s;

    const LightCounts counts{d, p, s, 0, 0, nD, nP, nS};
    // Colours, positions and shadow settings may have changed all the same; they are already in
    // the records, and the version stands for the counts only.
    if (counts == state.hash) {
        return;
    }
    // Entries from a longer earlier list are still there: going from 3 directional lights to 1
    // leaves two old records to cut off.
    truncate(*state.directional, d);
    truncate(*state.spot, s);
    truncate(*state.rectArea, 0);
    truncate(*state.point, p);
    truncate(*state.hemi, 0);
    truncate(*state.directionalShadow, nD);
    truncate(*state.directionalShadowMap, nD);
    truncate(*state.pointShadow, nP);
    truncate(*state.pointShadowMap, nP);
    truncate(*state.spotShadow, nS);
    truncate(*state.spotShadowMap, nS);
    truncate(*state.directionalShadowMatrix, nD);
    truncate(*state.pointShadowMatrix, nP);
    truncate(*state.spotShadowMatrix, nS);
    // Hash and version change together, so a new version always means other counts than at the
    // setup before.
    state.hash = counts;
    state.version = LightState::nextVersion++;
}

namespace {

template <class Record>
Record& entry(const kit::SharedList& list, int64_t index) {
    // Either failure below means that setupView was given more lights of a kind, or other ones,
    // than setup last saw.
    if (static_cast<size_t>(index) >= list.items.size()) {
        throw kit::StateError(
                " WebGLLights.setupView: the light list does not match the last setup ");
    }
    auto record = list.items[static_cast<size_t>(index)].get<Record>();
    if (!record) {
        throw kit::StateError(
                " WebGLLights.setupView: the light list does not match the last setup ");
    }
    return *record;
}

} // namespace

// Writes only into existing records, so list lengths and version stay as setup left them. It can
// run again for another camera without a new setup, but the records then hold that camera's
// values.
void WebGLLights::setupView(const std::vector<std::shared_ptr<Light>>& lights,
                            const Camera& camera) {
    const math::Matrix4& view = camera.matrixWorldInverse;
    int64_t d = 0, s = 0, p = 0;
    for (const std::shared_ptr<Light>& lightPtr : lights) {
        const Light& light = *lightPtr;
        switch (slotOf(light)) {
            case LightSlot::Directional: {
                auto& record = entry<DirectionalLightUniforms>(*state.directional, d++);
                // Light position minus target position points from the target towards the light: a
                // light at (0, 10, 0) aimed at (0, 4, 0) gives (0, 6, 0), which is then turned
                // into view space.
                record.direction.setFromMatrixPosition(light.matrixWorld);
                // A scratch vector, overwritten for each light; nothing is kept in it between
                // lights.
                vector3.setFromMatrixPosition(requiredTarget(light).matrixWorld);
                record.direction.sub(vector3);
                record.direction.transformDirection(view);
                break;
            }
            case LightSlot::Spot: {
                auto& record = entry<SpotLightUniforms>(*state.spot, s++);
                // Read afresh from the light's matrix and not from the record, which may already
                // be in view space from an earlier call; applying the view to that would transform
                // it twice.
                record.position.setFromMatrixPosition(light.matrixWorld);
                record.position.applyMatrix4(view);
                // Both ends are taken in world space again, because the record's position has just
                // been moved to view space.
                record.direction.setFromMatrixPosition(light.matrixWorld);
                vector3.setFromMatrixPosition(requiredTarget(light).matrixWorld);
                record.direction.sub(vector3);
                record.direction.transformDirection(view);
                break;
            }
            case LightSlot::Point: {
                auto& record = entry<PointLightUniforms>(*state.point, p++);
                record.position.setFromMatrixPosition(light.matrixWorld);
                record.position.applyMatrix4(view);
                break;
            }
            case LightSlot::None:
            // Ambient light has no place or direction, and no index to move on.
            case LightSlot::Ambient:
                break;
        }
    }
}

} // namespace lib3d
