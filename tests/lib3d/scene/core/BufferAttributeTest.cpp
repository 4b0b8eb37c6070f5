/*
 * Checks typed vertex data as seen through plain attributes, which own a whole array, and
 * interleaved ones, which are windows onto a shared buffer. Both turn an item and a component into
 * an element index, item * itemSize + component or item * stride + offset + component, and most
 * expected numbers here come from that sum. Reads outside the data give an empty result, while
 * writes there throw and change nothing. The later tests build on this: transforms, reads into
 * vectors and bounds go through the same addressing.
 */
#include "lib3d/core/BufferAttribute.h"

#include "kit/Console.h"
#include "lib3d/core/InterleavedBufferAttribute.h"
#include "lib3d/math/Box3.h"
#include "lib3d/math/Matrix3.h"
#include "lib3d/math/Vector4.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace lib3d {
namespace {

// Builds a fresh single-precision array on each call, so attributes made from separate calls share
// no storage.
std::shared_ptr<zgl::Float32Array> floats(std::vector<double> v) {
    return zgl::Float32Array::from(v);
}

// Ten elements at item size 3 make three whole items and one left over. getX(3) reads element 3 *
// 3 + 0 = 9, which exists although item 3 is past the count; getY(3) would need element 10 and
// comes back empty.
TEST(BufferAttribute, CountAndReadsFollowTheArrayNotTheItemSize) {
    std::vector<double> ten{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    Float32BufferAttribute a(floats(ten), 3);
    EXPECT_EQ(a.count(), 3);
    EXPECT_EQ(a.type, "Float32BufferAttribute");
    EXPECT_EQ(a.getX(3), 9.0) << "the test is against the array's length";
    EXPECT_FALSE(a.getY(3).has_value());
    EXPECT_FALSE(a.getAt(-1).has_value());

    Float32BufferAttribute single(floats(ten), 1);
    // Element 4 * 1 + 1 = 5: the component isn't checked against the item size.
    EXPECT_EQ(single.getY(4), 5.0) << "getY of item size 1 reads the next item";
    EXPECT_EQ(single.usage, 35044);
    EXPECT_EQ(single.updateRange.offset, 0);
    EXPECT_EQ(single.updateRange.count, -1);
}

TEST(BufferAttribute, WritesFollowTheArrayKind) {
    Uint16BufferAttribute ints(std::make_shared<zgl::Uint16Array>(4), 2);
    // The setters return the attribute, so they chain. 70000 doesn't fit in 16 bits and wraps to
    // 70000 - 65536 = 4464.
    ints.setX(1, 7).setY(1, 70000);
    EXPECT_EQ(ints.getComponent(1, 0).asInt(), 7);
    EXPECT_EQ(ints.getY(1), 4464.0);
    // Whole numbers wrap, but a fraction is refused by an integer array instead of being
    // truncated.
    EXPECT_THROW(ints.setX(0, 0.5), kit::TypeError);

    Float32BufferAttribute f(floats({1, 2, 3, 4, 5}), 3);
    // Item 1 needs elements 3..5 but the array ends at 4: nothing is written.
    EXPECT_THROW(f.setXYZ(1, 9, 9, 9), kit::RangeError);
    // Element 3 was within the array and would hold 9 if the failed call had written as far as it
    // could.
    EXPECT_EQ(f.getX(1), 4.0);
    EXPECT_THROW(f.setX(-1, 1), kit::RangeError);
}

// Both calls count, including the one passing false, so the version goes from 0 to 2.
TEST(BufferAttribute, NeedsUpdateRaisesTheVersionWhateverIsWritten) {
    Float32BufferAttribute a(floats({1, 2, 3}), 3);
    a.needsUpdate(false);
    a.needsUpdate(true);
    EXPECT_EQ(a.version, 2);
}

// Every kind clones into its own kind over a new array of the same elements; an interleaved view
// clones over a copy of its buffer.
TEST(BufferAttribute, CloneKeepsEveryKind) {
    // Factories instead of finished objects, so each case builds its own attribute. The first
    // element is 1 in every case, which the write check at the end of the loop relies on.
    const std::vector<std::function<std::shared_ptr<BufferAttribute>()>> cases{
            [] {
                return std::make_shared<Float32BufferAttribute>(floats({1, 2, 3, 4}), 2, true);
            },
            [] {
                return std::make_shared<Uint8BufferAttribute>(zgl::Uint8Array::from({1, 2, 3, 4}),
                                                              2);
            },
            [] {
                return std::make_shared<Uint16BufferAttribute>(zgl::Uint16Array::from({1, 2, 3, 4}),
                                                               2);
            },
            [] {
                return std::make_shared<Uint32BufferAttribute>(zgl::Uint32Array::from({1, 2}), 1);
            },
            [] {
                return std::make_shared<Int8BufferAttribute>(zgl::Int8Array::from({1, -2}), 1,
                                                             true);
            },
            [] {
                return std::make_shared<Int16BufferAttribute>(zgl::Int16Array::from({1, 2}), 1);
            },
            [] {
                auto ints = std::make_shared<zgl::Int32Array>(2);
                ints->setNumber(0, 1);
                ints->setNumber(1, 2);
                return std::make_shared<Int32BufferAttribute>(ints, 1);
            },
            [] {
                // The base class over a 16-bit array, which must not come back as the Int16 kind
                // that also holds such an array.
                return std::make_shared<BufferAttribute>(zgl::Int16Array::from({1, 2}), 1);
            },
            [] {
                return std::make_shared<InterleavedBufferAttribute>(
                        std::make_shared<InterleavedBuffer>(floats({1, 2, 3, 4}), 2), 1, 0, true);
            },
    };
    for (const auto& make : cases) {
        auto a = make();
        SCOPED_TRACE(a->type);
        a->name = "n";
        auto b = a->clone();
        EXPECT_EQ(b->type, a->type);
        // Dereferencing makes typeid report the dynamic type, so a clone sliced to the base class
        // fails even if its type string was copied.
        EXPECT_EQ(typeid(*b), typeid(*a));
        EXPECT_EQ(b->array()->elementType(), a->array()->elementType());
        EXPECT_EQ(b->count(), a->count());
        EXPECT_EQ(b->itemSize, a->itemSize);
        EXPECT_EQ(b->normalized, a->normalized);
        EXPECT_EQ(b->name, "n");
        // A different array with equal contents: the clone shares no storage with its source.
        EXPECT_NE(b->array(), a->array());
        EXPECT_EQ(b->array()->toJson(), a->array()->toJson());
        // Writing to the clone must leave the source's 1 in place. The value 9 fits every element
        // type in the table.
        b->setX(0, 9);
        EXPECT_EQ(a->getX(0), 1.0);
        EXPECT_EQ(b->getX(0), 9.0);
    }
}

// The target keeps its own array length. Nine source elements go into three, so the count is 3 / 3
// = 1, not the source's 3, and only the first item arrives.
TEST(BufferAttribute, CopyNeverClaimsMoreItemsThanItsArrayHolds) {
    Float32BufferAttribute small(floats({0, 0, 0}), 3);
    Float32BufferAttribute big(floats({1, 2, 3, 4, 5, 6, 7, 8, 9}), 3);
    big.name = "big";
    small.copy(big);
    EXPECT_EQ(small.count(), 1);
    EXPECT_EQ(small.name, "big");
    EXPECT_EQ(small.getZ(0), 3.0);

    // A float source into an integer array fails before anything changed.
    Uint16BufferAttribute ints(std::make_shared<zgl::Uint16Array>(3), 1);
    EXPECT_THROW(ints.copy(big), kit::TypeError);
    EXPECT_EQ(ints.type, "Uint16BufferAttribute");
    // If the item size of 3 had been taken over before the failure, the count would now be 3 / 3 =
    // 1.
    EXPECT_EQ(ints.count(), 3);
}

TEST(BufferAttribute, TransformsPointsNormalsAndDirections) {
    Float32BufferAttribute p(floats({1, 0, 0, 0, 1, 0}), 3);
    Matrix4 t;
    t.makeTranslation(0, 0, 5);
    p.applyMatrix4(t);
    EXPECT_EQ(p.getZ(1), 5.0);

    Float32BufferAttribute n(floats({0, 0, 0, 0, 0, 3}), 3);
    Matrix3 identity;
    // Normals are rescaled to length 1. The first has length zero, so the division gives NaN,
    // while (0, 0, 3) becomes (0, 0, 1).
    n.applyNormalMatrix(identity);
    EXPECT_TRUE(std::isnan(*n.getX(0)));
    EXPECT_EQ(n.getZ(1), 1.0);

    Float32BufferAttribute d(floats({0, 2, 0}), 3);
    Matrix4 s;
    s.makeScale(1, 1, 1).makeTranslation(7, 7, 7);
    d.transformDirection(s);
    EXPECT_EQ(d.getY(0), 1.0) << "directions ignore translation and are normalised";
}

TEST(InterleavedBufferAttribute, ViewsOfOneBufferSeeEachOther) {
    std::vector<double> twenty;
    for (int i = 0; i < 20; ++i) {
        twenty.push_back(i);
    }
    // Twenty elements at stride 5 give four vertices. Each has a position in slots 0 to 2 and a uv
    // in slots 3 and 4.
    auto buffer = std::make_shared<InterleavedBuffer>(floats(twenty), 5);
    EXPECT_EQ(buffer->count, 4);
    InterleavedBufferAttribute position(buffer, 3, 0);
    InterleavedBufferAttribute uv(buffer, 2, 3);
    // Element 1 * 5 + 3 = 8, where each element holds its own index. The position read below is 3
    // * 5 + 2 = 17 in the same way.
    EXPECT_EQ(uv.getX(1), 8.0);
    EXPECT_EQ(uv.getY(1), 9.0);
    EXPECT_EQ(position.getZ(3), 17.0);
    EXPECT_EQ(uv.count(), 4);
    EXPECT_EQ(uv.array(), buffer->array);
    EXPECT_EQ(uv.type, "InterleavedBufferAttribute");
    EXPECT_FALSE(uv.getX(4).has_value()) << "vertex 4 is past the buffer's count";
    EXPECT_FALSE(uv.getX(-1).has_value());

    // Vertex 2 starts at element 10, so this fills 10 to 12. The uv write lands on 2 * 5 + 4 = 14
    // and leaves 13 alone, which is why the pair reads back as (13, 50).
    position.setXYZ(2, 100, 101, 102);
    uv.setY(2, 50);
    EXPECT_EQ(buffer->array->get(10), 100.0);
    EXPECT_EQ(position.getX(2), 100.0);
    EXPECT_EQ(uv.getY(2), 50.0);
    Vector2 read;
    fromBufferAttribute(read, uv, 2);
    EXPECT_EQ(read, Vector2(13, 50));

    // A view passes the request on to its buffer, so two views raise one shared version and their
    // own stays 0. Code that watches for changes has to look at the buffer.
    uv.needsUpdate(false);
    position.needsUpdate(true);
    EXPECT_EQ(buffer->version, 2);
    EXPECT_EQ(uv.version, 0);

    // The clone has the same layout and contents but is a new object: its own array and uuid, with
    // the version starting again at 0.
    const auto copy = buffer->clone();
    EXPECT_NE(copy->array, buffer->array);
    EXPECT_EQ(copy->array->toJson(), buffer->array->toJson());
    EXPECT_EQ(copy->stride, 5);
    EXPECT_EQ(copy->count, 4);
    EXPECT_EQ(copy->version, 0);
    EXPECT_NE(copy->uuid, buffer->uuid);
}

TEST(InterleavedBufferAttribute, EveryWriterAddressesTheSharedStride) {
    // Twelve elements at stride 6 make two vertices, and the colour fills slots 2 to 5 of each.
    // Vertex 1 therefore starts at 6 + 2 = 8.
    auto buffer = std::make_shared<InterleavedBuffer>(std::make_shared<zgl::Float32Array>(12), 6);
    InterleavedBufferAttribute color(buffer, 4, 2, true);
    EXPECT_TRUE(color.normalized);
    EXPECT_FALSE(InterleavedBufferAttribute(buffer, 2, 0).normalized);
    color.setX(1, 1).setY(1, 2).setZ(1, 3).setW(1, 4);
    EXPECT_EQ(buffer->array->toJson(),
              (kit::List{0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 2.0, 3.0, 4.0}));
    color.setXYZW(0, 5, 6, 7, 8);
    EXPECT_EQ(buffer->array->get(2), 5.0);
    EXPECT_EQ(buffer->array->get(5), 8.0);
    // Vertex 2 would start at element 2 * 6 + 2 = 14, past the end of the twelve.
    EXPECT_THROW(color.setXYZW(2, 1, 1, 1, 1), kit::RangeError);
    // Slots run from 0 to 5 at this stride, so offset 6 would already belong to the next vertex
    // and the constructor refuses it.
    EXPECT_THROW(InterleavedBufferAttribute(buffer, 1, 6), kit::ArgumentError);
}

// Item numbers so large that item times stride leaves 64 bits address no element at all.
TEST(BufferAttribute, HugeItemIndicesReadNothingAndFailToWrite) {
    auto buffer = std::make_shared<InterleavedBuffer>(floats({1, 2, 3, 4, 5, 6}), 3);
    Float32BufferAttribute plain(floats({1, 2, 3, 4, 5, 6}), 3);
    InterleavedBufferAttribute view(buffer, 3, 0);
    for (BufferAttribute* a : std::initializer_list<BufferAttribute*>{&plain, &view}) {
        SCOPED_TRACE(a->type);
        // With three elements per item, INT64_MAX / 3 + 1 is the first index whose product no
        // longer fits, and INT64_MIN / 3 - 1 the first on the negative side. The range check must
        // therefore come before the multiplication or allow for overflow.
        for (int64_t i : {INT64_MAX, INT64_MAX / 3 + 1, INT64_MIN, INT64_MIN / 3 - 1}) {
            SCOPED_TRACE(i);
            EXPECT_FALSE(a->getX(i).has_value());
            EXPECT_FALSE(a->getW(i).has_value());
            EXPECT_TRUE(a->getComponent(i, 2).isAbsent());
            EXPECT_THROW(a->setX(i, 9), kit::RangeError);
            EXPECT_THROW(a->setZ(i, 9), kit::RangeError);
            EXPECT_THROW(a->setXYZ(i, 9, 9, 9), kit::RangeError);
        }
        // None of the rejected writes, single or triple, left a trace.
        EXPECT_EQ(a->array()->toJson(), (kit::List{1.0, 2.0, 3.0, 4.0, 5.0, 6.0}));
    }
}

// The positions (1, 0, 0) and (0, 1, 0) each move by one along the three axes. The sevens are the
// other two slots of the stride and must survive.
TEST(InterleavedBufferAttribute, TransformsWriteBackIntoTheStride) {
    auto buffer = std::make_shared<InterleavedBuffer>(floats({1, 0, 0, 7, 7, 0, 1, 0, 7, 7}), 5);
    InterleavedBufferAttribute p(buffer, 3, 0);
    Matrix4 t;
    t.makeTranslation(1, 1, 1);
    p.applyMatrix4(t);
    EXPECT_EQ(buffer->array->toJson(),
              (kit::List{2.0, 1.0, 1.0, 7.0, 7.0, 1.0, 2.0, 1.0, 7.0, 7.0}));
}

TEST(FromBufferAttribute, ReadsItemsAndRejectsMissingOnes) {
    Float32BufferAttribute f(floats({1, 2, 3, 4, 5, 6, 7}), 3);
    Vector3 v;
    fromBufferAttribute(v, f, 1);
    EXPECT_EQ(v, Vector3(4, 5, 6));
    // Item 2 starts at element 6, the last of seven, so x exists but y and z don't. A partial item
    // is rejected, not filled in.
    EXPECT_THROW(fromBufferAttribute(v, f, 2), kit::RangeError);

    Vector4 w;
    // The fourth component comes from element 1 * 3 + 3 = 6, beyond the item of three but within
    // the array.
    fromBufferAttribute(w, f, 1);
    EXPECT_EQ(w.w.toDouble(), 7.0);
    Float32BufferAttribute three(floats({1, 2, 3}), 3);
    // Here element 3 doesn't exist. A missing w isn't an error but becomes the integer 0.
    fromBufferAttribute(w, three, 0);
    EXPECT_TRUE(w.w.isInt());
    EXPECT_EQ(w.w.toDouble(), 0.0);

    Uint8BufferAttribute bytes(zgl::Uint8Array::from({1, 2, 3, 4}), 4);
    fromBufferAttribute(w, bytes, 0);
    EXPECT_TRUE(w.x.isInt()) << "integer data keeps its kind in a Vector4";
    Vector2 v2;
    // A Vector2 takes no integer data, unlike a Vector4, whose components can hold either kind.
    EXPECT_THROW(fromBufferAttribute(v2, bytes, 0), kit::TypeError);
}

TEST(SetFromBufferAttribute, BoundsSkipNaNAndNoItemsGiveTheEmptyBox) {
    Box3 box;
    Float32BufferAttribute none(std::make_shared<zgl::Float32Array>(0), 3);
    // Starts from a box with a volume, so the empty result proves that the old bounds were dropped
    // and not extended.
    box.set(Vector3(0, 0, 0), Vector3(1, 1, 1));
    setFromBufferAttribute(box, none);
    EXPECT_EQ(box, Box3());

    // Only the NaN component is ignored, not its whole item. x stays at 1 from the first item,
    // while 0 and 5 from the second still set the lower y and the upper z.
    Float32BufferAttribute two(floats({1, 2, 3, NAN, 0, 5}), 3);
    setFromBufferAttribute(box, two);
    EXPECT_EQ(box.min, Vector3(1, 0, 3));
    EXPECT_EQ(box.max, Vector3(1, 2, 5));
}

} // namespace
} // namespace lib3d
