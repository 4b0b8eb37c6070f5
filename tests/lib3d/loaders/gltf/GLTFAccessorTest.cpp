// Buffers, buffer views and accessors: tight, interleaved and sparse data, and every malformed
// offset, length, stride, count and type failing with its message before anything is read.
#include "GltfFixture.h"
#include "kit/Json.h"
#include "lib3d/core/BufferAttribute.h"
#include "lib3d/core/InterleavedBufferAttribute.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

using namespace gltftest;
using lib3d::BufferAttribute;
using lib3d::InterleavedBufferAttribute;

// The accessor tests write a small glTF document around a hand-built byte string and ask the
// parser for an accessor, which pulls in the buffer view and buffer it refers to. The expected
// values follow from the byte layout, so changing a data string means reworking the offsets,
// counts and lengths in the JSON beside it.
class GLTFAccessorTest : public GltfFixture {
protected:
    // Keeps the new parser in the fixture, so a test can go on to ask the same document for
    // further accessors or look into its cache. A second call replaces that parser, so those
    // follow-up requests must come before it.
    std::shared_ptr<BufferAttribute> accessor(const std::string& json, int64_t index) {
        parser = parserOf(json);
        const kit::Value v = dependency(*parser, "accessor", index);
        return v.get<BufferAttribute>();
    }

    // Items 0..count-1, all components, as the attribute reads them.
    static std::vector<double> items(const BufferAttribute& a) {
        // Reading goes through getX to getW instead of the raw array, so tight and interleaved
        // attributes can be compared in the same way. Components past the fourth are left out.
        std::vector<double> out;
        for (int64_t i = 0; i < a.count(); ++i) {
            for (int c = 0; c < std::min<int64_t>(a.itemSize, 4); ++c) {
                const auto v = c == 0   ? a.getX(i)
                               : c == 1 ? a.getY(i)
                               : c == 2 ? a.getZ(i)
                                        : a.getW(i);
                // A missing component becomes NaN, which equals nothing, not even itself, so the
                // comparison in the test fails instead of passing by chance.
                out.push_back(v.value_or(NAN));
            }
        }
        return out;
    }

    // Empty until the first accessor() call, then the parser of the latest one.
    std::shared_ptr<GLTFParser> parser;
};

std::string u16(std::initializer_list<uint16_t> values) {
    // Two bytes for each value, copied in the host's byte order. glTF data is little-endian, so
    // the result matches the format on a little-endian host.
    std::string out(values.size() * 2, '\0');
    std::memcpy(out.data(), values.begin(), out.size());
    return out;
}

TEST_F(GLTFAccessorTest, TightData) {
    // Three VEC3 items of three 4-byte floats take 3 * 3 * 4 = 36 bytes, the whole view.
    const std::string data = floatsBytes({1, 2, 3, 4, 5, 6, 7, 8, 9});
    const auto a =
            accessor(document(data, R"([{"buffer":0,"byteLength":36}])",
                              R"([{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3"}])"),
                     0);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->type, "Float32BufferAttribute");
    EXPECT_EQ(a->itemSize, 3);
    EXPECT_EQ(a->count(), 3);
    // length() counts components, 3 * 3 = 9, where count() counts items.
    EXPECT_EQ(a->array()->length(), 9);
    EXPECT_EQ(items(*a), (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_FALSE(a->normalized);

    // A stride equal to the item's bytes is tight data; a view without byteOffset starts at 0.
    const auto b = accessor(
            document(
                    data, R"([{"buffer":0,"byteLength":36,"byteStride":12}])",
                    R"([{"bufferView":0,"componentType":5126,"count":2,"type":"VEC3","byteOffset":12}])"),
            0);
    EXPECT_EQ(b->type, "Float32BufferAttribute");
    // byteOffset 12 skips the first VEC3, and two items of 12 bytes then end exactly at byte 36.
    EXPECT_EQ(items(*b), (std::vector<double>{4, 5, 6, 7, 8, 9}));

    // Normalized bytes keep their raw values.
    const auto c = accessor(
            document(
                    std::string("\x01\x80\xff\x00", 4), R"([{"buffer":0,"byteLength":4}])",
                    R"([{"bufferView":0,"componentType":5121,"count":1,"type":"VEC4","normalized":true}])"),
            0);
    EXPECT_EQ(c->type, "Uint8BufferAttribute");
    EXPECT_TRUE(c->normalized);
    EXPECT_EQ(items(*c), (std::vector<double>{1, 128, 255, 0}));

    // Each component type gives its own attribute class, read from unaligned data by value.
    const std::string mixed =
            std::string("\x00", 1) + u16({0xFFFF, 2}) + std::string("\x01\x00\x00\x80", 4);
    // The leading byte pushes the view to offset 1, so its elements sit at odd offsets in the
    // buffer although each accessor's byteOffset is a multiple of its element size. The view holds
    // FF FF 02 00 01 00 00 80, and the four accessors read overlapping parts of it.
    const auto d =
            accessor(document(mixed, R"([{"buffer":0,"byteOffset":1,"byteLength":8}])",
                              R"([{"bufferView":0,"componentType":5123,"count":2,"type":"SCALAR"},
                                         {"bufferView":0,"componentType":5122,"count":2,"type":"SCALAR"},
                                         {"bufferView":0,"componentType":5125,"count":1,"type":"SCALAR","byteOffset":4},
                                         {"bufferView":0,"componentType":5120,"count":2,"type":"SCALAR","byteOffset":6}])"),
                     0);
    EXPECT_EQ(d->type, "Uint16BufferAttribute");
    EXPECT_EQ(items(*d), (std::vector<double>{65535, 2}));
    const auto e = dependency(*parser, "accessor", 1).get<BufferAttribute>();
    EXPECT_EQ(e->type, "Int16BufferAttribute");
    // The bytes FF FF, which gave 65535 above, are -1 in the signed type.
    EXPECT_EQ(items(*e), (std::vector<double>{-1, 2}));
    const auto f = dependency(*parser, "accessor", 2).get<BufferAttribute>();
    EXPECT_EQ(f->type, "Uint32BufferAttribute");
    // Bytes 01 00 00 80 make 0x80000001, which is 2147483649. That is above the signed 32-bit
    // range and must not come out negative.
    EXPECT_EQ(items(*f), (std::vector<double>{2147483649.0}));
    const auto g = dependency(*parser, "accessor", 3).get<BufferAttribute>();
    EXPECT_EQ(g->type, "Int8BufferAttribute");
    // Offset 6 reaches the last two bytes of that same number: 00 is 0 and 80 is -128.
    EXPECT_EQ(items(*g), (std::vector<double>{0, -128}));

    // An array kind outside the table has no attribute class.
    try {
        // The helper is called directly because component type 5124 in a document is rejected
        // earlier, with other messages, as the malformed cases show.
        lib3d::loaders::GLTypeData::createBufferAttribute(std::make_shared<zgl::Int32Array>(1), 1,
                                                          false);
        // Reached only when nothing was thrown; without it a missing error would pass unnoticed.
        ADD_FAILURE();
    } catch (const kit::TypeError& error) {
        EXPECT_STREQ(error.what(), "GLTFHelper createBufferAttribute  array.runtimeType : "
                                   "Int32Array is not support yet");
    }

    // No data at all: none.
    const auto none = parserOf(
            R"({"asset":{"version":"2.0"},"accessors":[{"componentType":5126,"count":3,"type":"VEC3"}]})");
    // The accessor resolves to an absent value, not to three items of zeros. Zeros serve as a base
    // only when there is sparse data to patch into them.
    EXPECT_TRUE(dependency(*none, "accessor", 0).isAbsent());
}

TEST_F(GLTFAccessorTest, InterleavedFloatsShareOneBuffer) {
    // Positions and normals of two vertices; the view ends after the last normal, inside the
    // last stride, as glTF allows.
    const std::string data = floatsBytes({1, 2, 3, 10, 20, 30, 4, 5, 6, 40, 50, 60});
    // Each 24-byte stride holds a position in bytes 0..11 and a normal in bytes 12..23. The third
    // accessor starts at byte 28, which is the y of the second position.
    const std::string json =
            document(data, R"([{"buffer":0,"byteLength":48,"byteStride":24}])",
                     R"([{"bufferView":0,"componentType":5126,"count":2,"type":"VEC3"},
                {"bufferView":0,"componentType":5126,"count":2,"type":"VEC3","byteOffset":12},
                {"bufferView":0,"componentType":5126,"count":1,"type":"VEC2","byteOffset":28}])");
    const auto pos = accessor(json, 0);
    const auto nor = dependency(*parser, "accessor", 1).get<BufferAttribute>();
    // The parser hands attributes out by their base type, so the cast is what tells an interleaved
    // one from a tight one. A null result stops the test at the ASSERT, before the pointers are
    // used.
    auto* p = dynamic_cast<InterleavedBufferAttribute*>(pos.get());
    auto* n = dynamic_cast<InterleavedBufferAttribute*>(nor.get());
    ASSERT_TRUE(p && n);
    // The two accessors agree in view, component type and count, and their offsets 0 and 12 lie in
    // the same stride, so one buffer serves both.
    EXPECT_EQ(p->data(), n->data());
    // Stride and offset are counted in floats, not bytes: 24 / 4 = 6 here, and 12 / 4 = 3 for the
    // normals.
    EXPECT_EQ(p->data()->stride, 6);
    EXPECT_EQ(p->offset, 0);
    EXPECT_EQ(n->offset, 3);
    EXPECT_EQ(items(*p), (std::vector<double>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(items(*n), (std::vector<double>{10, 20, 30, 40, 50, 60}));
    // The key is made of the view, the component type, the slice and the count. The slice is the
    // byteOffset divided by the stride and rounded down, 0 for both 0 and 12, which lets the two
    // accessors meet on one entry. This check depends on the exact spelling of the key.
    EXPECT_FALSE(parser->cache.get("InterleavedBuffer:0:5126:0:2").isAbsent());
    // Another slice (byteOffset 28 lies in the second stride) and count: a buffer of its own.
    const auto late = dependency(*parser, "accessor", 2).get<BufferAttribute>();
    auto* l = dynamic_cast<InterleavedBufferAttribute*>(late.get());
    ASSERT_TRUE(l);
    EXPECT_NE(l->data(), p->data());
    // The second slice starts at byte 24, so byteOffset 28 leaves 4 bytes, or one float: the
    // attribute begins at the 5 of (4, 5, 6).
    EXPECT_EQ(l->offset, 1);
    EXPECT_EQ(items(*l), (std::vector<double>{5, 6}));

    // A view that ends inside the last stride: the last vertex's stride is not needed.
    const auto shortView =
            accessor(document(data, R"([{"buffer":0,"byteLength":36,"byteStride":24}])",
                              R"([{"bufferView":0,"componentType":5126,"count":2,"type":"VEC3"}])"),
                     0);
    // Two vertices need 24 + 12 = 36 bytes, exactly the view, whereas two full strides would ask
    // for 48.
    EXPECT_EQ(items(*shortView), (std::vector<double>{1, 2, 3, 4, 5, 6}));
}

TEST_F(GLTFAccessorTest, InterleavedIntegersAreGatheredTight) {
    // A float and two unsigned shorts per 8-byte stride.
    std::string data = floatsBytes({0.5f}) + u16({1, 2}) + floatsBytes({1.5f}) + u16({3, 4});
    // The shorts lie in bytes 4..7 and 12..15. With byteOffset 4 and stride 8, the first item is
    // {1, 2} and the second {3, 4}.
    const auto a = accessor(
            document(
                    data, R"([{"buffer":0,"byteLength":16,"byteStride":8}])",
                    R"([{"bufferView":0,"componentType":5123,"count":2,"type":"VEC2","byteOffset":4,"normalized":true}])"),
            0);
    // Unlike the floats above, the result is a plain attribute in the shorts' own type, and the
    // floats between the items are gone from it.
    EXPECT_EQ(a->type, "Uint16BufferAttribute");
    EXPECT_TRUE(a->normalized);
    EXPECT_EQ(items(*a), (std::vector<double>{1, 2, 3, 4}));
}

TEST_F(GLTFAccessorTest, SparseData) {
    // Sparse only: zeros patched. indices [1, 3] (bytes 0..1), values [5, 7] (bytes 4..11).
    const std::string sparse = std::string("\x01\x03\x00\x00", 4) + floatsBytes({5, 7});
    // Without a bufferView the base is four zeros; entry 0 writes 5 to item 1 and entry 1 writes 7
    // to item 3. The two filler bytes after the indices bring the values to offset 4, a multiple
    // of the float size.
    const auto a = accessor(
            document(sparse, R"([{"buffer":0,"byteLength":12}])",
                     R"([{"componentType":5126,"count":4,"type":"SCALAR","sparse":{"count":2,
                        "indices":{"bufferView":0,"componentType":5121},
                        "values":{"bufferView":0,"byteOffset":4}}}])"),
            0);
    EXPECT_EQ(a->type, "Float32BufferAttribute");
    EXPECT_EQ(items(*a), (std::vector<double>{0, 5, 0, 7}));

    // Over a view of unsigned shorts: a float copy, patched.
    const std::string data = u16({10, 20, 30}) + std::string("\x00\x00", 2) + u16({2, 99});
    // The second view starts at byte 8, after two filler bytes, and holds the index 2 followed by
    // the value 99. The values have the accessor's own component type, so 99 is read as an
    // unsigned short, and item 2 changes from 30 to 99.
    const auto b = accessor(
            document(
                    data,
                    R"([{"buffer":0,"byteLength":6},{"buffer":0,"byteOffset":8,"byteLength":4}])",
                    R"([{"bufferView":0,"componentType":5123,"count":3,"type":"SCALAR","sparse":{"count":1,
                        "indices":{"bufferView":1,"componentType":5123},
                        "values":{"bufferView":1,"byteOffset":2}}}])"),
            0);
    EXPECT_EQ(b->type, "Float32BufferAttribute");
    EXPECT_EQ(items(*b), (std::vector<double>{10, 20, 99}));

    // Normalized integers keep their kind and their flag, so GL still scales them (as floats the
    // raw 32768 of a texture coordinate of 0.5 would be read as it is).
    const std::string uv = u16({0, 32768, 65535, 0}) + u16({1, 0}) + u16({32768, 32768});
    // The second view holds the index 1, a filler short, and from byte 4 the pair {32768, 32768}.
    // An index counts items, not components, so entry 0 replaces both halves of the second VEC2,
    // {65535, 0}, and leaves the first alone.
    const auto n = accessor(
            document(
                    uv,
                    R"([{"buffer":0,"byteLength":8},{"buffer":0,"byteOffset":8,"byteLength":8}])",
                    R"([{"bufferView":0,"componentType":5123,"count":2,"type":"VEC2","normalized":true,
                        "sparse":{"count":1,"indices":{"bufferView":1,"componentType":5123},
                        "values":{"bufferView":1,"byteOffset":4}}}])"),
            0);
    EXPECT_EQ(n->type, "Uint16BufferAttribute");
    EXPECT_TRUE(n->normalized);
    EXPECT_EQ(items(*n), (std::vector<double>{0, 32768, 32768, 32768}));

    // Over interleaved floats: the accessor's own items, tight, patched.
    const std::string inter = floatsBytes({1, 2, 100, 3, 4, 100}) +
                              std::string("\x01\x00\x00\x00", 4) + floatsBytes({8, 9});
    // With a stride of 12, each VEC2 is followed by a filler float of 100. The index is a 4-byte
    // 1, so the values start at byte 4 of the second view and replace {3, 4} with {8, 9}.
    const auto c = accessor(
            document(
                    inter,
                    R"([{"buffer":0,"byteLength":24,"byteStride":12},{"buffer":0,"byteOffset":24,"byteLength":12}])",
                    R"([{"bufferView":0,"componentType":5126,"count":2,"type":"VEC2","sparse":{"count":1,
                        "indices":{"bufferView":1,"componentType":5125},
                        "values":{"bufferView":1,"byteOffset":4}}}])"),
            0);
    // The type is the tight one, not an interleaved attribute: patching works on a copy of this
    // accessor's items, so the fillers are dropped.
    EXPECT_EQ(c->type, "Float32BufferAttribute");
    EXPECT_EQ(c->itemSize, 2);
    EXPECT_EQ(items(*c), (std::vector<double>{1, 2, 8, 9}));
}

// Hostile and malformed definitions: each fails with its message, before anything is read.
TEST_F(GLTFAccessorTest, MalformedDefinitionsFail) {
    // The 16-byte buffer used by each row that brings no bytes of its own.
    const std::string data = floatsBytes({1, 2, 3, 4});
    // One view over the whole buffer, without a stride, for the rows whose fault lies in the
    // accessor or its sparse part.
    const std::string oneView = R"([{"buffer":0,"byteLength":16}])";
    // One broken document for each row. Its accessor under test must be the last in the list,
    // because that is the one the loop asks for.
    struct Case {
        // The stride rows rest on two sums. With stride 8, three 4-byte items need 2 * 8 + 4 = 20
        // bytes, more than the view's 16. With stride 12, a VEC2 at byteOffset 8 would end at byte
        // 16 and run into the next stride.
        std::string views;
        // Huge counts meet the size limit first: 100000000 VEC4 items would take 1600000000 bytes,
        // above 268435456. That row is sparse without a base view, so no view length could bound
        // its count, and the limit is the check that stops it.
        std::string accessors;
        std::string error;
        // Empty selects the shared 16 bytes, so a row names its own data only when the content
        // matters to the error.
        std::string bytes = "";
    };
    // Indices 0 and 4, two filler bytes, then two floats. The accessor has a count of 4, so the
    // valid indices are 0..3 and entry 1 is the first one too high.
    const std::string sparseIdx = std::string("\x00\x04\x00\x00", 4) + floatsBytes({1, 2});
    // The large offsets probe the arithmetic of the range check. 4294967292 + 8 would wrap to 4 in
    // 32 bits and seem to fit in 16 bytes, so the sum has to be made in a wider type or avoided.
    // 9007199254740990 is still accepted as an integer and fails only as out of range, while
    // 18446744073709551612 does not fit a signed 64-bit integer, is shown as a floating-point
    // number and is refused before any range is looked at.
    const std::vector<Case> cases = {
            {R"([{"buffer":0,"byteLength":12}])",
             R"([{"bufferView":0,"componentType":5126,"count":3,"type":"SCALAR"},
                {"componentType":5126,"count":4,"type":"SCALAR","sparse":{"count":2,
                "indices":{"bufferView":0,"componentType":5121},"values":{"bufferView":0,"byteOffset":4}}}])",
             "LIB3D.GLTFLoader: accessor 1 sparse: index 4 (entry 1) is not below count 4",
             sparseIdx},
            {R"([{"buffer":0,"byteLength":20}])",
             R"([{"bufferView":0,"componentType":5126,"count":1,"type":"SCALAR"}])",
             "LIB3D.GLTFLoader: bufferView 0: 20 bytes at byte offset 0 lie outside buffer 0 of "
             "16 bytes"},
            {R"([{"buffer":0,"byteOffset":4294967292,"byteLength":8}])",
             R"([{"bufferView":0,"componentType":5126,"count":1,"type":"SCALAR"}])",
             "LIB3D.GLTFLoader: bufferView 0: 8 bytes at byte offset 4294967292 lie outside "
             "buffer 0 of 16 bytes"},
            {R"([{"buffer":0,"byteOffset":9007199254740990,"byteLength":9007199254740990}])",
             R"([{"bufferView":0,"componentType":5126,"count":1,"type":"SCALAR"}])",
             "LIB3D.GLTFLoader: bufferView 0: 9007199254740990 bytes at byte offset "
             "9007199254740990 lie outside buffer 0 of 16 bytes"},
            {R"([{"buffer":0,"byteOffset":18446744073709551612,"byteLength":8}])",
             R"([{"bufferView":0,"componentType":5126,"count":1,"type":"SCALAR"}])",
             "LIB3D.GLTFLoader: bufferView 0: \"byteOffset\" is not a valid non-negative "
             "integer (18446744073709552000.0)"},
            {oneView,
             R"([{"bufferView":0,"componentType":5126,"count":1,"type":"SCALAR","byteOffset":18446744073709551612}])",
             "LIB3D.GLTFLoader: accessor 0: \"byteOffset\" is not a valid non-negative integer "
             "(18446744073709552000.0)"},
            {oneView,
             R"([{"bufferView":0,"componentType":5126,"count":2147483648,"type":"SCALAR"}])",
             "LIB3D.GLTFLoader: accessor 0: count 2147483648 of 4 bytes items exceeds the limit "
             "of 268435456 bytes"},
            {oneView, R"([{"bufferView":0,"componentType":5126,"count":4294967295,"type":"MAT4"}])",
             "LIB3D.GLTFLoader: accessor 0: count 4294967295 of 64 bytes items exceeds the limit "
             "of 268435456 bytes"},
            {oneView, R"([{"componentType":5126,"count":100000000,"type":"VEC4","sparse":{"count":1,
                "indices":{"bufferView":0,"componentType":5121},"values":{"bufferView":0}}}])",
             "LIB3D.GLTFLoader: accessor 0: count 100000000 of 16 bytes items exceeds the limit "
             "of 268435456 bytes"},
            {oneView, R"([{"bufferView":0,"componentType":5126,"count":5,"type":"SCALAR"}])",
             "LIB3D.GLTFLoader: accessor 0: 5 items of 4 bytes at byte offset 0 do not fit in "
             "bufferView 0 of 16 bytes"},
            {R"([{"buffer":0,"byteLength":16,"byteStride":2}])",
             R"([{"bufferView":0,"componentType":5126,"count":2,"type":"SCALAR"}])",
             "LIB3D.GLTFLoader: accessor 0: byteStride 2 of bufferView 0 does not hold its 4 "
             "bytes items (it must lie in 4..252 and be a multiple of 4)"},
            {R"([{"buffer":0,"byteLength":16,"byteStride":256}])",
             R"([{"bufferView":0,"componentType":5126,"count":1,"type":"SCALAR"}])",
             "LIB3D.GLTFLoader: accessor 0: byteStride 256 of bufferView 0 does not hold its 4 "
             "bytes items (it must lie in 4..252 and be a multiple of 4)"},
            {R"([{"buffer":0,"byteLength":16,"byteStride":12}])",
             R"([{"bufferView":0,"componentType":5126,"count":1,"type":"VEC2","byteOffset":8}])",
             "LIB3D.GLTFLoader: accessor 0: its items at byteOffset 8 cross the stride of 12 "
             "bytes"},
            {R"([{"buffer":0,"byteLength":16,"byteStride":8}])",
             R"([{"bufferView":0,"componentType":5126,"count":3,"type":"SCALAR"}])",
             "LIB3D.GLTFLoader: accessor 0: 3 items of 4 bytes every 8 bytes at byte offset 0 do "
             "not fit in bufferView 0 of 16 bytes"},
            {oneView,
             R"([{"bufferView":0,"componentType":5126,"count":1,"type":"SCALAR","byteOffset":2}])",
             "LIB3D.GLTFLoader: accessor 0: byteOffset 2 is not a multiple of the element size 4"},
            {oneView, R"([{"bufferView":0,"componentType":5124,"count":1,"type":"SCALAR"}])",
             " GLTFHelper GLTypeData view type: 5124 is not support ..."},
            {oneView, R"([{"componentType":5124,"count":1,"type":"SCALAR","sparse":{"count":1,
                "indices":{"bufferView":0,"componentType":5121},"values":{"bufferView":0}}}])",
             " GLTFHelper GLTypeData  createList type: 5124 is not support ..."},
            {oneView, R"([{"componentType":5126,"count":1,"type":"SCALAR","sparse":{"count":1,
                "indices":{"bufferView":0,"componentType":5124},"values":{"bufferView":0}}}])",
             " GLTFHelper GLTypeData view type: 5124 is not support ..."},
            {oneView, R"([{"componentType":5126,"count":1,"type":"SCALAR","sparse":{"count":1,
                "indices":{"bufferView":0,"componentType":5122},"values":{"bufferView":0}}}])",
             "LIB3D.GLTFLoader: accessor 0 sparse: indices of component type 5122 (only 5121, "
             "5123 and 5125)"},
            {oneView, R"([{"componentType":5126,"count":1,"type":"MAT3","sparse":{"count":1,
                "indices":{"bufferView":0,"componentType":5121},"values":{"bufferView":0}}}])",
             "LIB3D.GLTFLoader: Unsupported itemSize in sparse BufferAttribute."},
            {oneView, R"([{"componentType":5126,"count":4,"type":"SCALAR","sparse":{"count":5,
                "indices":{"bufferView":0,"componentType":5121},"values":{"bufferView":0}}}])",
             "LIB3D.GLTFLoader: accessor 0 sparse: 5 values at byte offset 0 do not fit in "
             "bufferView 0"},
            {oneView, R"([{"componentType":5126,"count":4,"type":"SCALAR","sparse":{"count":1,
                "indices":{"bufferView":0,"componentType":5121}}}])",
             "LIB3D.GLTFLoader: accessor 0 sparse: \"values\" is not an object"},
            {oneView, R"([{"bufferView":0,"componentType":5126,"count":1,"type":"VEC5"}])",
             "LIB3D.GLTFLoader: accessor 0: unknown \"type\" VEC5"},
            {oneView, R"([{"bufferView":0,"componentType":5126,"count":1.5,"type":"SCALAR"}])",
             "LIB3D.GLTFLoader: accessor 0: \"count\" is not a valid non-negative integer (1.5)"},
            {oneView, R"([{"bufferView":0,"componentType":5126,"type":"SCALAR"}])",
             "LIB3D.GLTFLoader: accessor 0: \"count\" is missing"},
            {oneView, R"([{"bufferView":9,"componentType":5126,"count":1,"type":"SCALAR"}])",
             "LIB3D.GLTFLoader: accessor 0: bufferView 9 does not exist"},
            {R"([{"byteLength":4}])",
             R"([{"bufferView":0,"componentType":5126,"count":1,"type":"SCALAR"}])",
             "LIB3D.GLTFLoader: bufferView 0: \"buffer\" is missing"},
            {R"([{"buffer":3,"byteLength":4}])",
             R"([{"bufferView":0,"componentType":5126,"count":1,"type":"SCALAR"}])",
             "LIB3D.GLTFLoader: bufferView 0: buffer 3 does not exist"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.accessors);
        const auto p = parserOf(document(c.bytes.empty() ? data : c.bytes, c.views, c.accessors));
        // The first row has two accessors and expects the error from accessor 1; in the rows with
        // a single accessor this gives 0.
        const int64_t last = kit::parseJson(c.accessors).asList().size() - 1;
        // The whole message is compared, which also pins the order of the checks. A count of
        // 4294967295 MAT4 items is both over the limit and too long for the view, and the limit
        // has to be the one reported.
        EXPECT_EQ(dependencyError(*p, "accessor", last), c.error);
    }
}

TEST_F(GLTFAccessorTest, BufferSources) {
    // One "buffers" array for each row, resolved without any views or accessors, so an error comes
    // from the buffer itself.
    struct Case {
        std::string buffers;
        std::string error; // "" when it reads "1111"
    };
    // The parser gets the base path "m/", so the URI "data.bin" leads to this file.
    files->put("m/data.bin", std::string("1111"));
    // The rows cover data URIs, relative files and refusals. A "type" of "text" fails even though
    // the file exists, and the references that climb out of the folder or name a host are refused
    // by LoaderUtils, not reported as failed reads. The asterisk in the last data URI is outside
    // the base64 alphabet, so that load fails.
    const std::vector<Case> cases = {
            {R"([{"uri":"data:application/octet-stream;base64,MTExMQ=="}])", ""},
            {R"([{"uri":"data:application/gltf-buffer,1111"}])", ""},
            {R"([{"uri":"data.bin"}])", ""},
            {R"([{"uri":"data.bin","type":"arraybuffer"}])", ""},
            {R"([{"uri":"data.bin","type":"text"}])",
             "LIB3D.GLTFLoader: text buffer type is not supported."},
            {R"([{"byteLength":4}])",
             "LIB3D.GLTFLoader: buffer 0: it has no \"uri\" and there is no binary chunk to read"},
            {R"([{"uri":7}])", "LIB3D.GLTFLoader: buffer 0: \"uri\" is not a text"},
            {R"([{"uri":"../outside.bin"}])",
             "LIB3D.GLTFLoader: buffer 0: LIB3D.LoaderUtils: refused reference \"../outside.bin\": "
             "climbs out of the model's folder"},
            {R"([{"uri":"//host/data.bin"}])",
             "LIB3D.GLTFLoader: buffer 0: LIB3D.LoaderUtils: refused reference "
             "\"//host/data.bin\": network-path reference"},
            {R"([{"uri":"data:application/octet-stream;base64,MTE*MQ=="}])",
             "LIB3D.GLTFLoader: buffer 0: FileLoader: cannot load"},
            {R"([{"uri":"missing.bin"}])", "LIB3D.GLTFLoader: buffer 0: FileLoader: cannot load"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.buffers);
        const auto p = parserOf(R"({"asset":{"version":"2.0"},"buffers":)" + c.buffers + "}", "m/");
        // The future is kept here because a row may succeed or fail, and errorText gives "" for
        // success.
        auto f = p->getDependency("buffer", 0);
        settle();
        const std::string error = loadertest::errorText(f);
        if (c.error.empty()) {
            ASSERT_EQ(error, "");
            const auto bytes = lib3d::loaders::bytesOf(f.get());
            EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "1111");
        } else {
            // Only the start of the message is compared, since two of the rows stop at "cannot
            // load" and leave the rest of the text open. The full message is printed on a
            // mismatch.
            EXPECT_EQ(error.substr(0, c.error.size()), c.error) << error;
        }
    }
}

// An absolute HTTP(S) URI in a model is fetched through the HTTP client.
TEST_F(GLTFAccessorTest, AbsoluteHttpBuffersGoThroughTheHttpClient) {
    // The parser below still has the base path "m/", and the recorded request shows that it is not
    // put in front of an absolute URL.
    http->reply("https://example.com/buffer.bin", 200, "1111");
    const auto p = parserOf(
            R"({"asset":{"version":"2.0"},"buffers":[{"uri":"https://example.com/buffer.bin"}]})",
            "m/");
    const auto bytes = lib3d::loaders::bytesOf(dependency(*p, "buffer", 0));
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "1111");
    // An ASSERT, because the next line indexes the list and must not run when it is empty.
    ASSERT_EQ(http->requests().size(), 1u);
    EXPECT_EQ(http->requests()[0].url, "https://example.com/buffer.bin");
}

// The container's BIN chunk is buffer 0; a container without one leaves buffer 0 without data.
TEST_F(GLTFAccessorTest, GlbBody) {
    // Buffer 0 has a length but no "uri", which is how glTF refers to the binary chunk. Nothing in
    // the document uses the accessor, so its data is needed only when a test asks for it.
    const std::string doc = R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":8}],
        "bufferViews":[{"buffer":0,"byteLength":8}],
        "accessors":[{"bufferView":0,"componentType":5126,"count":2,"type":"SCALAR"}]})";
    auto f = GLTFLoader().parse(LoadedData::fromBytes(platform::shareBytes(
                                        container({{kJson, doc}, {kBin, floatsBytes({1, 2})}}))),
                                "", nullptr, nullptr);
    const auto result = valueOf(f);
    // The parse result carries its parser, which can still resolve dependencies after the parse is
    // done.
    const auto glbParser = result.find("parser")->as<GLTFParser>();
    EXPECT_EQ(items(*dependency(*glbParser, "accessor", 0).get<BufferAttribute>()),
              (std::vector<double>{1, 2}));

    auto g = GLTFLoader().parse(
            LoadedData::fromBytes(platform::shareBytes(container({{kJson, doc}}))), "", nullptr,
            nullptr);
    // Parsing succeeds without the binary chunk; the missing data is reported only when accessor 0
    // is requested and leads through view 0 to buffer 0.
    const auto noBody = valueOf(g).find("parser")->as<GLTFParser>();
    EXPECT_EQ(dependencyError(*noBody, "accessor", 0),
              "LIB3D.GLTFLoader: buffer 0: it has no \"uri\" and there is no binary chunk to read");
}

} // namespace
