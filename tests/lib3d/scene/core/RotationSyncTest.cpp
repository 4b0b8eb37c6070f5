// A node derives one rotation form from the other only when it is next used. Every read must still
// see what the eager callbacks (each write converting at once) would have produced, with the same
// console lines, whatever the order of writes, silent writes and reads.
#include "kit/Console.h"
#include "lib3d/core/Object3D.h"
#include "lib3d/math/Vector3.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace lib3d {
namespace {

// The rotation pair with the eager callbacks: a change on either side converts at once.
struct EagerPair {
    Quaternion quaternion;
    Euler rotation;
    // Each callback receives this as its context pointer, so a pair must stay where it was built:
    // in a copied or moved pair the hooks could still write to the old address. Both tests that
    // use the pair declare it locally and pass only its two members on.
    EagerPair() {
        rotation.onChange(
                [](void* p, lib3d::math::detail::HookCall) {
                    auto* self = static_cast<EagerPair*>(p);
                    // The false keeps this write silent. Without it the quaternion's own callback
                    // would fire and overwrite the rotation that was just set with one derived
                    // back from the quaternion.
                    self->quaternion.setFromEuler(self->rotation, false);
                },
                this);
        quaternion.onChange(
                [](void* p, lib3d::math::detail::HookCall) {
                    auto* self = static_cast<EagerPair*>(p);
                    self->rotation.setFromQuaternion(self->quaternion);
                },
                this);
    }
};

using Step = std::function<void(Quaternion&, Euler&)>;

// The name does more than label failures: the second test picks its steps by the "quaternion."
// prefix and drops the one containing "of the rotation", so renaming a step can change what is
// covered.
struct NamedStep {
    const char* name;
    Step step;
};

// Order matters here, because the triple loop takes its third step only from every third entry.
// With these 21 steps that means entries 0, 3, 6, 9, 12, 15 and 18.
std::vector<NamedStep> steps() {
    // Deliberately usable as a non-unit input: the squares add up to 0.01 + 0.49 + 0.04 + 0.36 =
    // 0.9. The lambdas capture it by value because they outlive this function.
    const Quaternion turn = Quaternion(0.1, 0.7, -0.2, 0.6);
    return {
            {"rotation.x", [](Quaternion&, Euler& r) { r.setX(0.4); }},
            {"rotation.y from its own x", [](Quaternion&, Euler& r) { r.setY(r.x() * 2 - 1.1); }},
            {"rotation.order ZXY", [](Quaternion&, Euler& r) { r.setOrder("ZXY"); }},
            {"rotation.order unknown", [](Quaternion&, Euler& r) { r.setOrder("QRS"); }},
            {"rotation.order YXZ", [](Quaternion&, Euler& r) { r.setOrder("YXZ"); }},
            {"rotation.fromArray 3",
             [](Quaternion&, Euler& r) {
                 r.fromArray(std::vector<double>{0.3, -0.2, 1.1});
             }},
            {"rotation.fromArray 4",
             [](Quaternion&, Euler& r) {
                 r.fromArray(std::vector<double>{-0.5, 0.25, 0.125, 5});
             }},
            {"rotation = other", [](Quaternion&, Euler& r) { r = Euler(0.2, 0.3, 0.4, "XZY"); }},
            {"rotation.setFromQuaternion (silent)",
             [turn](Quaternion&, Euler& r) { r.setFromQuaternion(turn); }},
            {"rotation.setFromRotationMatrix unknown (silent)",
             [](Quaternion&, Euler& r) { r.setFromRotationMatrix(Matrix4(), "ABC"); }},
            {"quaternion.w", [](Quaternion& q, Euler&) { q.setW(0.9); }},
            {"quaternion.x from its own z", [](Quaternion& q, Euler&) { q.setX(q.z() + 0.05); }},
            {"quaternion.copy", [turn](Quaternion& q, Euler&) { q.copy(turn); }},
            {"quaternion.fromArray",
             [](Quaternion& q, Euler&) {
                 // A unit quaternion, since 0.36 + 0.64 = 1, turning about y only.
                 q.fromArray(std::vector<double>{0, 0.6, 0, 0.8});
             }},
            {"quaternion.setFromAxisAngle",
             [](Quaternion& q, Euler&) { q.setFromAxisAngle(Vector3(0, 0, 1), 0.8); }},
            {"quaternion.multiply", [turn](Quaternion& q, Euler&) { q.multiply(turn); }},
            {"quaternion.premultiply itself", [](Quaternion& q, Euler&) { q.premultiply(q); }},
            {"quaternion.conjugate", [](Quaternion& q, Euler&) { q.conjugate(); }},
            {"quaternion.setFromEuler (silent)",
             [](Quaternion& q, Euler&) { q.setFromEuler(Euler(0.5, 0.1, -0.3, "ZYX"), false); }},
            {"quaternion.setFromEuler of the rotation, update",
             [](Quaternion& q, Euler& r) { q.setFromEuler(r, true); }},
            {"quaternion.setFromRotationMatrix",
             [](Quaternion& q, Euler&) {
                 Matrix4 m;
                 m.makeRotationX(0.3);
                 q.setFromRotationMatrix(m);
             }},
    };
}

// Exact text of a double.
std::string exact(double v) {
    // Seventeen significant digits identify a double uniquely, so equal text means equal values,
    // and even 0 and -0 differ. The longest result, such as -1.7976931348623157e+308, has 24
    // characters and fits with its terminator.
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

// Both forms read in full, then the console lines so far.
std::string state(const Quaternion& q, const Euler& r, const kit::ConsoleCapture& capture) {
    std::string s = exact(q.x()) + " " + exact(q.y()) + " " + exact(q.z()) + " " + exact(q.w()) +
                    " | " + exact(r.x()) + " " + exact(r.y()) + " " + exact(r.z()) + " " +
                    r.order() + " |";
    // The lines are gathered only after both forms were read, because a deferred conversion may
    // print during that read. Gathering them first would miss such a line.
    for (const std::string& line : capture.lines()) {
        s += " " + line;
    }
    return s;
}

// Runs the same three steps on an eager pair and on a node, then compares the text of everything
// read and printed. 21 first steps, 21 second, 7 third and both read modes make 6174 runs, each
// with fresh objects so that nothing carries over.
TEST(RotationSync, EveryWriteSequenceReadsAsTheEagerCallbacksGive) {
    const std::vector<NamedStep> all = steps();
    const size_t n = all.size();
    // Every ordered pair and triple of steps, some followed by a read between them.
    for (size_t a = 0; a < n; ++a) {
        for (size_t b = 0; b < n; ++b) {
            for (size_t c = 0; c < n; c += 3) {
                for (int readBetween = 0; readBetween < 2; ++readBetween) {
                    SCOPED_TRACE(std::string(all[a].name) + ", " + all[b].name + ", " +
                                 all[c].name + (readBetween ? " with reads" : ""));
                    EagerPair eager;
                    auto node = std::make_shared<Object3D>();
                    kit::ConsoleCapture eagerLines;
                    std::string eagerState;
                    for (size_t k : {a, b, c}) {
                        all[k].step(eager.quaternion, eager.rotation);
                        if (readBetween) {
                            // The state text holds all console lines so far, so with reads between
                            // the steps a line that shows up too early or too late also fails the
                            // comparison.
                            eagerState += state(eager.quaternion, eager.rotation, eagerLines);
                        }
                    }
                    // Finished before the second capture starts, so the node's run cannot add
                    // lines to the eager text.
                    const std::string eagerFinal =
                            eagerState + state(eager.quaternion, eager.rotation, eagerLines);
                    kit::ConsoleCapture lazyLines;
                    std::string lazyState;
                    for (size_t k : {a, b, c}) {
                        // Fetching both forms here brings the node's rotation into use from the
                        // first step on, so this test cannot cover writes made before that. The
                        // next test does.
                        all[k].step(node->quaternion(), node->rotation());
                        if (readBetween) {
                            lazyState += state(node->quaternion(), node->rotation(), lazyLines);
                        }
                    }
                    const std::string lazyFinal =
                            lazyState + state(node->quaternion(), node->rotation(), lazyLines);
                    ASSERT_EQ(lazyFinal, eagerFinal);
                }
            }
        }
    }
}

TEST(RotationSync, QuaternionWritesBeforeTheRotationIsFirstUsedReadAsTheEagerCallbacksGive) {
    // The rotation is made on first use: quaternion writes before it, silent ones among them, must
    // leave it where the eager callbacks would have.
    std::vector<NamedStep> quaternionOnly;
    for (const NamedStep& step : steps()) {
        const std::string name = step.name;
        // rfind with position 0 matches only at the start, which makes it a prefix test. The step
        // that reads the rotation is left out because it would be handed the stand-alone Euler
        // below instead of the node's own.
        if (name.rfind("quaternion.", 0) == 0 &&
            name.find("of the rotation") == std::string::npos) {
            quaternionOnly.push_back(step);
        }
    }
    for (const NamedStep& first : quaternionOnly) {
        for (const NamedStep& second : quaternionOnly) {
            SCOPED_TRACE(std::string(first.name) + ", " + second.name);
            EagerPair eager;
            auto node = std::make_shared<Object3D>();
            // Fills the second parameter, which the kept steps ignore, so that node->rotation() is
            // not called before the final comparison.
            Euler unused;
            kit::ConsoleCapture lines;
            for (const NamedStep* step : {&first, &second}) {
                step->step(eager.quaternion, eager.rotation);
                step->step(node->quaternion(), unused);
            }
            ASSERT_EQ(state(node->quaternion(), node->rotation(), lines),
                      state(eager.quaternion, eager.rotation, lines));
        }
    }
}

TEST(RotationSync, AWriteDoesNotConvertUntilTheOtherFormIsRead) {
    auto node = std::make_shared<Object3D>();
    node->quaternion().setFromAxisAngle(Vector3(0, 1, 0), 0.5);
    // Asking stale() must not convert by itself, or this could never be true. The read of y below
    // does the conversion, and the flag is clear after it.
    EXPECT_TRUE(node->rotation().stale());
    EXPECT_FALSE(node->quaternion().stale());
    EXPECT_NEAR(node->rotation().y(), 0.5, 1e-7);
    EXPECT_FALSE(node->rotation().stale());

    node->rotation().setZ(0.25);
    EXPECT_TRUE(node->quaternion().stale());
    node->updateMatrix();
    EXPECT_FALSE(node->quaternion().stale()) << "composing the matrix reads the quaternion";
}

TEST(RotationSync, AHeldFormKeepsItsNodeAndStaysInStep) {
    std::shared_ptr<Quaternion> q;
    std::shared_ptr<Euler> r;
    std::weak_ptr<Object3D> weak;
    {
        auto node = std::make_shared<Object3D>();
        weak = node;
        // Leaves the quaternion pending, so the first read of it after the block has to convert
        // from a rotation whose node variable is gone.
        node->rotation().setX(1.0);
        q = node->getProperty("quaternion").as<Quaternion>();
        r = node->rotationPtr();
        EXPECT_TRUE(q->stale());
    }
    EXPECT_FALSE(weak.expired()) << "the held values share the node's ownership";
    // A turn of 1.0 about x has the quaternion x component sin(1.0 / 2), about 0.479.
    EXPECT_DOUBLE_EQ(q->x(), std::sin(0.5));
    q->setFromAxisAngle(Vector3(1, 0, 0), 0.5);
    EXPECT_NEAR(r->x(), 0.5, 1e-7);
    // Both pointers share ownership of the node, so it ends only when the second one is released
    // as well.
    q.reset();
    r.reset();
    EXPECT_TRUE(weak.expired());
}

TEST(RotationSync, ANodeWithoutSharedOwnerLeavesItsFormsCurrentWhenDestroyed) {
    // A member or stack node hands out pointers that do not own it; its destructor still leaves
    // the values current and detached.
    auto node = std::make_unique<Object3D>();
    node->rotation().setY(0.3);
    Quaternion* q = &node->quaternion();
    EXPECT_TRUE(q->stale());
    // A count of zero shows that the pointer owns nothing: it is valid only while the unique_ptr
    // holds the node.
    EXPECT_EQ(node->quaternionPtr().use_count(), 0);
    // Converts without reading a component. The y value is then sin(0.3 / 2), about 0.149.
    node->quaternion().bringCurrent();
    EXPECT_DOUBLE_EQ(q->y(), std::sin(0.15));
}

} // namespace
} // namespace lib3d
