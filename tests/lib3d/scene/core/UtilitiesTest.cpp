#include "kit/Clock.h"
#include "kit/Console.h"
#include "kit/Json.h"
#include "lib3d/core/Blob.h"
#include "lib3d/core/BufferAttribute.h"
#include "lib3d/core/Clock.h"
#include "lib3d/core/Console.h"
#include "lib3d/core/ListFunctions.h"
#include "lib3d/core/Object3D.h"
#include "lib3d/core/WeakMap.h"
#include "lib3d/math/Quaternion.h"
#include "lib3d/math/Vector3.h"

#include <cmath>
#include <cstddef>
#include <gtest/gtest.h>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace lib3d {
namespace {

TEST(Clock, DeltasFollowTheirClockAndStopFreezesIt) {
    auto t = std::make_shared<kit::FakeClock>();
    t->advance(1000);
    Clock clock(t);
    EXPECT_EQ(clock.getDelta(), 0) << "the first reading starts the clock";
    EXPECT_TRUE(clock.running);
    t->advance(250);
    EXPECT_EQ(clock.getDelta(), 0.25);
    t->advance(500);
    EXPECT_EQ(clock.getElapsedTime(), 0.75);
    t->advance(1000);
    clock.stop();
    EXPECT_EQ(clock.elapsedTime, 1.75) << "stop counts the time up to now";
    t->advance(5000);
    EXPECT_EQ(clock.getDelta(), 0);
    EXPECT_EQ(clock.getElapsedTime(), 1.75);
    clock.start();
    EXPECT_EQ(clock.elapsedTime, 0);
    t->advance(10);
    EXPECT_EQ(clock.getDelta(), 0.01);
}

TEST(Clock, WallClockIsEpochMilliseconds) {
    EXPECT_GT(now(), int64_t{1600000000000}); // after 2020
    const int64_t a = monotonicMilliseconds();
    EXPECT_GE(monotonicMilliseconds(), a);
}

// With a fake process clock installed, the default frame clock and the timestamps follow it: one
// clock moves every timer of the library.
TEST(Clock, DefaultClocksReadTheProcessClock) {
    auto fake = std::make_shared<kit::FakeClock>(1'700'000'000'000);
    kit::setProcessClock(fake);
    Clock clock;
    EXPECT_EQ(clock.getDelta(), 0);
    fake->advance(40);
    EXPECT_EQ(clock.getDelta(), 0.04);
    EXPECT_EQ(now(), 1'700'000'000'040);
    fake->advanceMicros(1999);
    EXPECT_EQ(now(), 1'700'000'000'041) << "rounded down";
    kit::setProcessClock(nullptr);
    EXPECT_GT(now(), int64_t{1'700'000'000'041});
}

TEST(WeakMap, ValueKeysCompareByValueAndNullCountsAsAbsent) {
    WeakMap<kit::Value> map;
    map.set(kit::Value("key"), 1);
    EXPECT_EQ(map.get(kit::Value(std::string("ke") + "y"))->asInt(), 1);
    map.set(kit::Value(3), kit::Value());
    EXPECT_NE(map.get(kit::Value(3)), nullptr);
    EXPECT_FALSE(map.contains(kit::Value(3)));
    map.remove(kit::Value("key"));
    EXPECT_FALSE(map.contains(kit::Value("key")));
    EXPECT_THROW(map.set(kit::Value(kit::List{}), 1), kit::TypeError);
}

TEST(WeakMap, ObjectKeysAreIdentitiesThatDoNotOutliveTheirObjects) {
    WeakMap<int> map;
    auto a = std::make_shared<Object3D>();
    auto b = std::make_shared<Object3D>();
    map.set(a, 1);
    map.add(b, 2);
    EXPECT_EQ(*map.get(a), 1);
    EXPECT_EQ(*map.get(b), 2);
    EXPECT_EQ(*map.get(kit::Value(a)), 1) << "a key held in a Value is the same key";
    EXPECT_EQ(a.use_count(), 1) << "the map keeps no key alive";

    // Many objects made after the key died, some likely at its address, never find its entry.
    a.reset();
    for (int i = 0; i < 100; ++i) {
        auto fresh = std::make_shared<Object3D>();
        ASSERT_EQ(map.get(fresh), nullptr);
    }
    EXPECT_EQ(map.size(), 1u);

    // A new object built in the very storage of a dead key (the sanitizer's allocator would never
    // hand the address out again by itself) finds nothing either.
    struct alignas(Object3D) Storage {
        std::byte bytes[sizeof(Object3D)];
    };
    const auto storage = std::make_unique<Storage>();
    const auto inStorage = [&storage] {
        return std::shared_ptr<Object3D>(new (storage->bytes) Object3D(),
                                         [](Object3D* p) { p->~Object3D(); });
    };
    auto first = inStorage();
    map.set(first, 7);
    first.reset();
    const auto second = inStorage();
    ASSERT_EQ(static_cast<void*>(second.get()), static_cast<void*>(storage->bytes));
    EXPECT_EQ(map.get(second), nullptr);
    EXPECT_FALSE(map.contains(second));
    EXPECT_EQ(map.size(), 1u) << "only b is alive";
    map.remove(b);
    EXPECT_FALSE(map.contains(b));
    map.set(b, 3);
    map.clear();
    EXPECT_EQ(map.get(b), nullptr);
}

// What a dead key held is reported once as the map drops it (in a sweep during `set`, or in
// `purge`), so that an owner can give it back; live and removed entries are never reported.
TEST(WeakMap, DroppedEntriesOfDeadKeysAreReportedOnce) {
    WeakMap<int> map;
    std::vector<int> reported;
    map.onExpired([&](int& value) { reported.push_back(value); });
    auto live = std::make_shared<Object3D>();
    auto removed = std::make_shared<Object3D>();
    map.set(live, 1);
    map.set(removed, 2);
    map.set(std::make_shared<Object3D>(), 3); // dies at once
    map.remove(removed);
    removed.reset();
    map.purge();
    EXPECT_EQ(reported, std::vector<int>{3});
    map.purge();
    EXPECT_EQ(reported, std::vector<int>{3});

    // Enough dead keys for a sweep inside `set` report themselves there.
    for (int i = 0; i < 40; ++i) {
        map.set(std::make_shared<Object3D>(), 100 + i);
    }
    EXPECT_GT(reported.size(), 1u);
    map.purge();
    EXPECT_EQ(reported.size(), 41u);
    EXPECT_EQ(*map.get(live), 1);
}

// A purge looks for dead keys only when a library object has ended since the last one; a key that
// died since is found, and so is a key of another kind (a math value), whose end is not counted.
TEST(WeakMap, PurgeFindsEveryKeyThatDiedSinceTheLastOne) {
    WeakMap<int> objects;
    std::vector<int> reported;
    objects.onExpired([&](int& value) { reported.push_back(value); });
    auto kept = std::make_shared<Object3D>();
    auto dying = std::make_shared<Object3D>();
    objects.set(kept, 1);
    objects.set(dying, 2);
    objects.purge();
    objects.purge();
    EXPECT_TRUE(reported.empty());
    dying.reset();
    objects.purge();
    EXPECT_EQ(reported, std::vector<int>{2});

    WeakMap<int> values;
    auto position = std::make_shared<math::Vector3>();
    values.set(position, 3);
    values.purge();
    position.reset();
    EXPECT_EQ(values.size(), 0u);
}

TEST(WeakMap, PointersIntoOneAllocationAreDistinctKeys) {
    // A node's position and scale live in one allocation; they are still two objects.
    WeakMap<int> map;
    auto node = std::make_shared<Object3D>();
    map.set(node->positionPtr(), 1);
    map.set(node->scalePtr(), 2);
    EXPECT_EQ(*map.get(node->positionPtr()), 1);
    EXPECT_EQ(*map.get(node->scalePtr()), 2);
    EXPECT_EQ(map.get(node->quaternionPtr()), nullptr);
    map.remove(node->positionPtr());
    EXPECT_EQ(map.get(node->positionPtr()), nullptr);
    EXPECT_EQ(*map.get(node->scalePtr()), 2);

    // A key whose library-object base is not its first base is found through either pointer.
    struct Tagged {
        virtual ~Tagged() = default;
        int tag = 0;
    };
    struct Both : Tagged, kit::Object {};
    auto both = std::make_shared<Both>();
    map.set(both, 3);
    EXPECT_EQ(*map.get(kit::Value(both)), 3);
    EXPECT_EQ(*map.get(std::shared_ptr<Tagged>(both)), 3);
}

// Geometries and attributes cache their entries' addresses in their renderer slots, which several
// maps share: every map must still find exactly its own entries through removals, copies and moves,
// and never an entry of another owner.
TEST(WeakMap, KeysWithRendererSlotsFindOnlyTheirOwnEntries) {
    auto a = std::make_shared<Float32BufferAttribute>(std::make_shared<zgl::Float32Array>(3), 3);
    auto b = std::make_shared<Float32BufferAttribute>(std::make_shared<zgl::Float32Array>(3), 3);
    // More maps than a key has slots: they take turns.
    std::vector<WeakMap<int>> maps(6);
    for (int i = 0; i < 6; ++i) {
        maps[i].set(a, 10 + i);
        maps[i].set(b, 20 + i);
    }
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 6; ++i) {
            SCOPED_TRACE(i);
            ASSERT_NE(maps[i].get(a), nullptr);
            EXPECT_EQ(*maps[i].get(a), 10 + i);
            EXPECT_EQ(*maps[i].get(b), 20 + i);
        }
    }

    // Each check below first reads the entry, so that the key's slot holds it.
    // A removal leaves the other entries found, the removed one gone.
    ASSERT_EQ(*maps[0].get(b), 20);
    maps[0].remove(b);
    EXPECT_EQ(maps[0].get(b), nullptr);
    EXPECT_EQ(*maps[0].get(a), 10);
    maps[0].set(b, 30);
    EXPECT_EQ(*maps[0].get(b), 30);

    // A copy holds entries of its own.
    WeakMap<int> copy = maps[0];
    *copy.get(a) = 42;
    EXPECT_EQ(*maps[0].get(a), 10);
    EXPECT_EQ(*copy.get(a), 42);
    EXPECT_EQ(*maps[0].get(a), 10);

    // The moved-to map has the entries; the moved-from one finds nothing through the slots.
    ASSERT_EQ(*maps[1].get(a), 11);
    WeakMap<int> moved = std::move(maps[1]);
    EXPECT_EQ(*moved.get(a), 11);
    EXPECT_EQ(maps[1].get(a), nullptr); // NOLINT(bugprone-use-after-move): emptied by the move

    // Another owner's pointer at the same attribute is another key.
    std::shared_ptr<BufferAttribute> alias(std::make_shared<int>(0), a.get());
    EXPECT_EQ(maps[2].get(alias), nullptr);
    EXPECT_EQ(*maps[2].get(a), 12);

    ASSERT_EQ(*maps[3].get(a), 13);
    maps[3].clear();
    EXPECT_EQ(maps[3].get(a), nullptr);
    maps[3].set(a, 5);
    EXPECT_EQ(*maps[3].get(a), 5);
}

TEST(ListFunctions, ArrayMaxTakesTheFirstLargestByStrictComparison) {
    const struct {
        kit::List list;
        kit::Value expected;
    } cases[] = {
            {{}, kit::Value()},
            {{3}, 3},
            {{1, 7, 2}, 7},
            {{7, 7.0}, 7},
            {{7.0, 7}, 7.0},
            {{-2.5, -3}, -2.5},
            {{1, 9007199254740992, 9007199254740993}, 9007199254740993},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(kit::toJsonText(kit::Value(c.list)));
        const kit::Value max = arrayMax(c.list);
        EXPECT_EQ(max.kind(), c.expected.kind());
        if (c.expected.isInt()) {
            EXPECT_EQ(max.asInt(), c.expected.asInt());
        } else if (c.expected.isDouble()) {
            EXPECT_EQ(max.asDouble(), c.expected.asDouble());
        }
    }
    EXPECT_THROW(arrayMax(kit::List{1, "2"}), kit::TypeError);

    EXPECT_EQ(arrayMax(std::vector<double>{}), std::nullopt);
    EXPECT_EQ(arrayMax(std::vector<int64_t>{4, 65536, 65535}), 65536);
    // A NaN neither wins against an earlier number nor is replaced once first.
    EXPECT_EQ(arrayMax(std::vector<double>{1, NAN, 0}), 1.0);
    EXPECT_TRUE(std::isnan(*arrayMax(std::vector<double>{NAN, 1})));
}

TEST(ListFunctions, SpliceSliceUnshiftAndSetter) {
    std::vector<int> list{1, 2, 3, 4};
    splice(list, 3, 2);
    EXPECT_EQ(list, (std::vector<int>{1, 2, 3}));
    ListExtension::splice(list, 0);
    EXPECT_EQ(list, (std::vector<int>{2, 3}));
    EXPECT_THROW(splice(list, 5, 1), kit::RangeError);

    EXPECT_EQ(slice(list), list);
    EXPECT_EQ(slice(list, -1), std::vector<int>{2});
    EXPECT_EQ(slice(list, 1), std::vector<int>{2});
    EXPECT_THROW(slice(list, 3), kit::RangeError);

    EXPECT_EQ(unshift(list, 9), 3);
    EXPECT_EQ(list.front(), 9);

    std::vector<double> values{1, 2};
    listSetter(values, 4, 7.0);
    EXPECT_EQ(values, (std::vector<double>{1, 2, 0, 0, 7}));
    listSetter(values, 5, 8.0);
    listSetter(values, 0, 5.0);
    EXPECT_EQ(values, (std::vector<double>{5, 2, 0, 0, 7, 8}));
    EXPECT_THROW(listSetter(values, -1, 1.0), kit::RangeError);

    kit::List dynamic;
    listSetter(dynamic, 1, kit::Value("x"));
    EXPECT_EQ(dynamic[0].asInt(), 0);
}

TEST(LibraryConsole, WarnAndErrorPrintOneLineEach) {
    kit::ConsoleCapture capture;
    console::warn(" spaced ");
    console::error("LIB3D.WebGLMorphtargets: Unsupported morph attribute data type: ",
                   kit::Value(1.5));
    console::error("list: ", kit::Value(kit::List{1, "a"}));
    EXPECT_EQ(capture.lines(),
              (std::vector<std::string>{
                      " spaced ",
                      "LIB3D.WebGLMorphtargets: Unsupported morph attribute data type: 1.5",
                      "list: [1, a]"}));
    Blob blob({1, 2, 3}, kit::Map{{"type", "image/png"}});
    EXPECT_EQ(blob.data.size(), 3u);
    EXPECT_EQ(blob.options.find("type")->asString(), "image/png");
}

} // namespace
} // namespace lib3d
