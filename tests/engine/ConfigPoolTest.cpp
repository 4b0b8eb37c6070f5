// Pools: which copies stand where after each refresh, the move and distance limits, pools larger
// than their placements, and a long walk through a thousand placements.
#include "ConfigFixture.h"
#include "kit/NumberText.h"

#include <cmath>
#include <map>
#include <numbers>
#include <random>

namespace engine::testing {
namespace {

using Obj = std::shared_ptr<lib3d::Object3D>;

// A config of one pointlight template "lamp" (with the part's own offsets, which pools never
// add), a template whose only part is ignored, an ignored one, and the given pool groups.
std::string lampPools(const std::string& groups) {
    return R"({"objects": [{"name": "lamp", "object": [{"type": "pointlight", "x": 5, "y": 5}]},
      {"name": "dark", "object": [{"type": "pointlight", "ignore": true}]},
      {"name": "gone", "ignore": true, "object": [{"type": "pointlight"}]}],
      "positions": {"staticpositions": [], "poolpositions": [)" +
           groups + "]}}";
}

// Pool placements at (x, 0) for x = from, from + 1, ...
std::string row(int from, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        out += std::string(i ? "," : "") + R"({"name": "lamp", "p": [)" + std::to_string(from + i) +
               ", 0]}";
    }
    return out;
}

// The world x of each placement that holds a copy, in placement order.
std::vector<double> heldAt(const PoolObject& pool) {
    std::vector<double> out;
    for (const auto& p : pool.positions) {
        if (p.object) {
            out.push_back(p.position.x);
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

size_t visibleCopies(const PoolObject& pool) {
    return std::count_if(pool.objects.begin(), pool.objects.end(),
                         [](const Obj& o) { return o->visible; });
}

TEST_F(ConfigTest, TheNearestPlacementsHoldTheCopies) {
    build(lampPools(R"({"poolsize": 3, "maxdistance": 0, "positions": [)" + row(0, 10) + "]}"));
    const PoolObject& pool = *Config::poolObjects().at(0);
    EXPECT_EQ(pool.objects.size(), 3u);
    EXPECT_EQ(visibleCopies(pool), 0u);

    Config::showPoolsObjects(0, 0);
    EXPECT_EQ(heldAt(pool), (std::vector<double>{0, 1, 2}));
    EXPECT_EQ(visibleCopies(pool), 3u);
    EXPECT_EQ(pool.lastsortx, 0);

    // Up to 1 unit on each axis changes nothing; more than 1 on one axis refreshes.
    const std::vector<Position> before = pool.positions;
    Config::showPoolsObjects(0.8, 0.9);
    EXPECT_EQ(Config::lastposx(), 0);
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(pool.positions[i].positionjson, before[i].positionjson);
    }
    Config::showPoolsObjects(1.2, 0);
    EXPECT_EQ(Config::lastposx(), 1.2);
    EXPECT_EQ(pool.lastsortx, 0);

    // Standing at the seventh placement, past the 5-unit limit: the sixth to the eighth.
    Config::showPoolsObjects(6, 0);
    EXPECT_EQ(heldAt(pool), (std::vector<double>{5, 6, 7}));
    EXPECT_EQ(pool.lastsortx, 6);
    for (const auto& p : pool.positions) {
        if (p.object) {
            // The part's "x" and "y" are not added to pool placements.
            EXPECT_EQ(p.object->position().x, p.position.x);
            EXPECT_EQ(p.object->position().z, 0);
            EXPECT_TRUE(p.object->visible);
            EXPECT_TRUE(p.object->extra().find("hasposition")->asBool());
        }
    }
    EXPECT_EQ(pool.positions.size(), 10u);
}

TEST_F(ConfigTest, AFarPoolKeepsItsCopiesWhereTheyAre) {
    const std::pair<double, double> rows[] = {{50, 60}, {30, 40}, {30, 30}};
    for (const auto& [limit, distance] : rows) {
        SCOPED_TRACE(limit);
        Config::poolObjects().clear();
        Config::lastposx() = Config::lastposy() = -99999;
        scene->clear();
        build(lampPools(R"({"poolsize": 2, "maxdistance": )" + kit::numberText(limit) +
                        R"(, "positions": [)" + row(0, 3) + "]}"));
        const PoolObject& pool = *Config::poolObjects().at(0);
        Config::showPoolsObjects(0, 0);
        ASSERT_EQ(heldAt(pool), (std::vector<double>{0, 1}));
        // The nearest placement (x 2) is `distance` away along y.
        Config::showPoolsObjects(2, distance);
        EXPECT_EQ(heldAt(pool), (std::vector<double>{0, 1}));
        EXPECT_EQ(visibleCopies(pool), 2u);
        Config::showPoolsObjects(2, limit - 2);
        EXPECT_EQ(heldAt(pool), (std::vector<double>{1, 2}));
    }
}

TEST_F(ConfigTest, PoolsByNameAndSize) {
    build(lampPools(R"({"poolsize": 5, "maxdistance": 7, "positions": [)" + row(0, 2) +
                    R"(]}, {"poolsize": 5, "maxdistance": 9, "positions": [)" + row(10, 1) +
                    R"(, {"name": "dark", "p": [0, 0]}, {"name": "gone", "p": [0, 0]},)" +
                    R"({"name": "ghost", "p": [0, 0]}]},)" +
                    R"({"poolsize": 1, "maxdistance": 0, "positions": [)" + row(20, 1) +
                    R"(, {"name": "lamp", "p": [3, 3], "d": 1}]})"));
    const auto& pools = Config::poolObjects();
    // Two groups of one size make one pool (the first group's maxdistance counts); placements of
    // ignored or missing entries are never read; a template with no part left makes no copies.
    ASSERT_EQ(pools.size(), 3u);
    EXPECT_EQ(pools[0]->maxdistance, 7);
    EXPECT_EQ(pools[0]->positions.size(), 3u);
    EXPECT_EQ(pools[0]->lastsortx, -999);
    EXPECT_EQ(pools[1]->positions.size(), 2u);
    EXPECT_EQ(pools[1]->objects.size(), 1u);
    EXPECT_NE(pools[0]->objects[0], pools[1]->objects[0]);
    EXPECT_EQ(pools[2]->name, "dark");
    EXPECT_EQ(pools[2]->positions.size(), 1u);
    EXPECT_TRUE(pools[2]->objects.empty());
    EXPECT_EQ(scene->children().size(), 6u);

    // A pool larger than its placements shows as many copies as it has placements.
    for (double x : {0.0, 5.0, 10.0, 0.0}) {
        Config::showPoolsObjects(x, 0);
        EXPECT_EQ(visibleCopies(*pools[0]), 3u);
    }
    // "d" is not read for pool placements.
    Config::showPoolsObjects(3, 3);
    const Obj near = pools[1]->positions[0].object;
    EXPECT_EQ(near->position().x, 3);
    EXPECT_FALSE(Space::inHide(*near));
}

// Every copy of the pool stands at exactly one placement or is free; held placements are the
// visible copies, standing on the surface at their point; after a full sort the nearest
// placements hold the copies.
void checkPool(const PoolObject& pool, double x, double y) {
    std::map<const lib3d::Object3D*, int> held;
    for (size_t i = 0; i < pool.positions.size(); ++i) {
        const Position& p = pool.positions[i];
        if (!p.object) {
            continue;
        }
        ++held[p.object.get()];
        ASSERT_LT(i, static_cast<size_t>(pool.poolsize));
        ASSERT_TRUE(p.object->visible);
        ASSERT_EQ(p.object->position().x, p.position.x);
        ASSERT_EQ(p.object->position().z, -p.position.y);
        ASSERT_NEAR(p.object->position().y, 1 + p.position.z, 1e-9);
    }
    size_t placed = 0;
    for (const auto& copy : pool.objects) {
        const int at = held.count(copy.get()) ? held[copy.get()] : 0;
        const bool has = copy->extra().find("hasposition") != nullptr;
        ASSERT_EQ(at, has ? 1 : 0);
        placed += has;
    }
    ASSERT_EQ(placed, held.size());
    ASSERT_EQ(visibleCopies(pool), placed);
    if (pool.lastsortx != x || pool.lastsorty != y) {
        return;
    }
    auto key = [x, y](const Position& p) {
        return std::abs(p.position.x - x) + std::abs(p.position.y - y);
    };
    double farthestHeld = 0;
    for (size_t i = 0; i < static_cast<size_t>(pool.poolsize); ++i) {
        ASSERT_NE(pool.positions[i].object, nullptr);
        farthestHeld = std::max(farthestHeld, key(pool.positions[i]));
    }
    for (size_t i = pool.poolsize; i < pool.positions.size(); ++i) {
        ASSERT_GE(key(pool.positions[i]), farthestHeld);
    }
}

TEST_F(ConfigTest, AWalkThroughAThousandPlacements) {
    std::mt19937 random(11);
    std::uniform_real_distribution<double> field(0, 100);
    std::string places;
    for (int i = 0; i < 1000; ++i) {
        places += std::string(i ? "," : "") + R"({"name": "lamp", "p": [)" +
                  kit::numberText(field(random)) + ", " + kit::numberText(field(random)) +
                  (i % 3 ? "]" : ", 0.5]") + "}";
    }
    // One pool re-sorted in part between full sorts, one always sorted in full.
    build(lampPools(R"({"poolsize": 15, "maxdistance": 0, "positions": [)" + places +
                    R"(]}, {"poolsize": 400, "maxdistance": 0, "positions": [)" + places + "]}"));
    const auto& pools = Config::poolObjects();
    ASSERT_EQ(pools.size(), 2u);
    double x = 50, y = 50;
    int fullSorts = 0;
    // A walk that keeps its heading roughly and turns back at the field's edges.
    std::uniform_real_distribution<double> turn(-0.4, 0.4);
    double a = 0.3;
    for (int step = 0; step < 2000; ++step) {
        const double length = step % 7 == 0 ? 0.5 : 1.1;
        a += turn(random);
        const double nx = x + length * std::cos(a);
        const double ny = y + length * std::sin(a);
        if (nx < 0 || nx > 100 || ny < 0 || ny > 100) {
            a += std::numbers::pi;
        }
        x = std::clamp(nx, 0.0, 100.0);
        y = std::clamp(ny, 0.0, 100.0);
        Config::showPoolsObjects(x, y);
        for (const auto& pool : pools) {
            SCOPED_TRACE(step);
            ASSERT_EQ(pool->positions.size(), 1000u);
            fullSorts += pool->poolsize == 15 && pool->lastsortx == x && pool->lastsorty == y;
            checkPool(*pool, x, y);
            if (HasFatalFailure()) {
                return;
            }
        }
    }
    EXPECT_GT(fullSorts, 100);
    EXPECT_LT(fullSorts, 1000);
}

} // namespace
} // namespace engine::testing
