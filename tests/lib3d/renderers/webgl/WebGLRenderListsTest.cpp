// Render lists and render states: caching per scene and depth, the three lists, the two sort
// orders (NaN depths included) and the pool's clean-up; render states' light lists.
#include "lib3d/renderers/webgl/WebGLRenderLists.h"

#include "kit/Errors.h"
#include "lib3d/lights/Light.h"
#include "lib3d/materials/MeshBasicMaterial.h"
#include "lib3d/objects/Mesh.h"
#include "lib3d/renderers/webgl/WebGLRenderStates.h"
#include "lib3d/scenes/Scene.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace lib3d::test {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Drawable {
    std::shared_ptr<Mesh> mesh = std::make_shared<Mesh>();
    std::shared_ptr<Material> material;
};

class WebGLRenderListTest : public ::testing::Test {
protected:
    // An object with the render order given and a material (new, or shared with `sameAs`).
    Drawable make(int64_t renderOrder = 0, bool transparent = false,
                  std::shared_ptr<Material> material = nullptr) {
        Drawable d;
        d.mesh->renderOrder = renderOrder;
        d.material = material ? material : std::make_shared<MeshBasicMaterial>();
        d.material->transparent = transparent;
        return d;
    }
    void push(const Drawable& d, double z) {
        list.push(d.mesh, d.mesh->geometry, d.material, std::nullopt, z);
    }
    static std::vector<int64_t> ids(const std::vector<RenderItem*>& items) {
        std::vector<int64_t> out;
        for (const RenderItem* item : items) {
            out.push_back(item->object->id);
        }
        return out;
    }

    WebGLRenderList list;
};

TEST(WebGLRenderListsCache, FirstRequestAtAnyDepthIsPositionZeroThenDepthsAppend) {
    WebGLRenderLists lists;
    WebGLRenderStates states(nullptr, nullptr);
    auto shared = std::make_shared<Scene>();
    auto otherShared = std::make_shared<Scene>();
    Scene& scene = *shared;
    Scene& other = *otherShared;

    WebGLRenderList& first = lists.get(scene, 2);
    WebGLRenderState& firstState = states.get(scene, 2);
    // Only one entry is stored, so depth 2 appends a second at position 1.
    WebGLRenderList& second = lists.get(scene, 2);
    WebGLRenderState& secondState = states.get(scene, 2);
    EXPECT_NE(&first, &second);
    EXPECT_NE(&firstState, &secondState);
    EXPECT_EQ(&lists.get(scene, 0), &first);
    EXPECT_EQ(&lists.get(scene, 1), &second);
    EXPECT_EQ(&states.get(scene), &firstState);
    EXPECT_EQ(&states.get(scene, 1), &secondState);
    EXPECT_NE(&lists.get(other, 0), &first);

    lists.dispose();
    states.dispose();
    // A new list after dispose (the old one is gone, so only depth identity can be checked).
    EXPECT_EQ(&lists.get(scene, 0), &lists.get(scene, 0));
}

// Lists and states go with their scene: what a gone scene's last call held (its objects and
// lights) is let go at the next request of any scene. A scene no shared pointer holds could not
// be told when it goes, and is refused.
TEST(WebGLRenderListsCache, EntriesGoWithTheirScene) {
    WebGLRenderLists lists;
    WebGLRenderStates states(nullptr, nullptr);
    auto kept = std::make_shared<Scene>();
    auto gone = std::make_shared<Scene>();
    auto mesh = std::make_shared<Mesh>();
    auto light = std::make_shared<AmbientLight>(kit::Value(0xffffff));
    lists.get(*gone, 0).push(mesh, mesh->geometry, std::make_shared<MeshBasicMaterial>(),
                             std::nullopt, 0);
    states.get(*gone, 0).pushLight(light);
    lists.get(*kept, 0);
    states.get(*kept, 0);
    EXPECT_EQ(lists.size(), 2u);
    EXPECT_EQ(states.size(), 2u);

    const std::weak_ptr<Mesh> weakMesh = mesh;
    const std::weak_ptr<Light> weakLight = light;
    mesh.reset();
    light.reset();
    gone.reset();
    lists.get(*kept, 0);
    states.get(*kept, 0);
    EXPECT_EQ(lists.size(), 1u);
    EXPECT_EQ(states.size(), 1u);
    EXPECT_TRUE(weakMesh.expired());
    EXPECT_TRUE(weakLight.expired());

    Scene plain;
    EXPECT_THROW(lists.get(plain, 0), kit::ArgumentError);
    EXPECT_THROW(states.get(plain, 0), kit::ArgumentError);
}

TEST_F(WebGLRenderListTest, PushSortsIntoTheThreeLists) {
    Drawable opaque = make();
    Drawable transparent = make(0, true);
    Drawable transmissive = make(0, true);
    transmissive.material->setTransmission(0.5);
    push(opaque, 0);
    push(transparent, 0);
    push(transmissive, 0);
    EXPECT_EQ(ids(list.opaque), std::vector<int64_t>{opaque.mesh->id});
    EXPECT_EQ(ids(list.transparent), std::vector<int64_t>{transparent.mesh->id});
    // Transmission wins over transparency.
    EXPECT_EQ(ids(list.transmissive), std::vector<int64_t>{transmissive.mesh->id});
}

TEST_F(WebGLRenderListTest, SortOrders) {
    struct Case {
        const char* name;
        bool transparent;
        std::vector<int64_t> renderOrders;
        std::vector<double> depths;
        bool sharedMaterial;
        std::vector<size_t> expected; // indices into the pushed items
    };
    const std::vector<Case> cases = {
            {"opaque: nearer first", false, {0, 0}, {0.7, 0.2}, true, {1, 0}},
            {"opaque: equal depth, smaller id first", false, {0, 0}, {0.5, 0.5}, true, {0, 1}},
            {"transparent: farther first", true, {0, 0}, {0.2, 0.7}, true, {1, 0}},
            {"opaque: render order over depth", false, {1, 0, 0}, {0.1, 0.9, 0.5}, true, {2, 1, 0}},
            {"transparent: render order over depth", true, {1, 0}, {0.9, 0.1}, true, {1, 0}},
            {"opaque: material id before depth", false, {0, 0}, {0.9, 0.1}, false, {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        list.init();
        auto material = std::make_shared<MeshBasicMaterial>();
        std::vector<Drawable> drawables;
        for (size_t i = 0; i < c.depths.size(); ++i) {
            drawables.push_back(
                    make(c.renderOrders[i], c.transparent, c.sharedMaterial ? material : nullptr));
            push(drawables.back(), c.depths[i]);
        }
        list.sort();
        std::vector<int64_t> expected;
        for (size_t i : c.expected) {
            expected.push_back(drawables[i].mesh->id);
        }
        EXPECT_EQ(ids(c.transparent ? list.transparent : list.opaque), expected);
    }
}

// A later frame reuses the last sort's places when they still hold; its order is always the one
// a new list would give the same pushes, ties included (a mesh drawn in two groups of one
// material): a frame whose last places no longer hold is sorted from its pushed order.
TEST_F(WebGLRenderListTest, LaterFramesSortAsANewListWould) {
    struct Push {
        size_t drawable;
        double z;
        int64_t group; // the group's start, or -1 for none
    };
    struct Case {
        const char* name;
        std::vector<Push> first;
        std::vector<Push> second;
    };
    const std::vector<Case> cases = {
            {"the same pushes",
             {{0, 1, -1}, {1, 3, -1}, {2, 2, -1}},
             {{0, 1, -1}, {1, 3, -1}, {2, 2, -1}}},
            {"depths changed",
             {{0, 1, -1}, {1, 3, -1}, {2, 2, -1}},
             {{0, 3, -1}, {1, 1, -1}, {2, 2, -1}}},
            {"fewer pushes", {{0, 1, -1}, {1, 3, -1}, {2, 2, -1}}, {{1, 3, -1}, {0, 1, -1}}},
            {"more pushes", {{0, 1, -1}, {1, 3, -1}}, {{0, 1, -1}, {1, 3, -1}, {2, 2, -1}}},
            {"ties after the last places failed",
             {{0, 3, -1}, {1, 1, -1}, {2, 2, -1}},
             {{3, 5, 2}, {3, 5, 1}, {0, 9, -1}}},
    };
    auto material = std::make_shared<MeshBasicMaterial>();
    std::vector<Drawable> drawables;
    for (int i = 0; i < 4; ++i) {
        drawables.push_back(make(0, false, material));
    }
    const auto frame = [&](WebGLRenderList& target, const std::vector<Push>& pushes) {
        target.init();
        for (const Push& p : pushes) {
            std::optional<GeometryGroup> group;
            if (p.group >= 0) {
                group = GeometryGroup{.start = p.group, .count = 3};
            }
            target.push(drawables[p.drawable].mesh, nullptr, material, group, p.z);
        }
        target.finish();
        target.sort();
        std::vector<std::pair<int64_t, int64_t>> order;
        for (const RenderItem* item : target.opaque) {
            order.emplace_back(item->object->id, item->group ? item->group->start : -1);
        }
        return order;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WebGLRenderList kept;
        WebGLRenderList fresh;
        frame(kept, c.first);
        EXPECT_EQ(frame(kept, c.second), frame(fresh, c.second));
    }
    // The ties keep their pushed order: the later group first.
    WebGLRenderList fresh;
    const auto order = frame(fresh, cases.back().second);
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[0].second, 2);
    EXPECT_EQ(order[1].second, 1);
}

// NaN depths come after every number in both orders, and the comparators stay strict weak
// orderings, so the standard sort sees a valid comparator.
TEST_F(WebGLRenderListTest, NaNDepthsSortLastAndTheOrderIsStrictWeak) {
    const std::vector<double> depths = {
            0.5,  kNaN, -0.25, kNaN, 0.75,
            0.0,  kNaN, 0.5,   1.0,  kNaN,
            -1.0, 0.3,  kNaN,  0.9,  std::numeric_limits<double>::infinity()};
    for (bool transparent : {false, true}) {
        SCOPED_TRACE(transparent ? "transparent" : "opaque");
        list.init();
        auto material = std::make_shared<MeshBasicMaterial>();
        std::vector<Drawable> drawables;
        for (double z : depths) {
            drawables.push_back(make(0, transparent, material));
            push(drawables.back(), z);
        }
        list.sort();
        const std::vector<RenderItem*>& sorted = transparent ? list.transparent : list.opaque;
        ASSERT_EQ(sorted.size(), depths.size());
        size_t finite = 0;
        while (finite < sorted.size() && !std::isnan(sorted[finite]->z)) {
            ++finite;
        }
        for (size_t i = finite; i < sorted.size(); ++i) {
            EXPECT_TRUE(std::isnan(sorted[i]->z)) << i;
        }
        for (size_t i = 1; i < finite; ++i) {
            const double before = sorted[i - 1]->z;
            const double after = sorted[i]->z;
            EXPECT_TRUE(transparent ? before >= after : before <= after) << i;
        }
        // NaN ties fall back to the id.
        for (size_t i = finite + 1; i < sorted.size(); ++i) {
            EXPECT_LT(sorted[i - 1]->object->id, sorted[i]->object->id);
        }

        auto compare = transparent ? &WebGLRenderList::reversePainterSortStable
                                   : &WebGLRenderList::painterSortStable;
        const auto less = [&](const RenderItem* a, const RenderItem* b) {
            return compare(*a, *b) < 0;
        };
        for (const RenderItem* a : sorted) {
            EXPECT_FALSE(less(a, a));
            for (const RenderItem* b : sorted) {
                EXPECT_FALSE(less(a, b) && less(b, a));
                for (const RenderItem* c : sorted) {
                    if (less(a, b) && less(b, c)) {
                        EXPECT_TRUE(less(a, c));
                    }
                }
            }
        }
    }
}

TEST_F(WebGLRenderListTest, FinishClearsUnusedItemsUpToTheFirstClearedOne) {
    std::vector<Drawable> drawables;
    for (int i = 0; i < 4; ++i) {
        drawables.push_back(make());
        push(drawables.back(), 0);
    }
    list.finish();
    ASSERT_EQ(list.poolSize(), 4u);
    // A frame of one item clears the other three; the pool keeps its items.
    list.init();
    push(drawables[0], 0);
    list.finish();
    EXPECT_EQ(list.poolSize(), 4u);
    EXPECT_EQ(list.pooled(0).object, drawables[0].mesh);
    for (size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(list.pooled(i).id, 0);
        EXPECT_EQ(list.pooled(i).object, nullptr);
        EXPECT_EQ(list.pooled(i).material, nullptr);
    }

    // Items behind an item that is already clear keep their references until reused.
    list.init();
    for (int i = 0; i < 4; ++i) {
        push(drawables[static_cast<size_t>(i)], 0);
    }
    list.pooled(1).object = nullptr;
    list.init();
    push(drawables[0], 0);
    list.finish();
    EXPECT_EQ(list.pooled(2).object, drawables[2].mesh);
    EXPECT_EQ(list.pooled(3).object, drawables[3].mesh);
}

// Node ids start at 0: an item of the first node a program makes is in use like any other. The
// call after the one that drew it, and a release, let go of it and of the items after it.
TEST_F(WebGLRenderListTest, AnItemOfNodeIdZeroIsClearedLikeAnyOther) {
    const int64_t next = Object3D::peekNextId();
    Object3D::resetIdCounter(0);
    Drawable first = make();
    Object3D::resetIdCounter(std::max(next, Object3D::peekNextId()));
    ASSERT_EQ(first.mesh->id, 0);
    Drawable second = make();
    for (const bool release : {false, true}) {
        SCOPED_TRACE(release ? "release" : "an empty call");
        list.init();
        push(first, 0);
        push(second, 0);
        list.finish();
        if (release) {
            list.release();
        } else {
            list.init();
            list.finish();
        }
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(list.pooled(i).object, nullptr);
            EXPECT_EQ(list.pooled(i).material, nullptr);
        }
    }
}

TEST(WebGLRenderStateTest, LightsAndShadowCastersAreKeptPerCall) {
    WebGLRenderState state(nullptr, nullptr);
    auto light = std::make_shared<AmbientLight>(kit::Value(0xffffff));
    state.pushLight(light);
    state.pushShadow(light);
    RenderState view = state.state();
    EXPECT_EQ(&view.shadowCasters, &state.shadowCasters);
    EXPECT_EQ(view.shadowCasters.size(), 1u);
    state.setupLights(LightCountSteps());
    EXPECT_EQ(state.lights.state.hash.directionalLength, 0);
    state.init();
    EXPECT_TRUE(state.lightObjects.empty());
    EXPECT_TRUE(state.shadowCasters.empty());
}

} // namespace
} // namespace lib3d::test
