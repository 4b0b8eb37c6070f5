// The bulk operations read and write attribute memory directly: their results must be those of
// the item-by-item accessors, for every layout (plain, interleaved, overlapping items, items that
// reach past the array) and element kind.
#include "kit/Console.h"
#include "lib3d/core/BufferAttribute.h"
#include "lib3d/core/BufferGeometry.h"
#include "lib3d/core/InterleavedBufferAttribute.h"
#include "lib3d/math/Box3.h"
#include "lib3d/math/Matrix3.h"
#include "lib3d/math/Quaternion.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace lib3d {
namespace {

// A fixed formula, so repeated calls give equal data and a shorter list is the beginning of a
// longer one. The values run between -43.25 and 36.75, starting at -3.25, with both signs and
// fractions that float has to round.
std::vector<double> values(int n) {
    std::vector<double> v;
    for (int i = 0; i < n; ++i) {
        v.push_back(std::sin(1.7 * i) * 40 - 3.25);
    }
    return v;
}

// Combines translation, rotation and uneven scaling. Because of the uneven scaling, transforming a
// normal with the normal matrix gives another direction than transforming it with the matrix
// itself, so mixing up the two operations would show.
Matrix4 skewTransform() {
    Quaternion q;
    // The axis is normalised first because building a quaternion from an axis and an angle expects
    // a unit axis.
    q.setFromAxisAngle(Vector3(1, 2, 3).normalize(), 0.7);
    Matrix4 m;
    m.compose(Vector3(1.5, -2, 0.25), q, Vector3(2, 0.5, 3));
    // A projective row, so the division by w matters.
    m.elements[3] = 0.01f;
    return m;
}

// Every element of the attribute's array, as doubles.
std::vector<double> elements(const BufferAttribute& a) {
    // Walks the whole array rather than the items, so filler between interleaved items is compared
    // too and a stray write there is caught.
    std::vector<double> out;
    for (int64_t k = 0; k < a.array()->length(); ++k) {
        out.push_back(a.array()->getNumber(k));
    }
    return out;
}

// What the item-by-item path gives: each item read through the accessors, transformed and written
// back with setXYZ.
void itemByItem(BufferAttribute& a, const std::function<void(Vector3&)>& op) {
    // Items are taken in ascending order and each is written back before the next is read, so an
    // item that overlaps its predecessor sees the changed value. Three components are read
    // whatever the item size is. A component past the array comes back as an empty optional, and
    // value() then throws std::bad_optional_access, with the earlier items already changed.
    for (int64_t i = 0; i < a.count(); ++i) {
        Vector3 v(a.getX(i).value(), a.getY(i).value(), a.getZ(i).value());
        op(v);
        a.setXYZ(i, v.x, v.y, v.z);
    }
}

// The maker builds new storage on each call. The tests call it twice, to transform one attribute
// in bulk and an equal one item by item without the two sharing memory.
struct Layout {
    const char* name;
    std::function<std::shared_ptr<BufferAttribute>()> make;
};

std::vector<Layout> layouts() {
    return {
            {"plain xyz",
             [] {
                 return std::make_shared<Float32BufferAttribute>(
                         zgl::Float32Array::from(values(30)), 3);
             }},
            {"plain xyzw",
             [] {
                 // Eight items of four components. The transforms work on x, y and z, so each w
                 // must come through unchanged.
                 return std::make_shared<Float32BufferAttribute>(
                         zgl::Float32Array::from(values(32)), 4);
             }},
            {"interleaved stride 5 offset 1",
             [] {
                 // Eight vertices of five elements, with the item in elements 1 to 3. Elements 0
                 // and 4 of each vertex lie outside it, one on either side.
                 auto buffer = std::make_shared<InterleavedBuffer>(
                         zgl::Float32Array::from(values(40)), 5);
                 return std::make_shared<InterleavedBufferAttribute>(buffer, 3, 1);
             }},
            {"interleaved stride 6 offset 3",
             [] {
                 // The item fills elements 3 to 5 of a stride of 6, so it ends exactly where the
                 // next vertex begins.
                 auto buffer = std::make_shared<InterleavedBuffer>(
                         zgl::Float32Array::from(values(36)), 6);
                 return std::make_shared<InterleavedBufferAttribute>(buffer, 3, 3);
             }},
    };
}

TEST(BulkAttribute, TransformsMatchTheItemByItemPathInEveryLayout) {
    const Matrix4 m = skewTransform();
    Matrix3 normal;
    normal.getNormalMatrix(m);
    const std::vector<std::pair<const char*, std::function<void(BufferAttribute&)>>> ops{
            {"applyMatrix4", [&](BufferAttribute& a) { a.applyMatrix4(m); }},
            {"applyNormalMatrix", [&](BufferAttribute& a) { a.applyNormalMatrix(normal); }},
            {"transformDirection", [&](BufferAttribute& a) { a.transformDirection(m); }},
    };
    // Matched with the bulk operations above by position, so an operation added to one list needs
    // its counterpart at the same place in the other.
    const std::vector<std::function<void(Vector3&)>> itemOps{
            [&](Vector3& v) { v.applyMatrix4(m); },
            [&](Vector3& v) { v.applyMatrix3(normal).normalize(); },
            [&](Vector3& v) { v.transformDirection(m); },
    };
    for (const Layout& layout : layouts()) {
        for (size_t k = 0; k < ops.size(); ++k) {
            SCOPED_TRACE(std::string(layout.name) + " " + ops[k].first);
            auto bulk = layout.make();
            auto single = layout.make();
            ops[k].second(*bulk);
            itemByItem(*single, itemOps[k]);
            // Compared without a tolerance: both paths have to do the same arithmetic and round to
            // float at the same points. The data holds no NaN, which would never compare equal.
            EXPECT_EQ(elements(*bulk), elements(*single))
                    << "components outside the items stay as they were";
        }
    }
}

TEST(BulkAttribute, BoundsMatchTheItemByItemPathWithNaNAndEveryKind) {
    std::vector<double> v = values(30);
    // In the plain attribute element 4 is the y of item 1. In the interleaved one, with stride 5
    // and offset 2, the same element is the z of item 0, so the NaN lands in a different
    // component.
    v[4] = std::numeric_limits<double>::quiet_NaN();
    const std::vector<std::shared_ptr<BufferAttribute>> attributes{
            std::make_shared<Float32BufferAttribute>(zgl::Float32Array::from(v), 3),
            std::make_shared<Int16BufferAttribute>(
                    zgl::Int16Array::from(std::vector<int64_t>{-7, 3, 9, 400, -2, 0, 5, 5, -300}),
                    3),
            std::make_shared<Uint8BufferAttribute>(
                    zgl::Uint8Array::from(std::vector<int64_t>{7, 3, 9, 200, 2, 0}), 3),
            std::make_shared<Int32BufferAttribute>(std::make_shared<zgl::Int32Array>(9), 3),
            std::make_shared<InterleavedBufferAttribute>(
                    std::make_shared<InterleavedBuffer>(zgl::Float32Array::from(v), 5), 3, 2),
    };
    for (const auto& a : attributes) {
        SCOPED_TRACE(a->type);
        const double inf = std::numeric_limits<double>::infinity();
        // Starting from infinities of the opposite sign lets the first ordinary number replace
        // both ends.
        double lo[3] = {inf, inf, inf}, hi[3] = {-inf, -inf, -inf};
        for (int64_t i = 0; i < a->count(); ++i) {
            const double p[3] = {*a->getX(i), *a->getY(i), *a->getZ(i)};
            for (int c = 0; c < 3; ++c) {
                // A NaN fails both comparisons and is passed over, leaving the other components of
                // its item to count. The two tests are independent because a single value can be
                // the lowest and the highest at once.
                if (p[c] < lo[c]) {
                    lo[c] = p[c];
                }
                if (p[c] > hi[c]) {
                    hi[c] = p[c];
                }
            }
        }
        Box3 box;
        setFromBufferAttribute(box, *a);
        EXPECT_EQ(box.min, Vector3(lo[0], lo[1], lo[2]));
        EXPECT_EQ(box.max, Vector3(hi[0], hi[1], hi[2]));
    }
}

TEST(BulkAttribute, ItemsPastTheArrayFailAsTheAccessorsDo) {
    // Item size 2 read as points: the last item has no z inside the array.
    Float32BufferAttribute a(zgl::Float32Array::from(values(6)), 2);
    Box3 box;
    EXPECT_THROW(setFromBufferAttribute(box, a), kit::RangeError);

    // The same short array through the geometry: computing the sphere has to report the bad read
    // instead of returning bounds.
    BufferGeometry g;
    g.setAttribute("position",
                   std::make_shared<Float32BufferAttribute>(zgl::Float32Array::from(values(6)), 2));
    EXPECT_THROW(g.computeBoundingSphere(), kit::RangeError);

    // Interleaved items whose z lies in the next vertex, and past the end for the last one: the
    // earlier items are transformed before the failure, as item by item.
    auto make = [] {
        // Three vertices of four elements, read from offset 2. The items take elements 2 to 4, 6
        // to 8 and 10 to 12, and element 12 does not exist.
        return std::make_shared<InterleavedBufferAttribute>(
                std::make_shared<InterleavedBuffer>(zgl::Float32Array::from(values(12)), 4), 3, 2);
    };
    auto bulk = make();
    auto single = make();
    const Matrix4 m = skewTransform();
    EXPECT_THROW(bulk->applyMatrix4(m), kit::RangeError);
    // This path fails with a different exception from the bulk one, so it is caught and dropped
    // here. What has to agree is the memory each path leaves behind.
    try {
        itemByItem(*single, [&](Vector3& v) { v.applyMatrix4(m); });
    } catch (const std::bad_optional_access&) {
    }
    // Items 0 and 1 are transformed on both sides, and the failing item 2 is written on neither.
    EXPECT_EQ(elements(*bulk), elements(*single));
}

TEST(BulkAttribute, OverlappingItemsAreTransformedInOrder) {
    // Item size 2 under a three-component transform: each write reaches into the next item, which
    // is then read with that write in it.
    Float32BufferAttribute bulk(zgl::Float32Array::from(values(9)), 2);
    Float32BufferAttribute single(zgl::Float32Array::from(values(9)), 2);
    const Matrix4 m = skewTransform();
    bulk.applyMatrix4(m);
    itemByItem(single, [&](Vector3& v) { v.applyMatrix4(m); });
    EXPECT_EQ(elements(bulk), elements(single));
}

TEST(BulkAttribute, BoundingSphereRadiusIsNaNForANaNPositionAndExactOtherwise) {
    BufferGeometry g;
    std::vector<double> v = values(30);
    g.setAttribute("position",
                   std::make_shared<Float32BufferAttribute>(zgl::Float32Array::from(v), 3));
    g.computeBoundingSphere();
    // The centre is taken from the result, so this checks the radius alone: it must be the
    // distance from that centre to the farthest point.
    const Vector3 c = g.boundingSphere->center;
    double largest = 0;
    for (int i = 0; i < 10; ++i) {
        // The attribute holds floats, so each value is narrowed in the same way first. With the
        // unrounded doubles the exact comparison below could miss in the last digits.
        const double dx = c.x - double(float(v[i * 3])), dy = c.y - double(float(v[i * 3 + 1])),
                     dz = c.z - double(float(v[i * 3 + 2]));
        largest = std::max(largest, dx * dx + dy * dy + dz * dz);
    }
    EXPECT_EQ(g.boundingSphere->radius, std::sqrt(largest));

    // Element 25 is the y of item 8.
    v[25] = std::numeric_limits<double>::quiet_NaN();
    // The attribute made earlier has its own float copy of the values, so a new one is needed for
    // the NaN to reach the geometry.
    g.setAttribute("position",
                   std::make_shared<Float32BufferAttribute>(zgl::Float32Array::from(v), 3));
    kit::ConsoleCapture capture;
    g.computeBoundingSphere();
    EXPECT_TRUE(std::isnan(g.boundingSphere->radius));
    EXPECT_EQ(capture.lines().size(), 1u);
}

TEST(BulkAttribute, MorphSphereMatchesTheItemByItemPath) {
    std::vector<double> withNaN = values(30);
    // Element 7 is the y of item 2.
    withNaN[7] = std::numeric_limits<double>::quiet_NaN();
    const std::vector<std::pair<const char*, std::function<std::shared_ptr<BufferAttribute>()>>>
            targets{
                    {"float",
                     [] {
                         return std::make_shared<Float32BufferAttribute>(
                                 zgl::Float32Array::from(values(30)), 3);
                     }},
                    {"int16",
                     [] {
                         std::vector<int64_t> v;
                         for (int i = 0; i < 30; ++i) {
                             // Whole numbers from -30 to 30 in a scattered but fixed order, so
                             // each call makes the same target.
                             v.push_back((i * 37) % 61 - 30);
                         }
                         return std::make_shared<Int16BufferAttribute>(zgl::Int16Array::from(v), 3);
                     }},
                    {"interleaved",
                     [] {
                         // Fifty values at stride 5 make ten items, as many as there are
                         // positions.
                         return std::make_shared<InterleavedBufferAttribute>(
                                 std::make_shared<InterleavedBuffer>(
                                         zgl::Float32Array::from(values(50)), 5),
                                 3, 1);
                     }},
                    {"NaN",
                     [&] {
                         return std::make_shared<Float32BufferAttribute>(
                                 zgl::Float32Array::from(withNaN), 3);
                     }},
                    {"longer than the positions",
                     [] {
                         // Twelve items against ten positions. As absolute points the last two
                         // simply widen the sphere; as offsets they have no position to be added
                         // to.
                         return std::make_shared<Float32BufferAttribute>(
                                 zgl::Float32Array::from(values(36)), 3);
                     }},
            };
    for (bool relative : {false, true}) {
        for (const auto& [name, make] : targets) {
            SCOPED_TRACE(std::string(name) + (relative ? " relative" : " absolute"));
            BufferGeometry g;
            auto position = std::make_shared<Float32BufferAttribute>(
                    zgl::Float32Array::from(values(30)), 3);
            g.setAttribute("position", position);
            auto target = make();
            // Two separate targets with equal values. The second is kept in a variable because its
            // count decides below whether the computation must fail.
            g.morphAttributes.set("position", {make(), target});
            g.morphTargetsRelative = relative;
            // Item by item: a read past the positions fails, as the accessors do.
            const bool fails = relative && target->count() > position->count();
            if (fails) {
                // There is no sphere to compare after the failure, so the rest of the loop body is
                // left out for this target.
                EXPECT_THROW(g.computeBoundingSphere(), kit::RangeError);
                continue;
            }
            kit::ConsoleCapture capture;
            g.computeBoundingSphere();
            const Vector3 c = g.boundingSphere->center;
            double largest = 0;
            bool nan = false;
            // The flag is needed because std::max(largest, d) returns largest when d is NaN, so
            // the NaN would otherwise vanish from the expected result.
            auto widen = [&](const Vector3& p) {
                const double dx = c.x - p.x, dy = c.y - p.y, dz = c.z - p.z;
                const double d = dx * dx + dy * dy + dz * dz;
                nan |= std::isnan(d);
                largest = std::max(largest, d);
            };
            Vector3 p, offset;
            // The unmorphed positions count towards the radius as well, in both modes.
            for (int64_t i = 0; i < position->count(); ++i) {
                widen(fromBufferAttribute(p, *position, i));
            }
            for (const auto& morph : *g.morphAttributes.find("position")) {
                for (int64_t j = 0; j < morph->count(); ++j) {
                    fromBufferAttribute(p, *morph, j);
                    // In relative mode item j of the target is an offset from position j, so the
                    // point to measure is their sum. In absolute mode the item is already the
                    // point.
                    if (relative) {
                        p.add(fromBufferAttribute(offset, *position, j));
                    }
                    widen(p);
                }
            }
            // NaN is unequal even to itself, so this case is checked with isnan rather than by
            // comparing with the expected radius.
            if (nan) {
                EXPECT_TRUE(std::isnan(g.boundingSphere->radius));
            } else {
                EXPECT_EQ(g.boundingSphere->radius, std::sqrt(largest));
            }
        }
    }
}

} // namespace
} // namespace lib3d
