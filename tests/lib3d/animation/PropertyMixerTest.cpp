/*
 * Drives a property mixer through whole animation frames and checks what reaches the bones of a
 * small rig. The mixer works in one flat buffer of equal regions: the incoming sample, two
 * accumulators, the saved original, the additive sum and, for quaternions, a work area. Each test
 * saves the original state first, then writes samples to the incoming region, accumulates them
 * with a weight and applies the result. The accumulator index alternates between frames, so the
 * previous result remains available for comparison.
 */
#include "lib3d/animation/PropertyMixer.h"

#include "kit/Console.h"
#include "lib3d/math/Quaternion.h"
#include "lib3d/math/Vector3.h"
#include "support/Rig.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <numbers>

namespace lib3d {
namespace {

using testing::Rig;

// A property mixer over a binding on the rig, with a helper that plays one frame from samples.
struct Fixture {
    // Must stay declared before the mixer: members are constructed in declaration order, and the
    // mixer's initializer reads rig.root.
    Rig rig;
    PropertyMixer mixer;
    int accuIndex = 0;

    Fixture(const char* path, const char* type, size_t valueSize)
        : mixer(std::make_unique<PropertyBinding>(rig.root, path), type, valueSize) {}

    // A reference into the mixer's own storage, so writing through it sets the mixer's input
    // directly.
    std::vector<double>& buffer() { return *mixer.buffer; }
    // Each sample is written to region 0 and accumulated with weight 1, then the frame applies.
    void frame(const std::vector<std::vector<double>>& samples) {
        // Flips between 0 and 1, making the first frame use 1. An empty sample list skips
        // accumulation but still applies.
        accuIndex ^= 1;
        for (const auto& sample : samples) {
            std::copy(sample.begin(), sample.end(), buffer().begin());
            mixer.accumulate(accuIndex, 1);
        }
        mixer.apply(accuIndex);
    }
};

TEST(PropertyMixer, BuffersAndIdentities) {
    {
        // Capturing starts before the fixtures are built, because constructing the bool mixer is
        // what logs the message checked below.
        kit::ConsoleCapture console;
        Fixture quaternion("Hips.quaternion", "quaternion", 4);
        // Six regions of four numbers; the work area is region 5. The additive region starts at 4
        // * 4 = 16 and holds the identity rotation.
        EXPECT_EQ(quaternion.buffer().size(), 24u);
        EXPECT_EQ(quaternion.mixer._workIndex, 5u);
        quaternion.mixer.saveOriginalState();
        EXPECT_EQ(std::vector<double>(quaternion.buffer().begin() + 16,
                                      quaternion.buffer().begin() + 20),
                  (std::vector<double>{0, 0, 0, 1}));

        Fixture vector("Hips.position", "vector", 3);
        // Five regions of three numbers, with no work area.
        EXPECT_EQ(vector.buffer().size(), 15u);
        EXPECT_FALSE(vector.mixer._workIndex);
        vector.rig.hips->position().set(1, 2, 3);
        // Filling with 9 shows which regions the save overwrites: only the incoming one keeps its
        // 9s.
        vector.buffer().assign(15, 9);
        vector.mixer.saveOriginalState();
        EXPECT_EQ(vector.buffer(),
                  (std::vector<double>{9, 9, 9, 1, 2, 3, 1, 2, 3, 1, 2, 3, 0, 0, 0}))
                << "both accumulators start as the original, the additive region as 0";
        EXPECT_TRUE(console.lines().empty());

        Fixture select("Hips.visible", "bool", 1);
        EXPECT_EQ(console.lines(), std::vector<std::string>{"PropertyMixer  todo  typeName: bool"});
        // With one number per value, index 3 is the saved original and index 4 the additive
        // region.
        select.buffer()[3] = 1;
        select.mixer._setAdditiveIdentityOther();
        EXPECT_EQ(select.buffer()[4], 1) << "the additive region copies the original";
        select.buffer() = {0, 5, 0, 0, 0};
        // A bool cannot be blended, so the choice flips at half: 0.49 keeps the 0 at index 0, and
        // 0.5 copies the 5 from index 1.
        select.mixer._select(select.buffer(), 0, 1, 0.49, 1);
        EXPECT_EQ(select.buffer()[0], 0);
        select.mixer._select(select.buffer(), 0, 1, 0.5, 1);
        EXPECT_EQ(select.buffer()[0], 5);
    }
}

TEST(PropertyMixer, OneActionWritesOnlyOnChange) {
    Fixture f("Hips.position", "vector", 3);
    f.mixer.saveOriginalState();
    // The flag serves as a write detector: cleared by hand, it becomes true again only if the
    // frame writes the position.
    f.rig.hips->matrixWorldNeedsUpdate = false;
    f.frame({{1, 2, 3}});
    EXPECT_EQ(f.rig.hips->position(), Vector3(1, 2, 3));
    EXPECT_TRUE(f.rig.hips->matrixWorldNeedsUpdate);
    f.rig.hips->matrixWorldNeedsUpdate = false;
    f.frame({{1, 2, 3}});
    EXPECT_FALSE(f.rig.hips->matrixWorldNeedsUpdate) << "an unchanged value is not written";
    // No contribution: the original comes back, once.
    f.frame({});
    EXPECT_EQ(f.rig.hips->position(), Vector3(0, 0, 0));
    f.rig.hips->matrixWorldNeedsUpdate = false;
    f.frame({});
    EXPECT_FALSE(f.rig.hips->matrixWorldNeedsUpdate);

    // A sample equal to the saved value is never written.
    Fixture same("Spine.position", "vector", 3);
    same.mixer.saveOriginalState();
    same.rig.spine->matrixWorldNeedsUpdate = false;
    same.frame({{0, 0, 0}});
    EXPECT_FALSE(same.rig.spine->matrixWorldNeedsUpdate);
}

TEST(PropertyMixer, SeveralActionsAverage) {
    Fixture f("Hips.position", "vector", 3);
    f.mixer.saveOriginalState();
    // Equal weights give the plain mean: (2 + 4) / 2 = 3 and (0 + 2) / 2 = 1. With three samples
    // below, 18 / 3 = 6 and 3 / 3 = 1.
    f.frame({{2, 0, 0}, {4, 2, 0}});
    EXPECT_EQ(f.rig.hips->position(), Vector3(3, 1, 0));
    f.frame({{3, 0, 0}, {6, 0, 0}, {9, 3, 0}});
    EXPECT_EQ(f.rig.hips->position(), Vector3(6, 1, 0));

    Fixture q("Hips.quaternion", "quaternion", 4);
    q.mixer.saveOriginalState();
    q.frame({testing::turnY(0), testing::turnY(std::numbers::pi / 2)});
    // Halfway between no turn and a quarter turn is an eighth turn.
    const auto half = testing::turnY(std::numbers::pi / 4);
    const Quaternion& got = q.rig.hips->quaternion();
    EXPECT_NEAR(got.y(), half[1], 1e-15);
    EXPECT_NEAR(got.w(), half[3], 1e-15);
}

TEST(PropertyMixer, PartialWeightBlendsWithTheOriginal) {
    Fixture f("Hips.position", "vector", 3);
    f.rig.hips->position().set(10, 0, 0);
    f.mixer.saveOriginalState();
    f.accuIndex ^= 1;
    std::vector<double>& b = f.buffer();
    b[0] = 20;
    // The missing weight goes to the original: 20 * 0.25 + 10 * 0.75 = 12.5. Applying also resets
    // the cumulative weight, so the next frame starts from nothing.
    f.mixer.accumulate(f.accuIndex, 0.25);
    f.mixer.apply(f.accuIndex);
    EXPECT_EQ(f.rig.hips->position(), Vector3(12.5, 0, 0));
    EXPECT_EQ(f.mixer.cumulativeWeight, 0);
}

TEST(PropertyMixer, AdditiveRegions) {
    Fixture f("Hips.position", "vector", 3);
    f.rig.hips->position().set(1, 1, 1);
    f.mixer.saveOriginalState();
    f.accuIndex ^= 1;
    f.buffer()[0] = 2;
    // Nothing is accumulated normally, so the base is the original: 1 + 2 * 0.5 = 2 in x, while y
    // and z gain 0.
    f.mixer.accumulateAdditive(0.5);
    f.mixer.apply(f.accuIndex);
    EXPECT_EQ(f.rig.hips->position(), Vector3(2, 1, 1)) << "original plus half the sample";

    Fixture q("Hips.quaternion", "quaternion", 4);
    q.mixer.saveOriginalState();
    q.accuIndex ^= 1;
    const auto turn = testing::turnY(0.5);
    std::copy(turn.begin(), turn.end(), q.buffer().begin());
    // The bone starts at the identity, so adding the turn at full weight yields the turn itself.
    q.mixer.accumulateAdditive(1);
    q.mixer.apply(q.accuIndex);
    EXPECT_NEAR(q.rig.hips->quaternion().y(), turn[1], 1e-15);
}

TEST(PropertyMixer, NanIsWrittenEveryFrame) {
    Fixture f("Hips.position", "vector", 3);
    f.mixer.saveOriginalState();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (int i = 0; i < 3; ++i) {
        f.rig.hips->matrixWorldNeedsUpdate = false;
        // NaN compares unequal even to itself, so two identical NaN frames still count as a
        // change.
        f.frame({{nan, 0, 0}});
        EXPECT_TRUE(f.rig.hips->matrixWorldNeedsUpdate) << i;
    }
}

TEST(PropertyMixer, RestoreWritesTheSavedValue) {
    Fixture f("Hips.position", "vector", 3);
    f.rig.hips->position().set(4, 5, 6);
    f.mixer.saveOriginalState();
    // Moves the bone away from the saved value, so the restore has something to undo.
    f.frame({{1, 1, 1}});
    f.mixer.restoreOriginalState();
    EXPECT_EQ(f.rig.hips->position(), Vector3(4, 5, 6));
}

TEST(PropertyMixer, QuaternionMixersOfFewValuesStayInTheirBuffer) {
    // The quaternion type is paired with three numbers per value instead of four. Both the
    // averaging and the additive path run, and the bone's rotation is expected to remain the
    // identity.
    Fixture f("Hips.quaternion", "quaternion", 3);
    f.mixer.saveOriginalState();
    f.frame({{1, 2, 3}, {3, 2, 1}});
    f.accuIndex ^= 1;
    f.mixer.accumulateAdditive(1);
    f.mixer.apply(f.accuIndex);
    EXPECT_EQ(f.rig.hips->quaternion(), Quaternion(0, 0, 0, 1));
}

} // namespace
} // namespace lib3d
