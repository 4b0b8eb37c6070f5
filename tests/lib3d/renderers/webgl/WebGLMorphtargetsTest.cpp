// Morph-target textures: their layout and values read straight from the float array, the
// normalized kinds scaled, rebuilds; then a quad moved by a +0.5 x target through the renderer's
// frame, with relative and absolute targets, its right edge found to the pixel.
#include "lib3d/renderers/webgl/WebGLMorphtargets.h"

#include "gl/native_array/NativeArray.h"
#include "kit/Console.h"
#include "lib3d/core/BufferAttribute.h"
#include "lib3d/core/BufferGeometry.h"
#include "lib3d/core/EventDispatcher.h"
#include "lib3d/materials/MeshBasicMaterial.h"
#include "lib3d/objects/Mesh.h"
#include "lib3d/renderers/support/SceneDrawTest.h"
#include "lib3d/renderers/webgl/WebGLCapabilities.h"
#include "lib3d/textures/Texture.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace lib3d::test {
namespace {

// n items of itemSize floats, item j holding (j + 1) * (c + 1) * scale in component c.
std::shared_ptr<BufferAttribute> items(int64_t n, int itemSize, double scale) {
    // For example, item 10 at scale 2 holds 11 * 1 * 2 = 22, then 44 and 66. A scale of 0 gives
    // all zeros, for attributes where only the vertex count matters.
    std::vector<double> values;
    for (int64_t j = 0; j < n; ++j) {
        for (int c = 0; c < itemSize; ++c) {
            values.push_back(static_cast<double>((j + 1) * (c + 1)) * scale);
        }
    }
    return std::make_shared<Float32BufferAttribute>(zgl::Float32Array::from(values), itemSize);
}

// The cast is unchecked, so the texture's image must really hold floats. The reference stays good
// only while the texture keeps that image.
const zgl::Float32Array& floatsOf(const DataArrayTexture& texture) {
    return static_cast<const zgl::Float32Array&>(
            *std::get<std::shared_ptr<ImageElement>>(texture.image())->data);
}

// Gives the tests a WebGLMorphtargets of their own, so entryFor() can be called and its float
// array read without drawing. The quad test uses the renderer's instance instead.
class WebGLMorphtargetsTest : public SceneDrawTest {
public:
    void SetUp() override {
        SceneDrawTest::SetUp();
        // A copy, so that the limit set next does not reach the renderer's own capabilities.
        capabilities = std::make_shared<WebGLCapabilities>(*renderer->capabilities);
        // A fixed limit makes the expected texture sizes independent of the context: 4096 is where
        // a row of texels wraps.
        capabilities->maxTextureSize = 4096;
        morphs = std::make_shared<WebGLMorphtargets>(nullptr, capabilities, nullptr);
    }

    std::shared_ptr<WebGLCapabilities> capabilities;
    std::shared_ptr<WebGLMorphtargets> morphs;
};

// Each vertex takes one texel for its position, one more if there are normals and a third if there
// are colours; each target is one layer. For 3000 vertices with all three kinds that is 9000
// texels, so the width stops at 4096 and the height is 9000 / 4096 rounded up, 3.
TEST_F(WebGLMorphtargetsTest, TextureLayout) {
    struct Case {
        int64_t vertices;
        bool positions, normals, colors;
        int64_t targets;
        int width, height;
    };
    for (const Case& c :
         {Case{1000, true, false, false, 2, 1000, 1}, Case{1000, true, true, false, 2, 2000, 1},
          Case{3000, true, true, true, 3, 4096, 3},
          // Normals alone: vertices counted from the positions all the same.
          Case{1000, false, true, false, 2, 2000, 1}}) {
        SCOPED_TRACE(c.vertices * 10 + c.targets);
        auto geometry = std::make_shared<BufferGeometry>();
        geometry->setAttribute("position", items(c.vertices, 3, 0));
        for (int64_t i = 0; i < c.targets; ++i) {
            // The scale grows with the target, and normals are negated and colours divided by 8
            // below, so a texel read from the wrong layer or slot shows a wrong number. Dividing
            // by 8 is exact in binary, so the floats can be compared for equality.
            const double scale = static_cast<double>(i + 1);
            if (c.positions) {
                geometry->morphAttributes["position"].push_back(items(c.vertices, 3, scale));
            }
            if (c.normals) {
                geometry->morphAttributes["normal"].push_back(items(c.vertices, 3, -scale));
            }
            if (c.colors) {
                geometry->morphAttributes["color"].push_back(items(c.vertices, 3, scale / 8));
            }
        }
        const WebGLMorphtargets::MorphEntry& entry = morphs->entryFor(geometry);
        EXPECT_EQ(entry.count, c.targets);
        EXPECT_EQ(entry.size.x, c.width);
        EXPECT_EQ(entry.size.y, c.height);
        const auto image = std::get<std::shared_ptr<ImageElement>>(entry.texture->image());
        EXPECT_EQ(image->depth, c.targets);
        EXPECT_EQ(entry.texture->type, 1015);
        const zgl::Float32Array& floats = floatsOf(*entry.texture);
        // Floats in one layer, four to a texel, with the unused texels at the end of the last row
        // included.
        const int64_t layer = int64_t{c.width} * c.height * 4;
        // Fatal on failure, because the reads below index into the array by this layout.
        ASSERT_EQ(floats.length(), layer * c.targets);

        // Vertex 10 of target 1: position texel, normal texel, colour texel.
        const int64_t stride = c.colors ? 3 : c.normals ? 2 : 1;
        // In the first case a layer is 1000 * 4 = 4000 floats and vertex 10 starts 40 floats into
        // it, hence 4040. With two texels per vertex it is 8000 + 80 = 8080.
        const int64_t first = layer + 10 * stride * 4;
        if (c.positions && stride == 1) {
            EXPECT_EQ(first, 4040);
        }
        // Target 1 has scale 2, so item 10 reads 22, 44, 66. Without position targets the texel is
        // there but stays zero.
        const std::vector<float> position{c.positions ? 22.f : 0, c.positions ? 44.f : 0,
                                          c.positions ? 66.f : 0, 0};
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(floats[first + k], position[k]);
        }
        if (c.normals) {
            EXPECT_EQ(first + 4, layer + (10 * stride + 1) * 4);
            EXPECT_EQ(floats[first + 4], -22.f);
            EXPECT_EQ(floats[first + 7], 0.f);
        }
        if (c.colors) {
            EXPECT_EQ(floats[first + 8], 22.f / 8);
            // A three-component colour gets an alpha of 1, unlike the fourth float of a position
            // or normal, which is 0.
            EXPECT_EQ(floats[first + 11], 1.f);
        }
    }
}

// A target that moves nothing of a kind, as the glTF loader gives it (zeros; four components for a
// colour) or as a null entry, leaves all four floats of its texel 0: a relative target adds
// nothing, alpha included. A three-component colour's texel carries an alpha of 1, which is why
// the loader's colour zeros have four.
TEST_F(WebGLMorphtargetsTest, NullAndZeroEntriesMoveNothing) {
    auto geometry = std::make_shared<BufferGeometry>();
    geometry->setAttribute("position", items(4, 3, 1));
    // The float count is for the four vertices of this geometry.
    const auto zeros = [](int itemSize) {
        return std::make_shared<Float32BufferAttribute>(
                std::make_shared<zgl::Float32Array>(4 * itemSize), itemSize);
    };
    // Each row is a kind and each column a target. In every row one target is null and another is
    // zeros, so both ways of moving nothing are tried for each kind.
    geometry->morphAttributes["position"] = {items(4, 3, 1), zeros(3), nullptr};
    geometry->morphAttributes["normal"] = {zeros(3), nullptr, items(4, 3, 1)};
    geometry->morphAttributes["color"] = {nullptr, zeros(4), zeros(3)};
    const WebGLMorphtargets::MorphEntry& entry = morphs->entryFor(geometry);
    ASSERT_EQ(entry.count, 3);
    const zgl::Float32Array& floats = floatsOf(*entry.texture);
    const auto layer = static_cast<int64_t>(entry.size.x * entry.size.y) * 4;
    // Slots are 0 for position, 1 for normal and 2 for colour. The factor 3 holds because this
    // geometry has targets of all three kinds.
    const auto texel = [&](int64_t target, int64_t vertex, int64_t slot) {
        const int64_t at = layer * target + (vertex * 3 + slot) * 4;
        std::vector<float> out;
        for (int64_t i = 0; i < 4; ++i) {
            out.push_back(static_cast<float>(floats[at + i]));
        }
        return out;
    };
    const std::vector<float> nothing{0, 0, 0, 0};
    for (int64_t vertex = 0; vertex < 4; ++vertex) {
        SCOPED_TRACE(vertex);
        EXPECT_EQ(texel(1, vertex, 0), nothing);
        EXPECT_EQ(texel(2, vertex, 0), nothing);
        EXPECT_EQ(texel(0, vertex, 1), nothing);
        EXPECT_EQ(texel(1, vertex, 1), nothing);
        EXPECT_EQ(texel(0, vertex, 2), nothing);
        EXPECT_EQ(texel(1, vertex, 2), nothing);
        // The counterexample: three-component zeros leave the colour at 0 but still put 1 in
        // alpha, so such a target would add to alpha.
        EXPECT_EQ(texel(2, vertex, 2), (std::vector<float>{0, 0, 0, 1}));
    }
}

// Normalized integer targets read as fractions; unsigned kinds too, silently.
TEST_F(WebGLMorphtargetsTest, NormalizedTargetsAreScaled) {
    struct Case {
        std::shared_ptr<BufferAttribute> attribute;
        double expected;
    };
    // Signed kinds divide by their largest positive value, 32767 or 127, and unsigned ones by
    // their full range, 255 or 65535. The last case repeats the bytes of an earlier one without
    // the normalized flag and must keep 255 as it is.
    const std::vector<Case> cases{
            {std::make_shared<Int16BufferAttribute>(zgl::Int16Array::from({16383, 0, 0}), 3, true),
             16383.0 / 32767.0},
            {std::make_shared<Int8BufferAttribute>(zgl::Int8Array::from({-127, 0, 0}), 3, true),
             -1.0},
            {std::make_shared<Uint8BufferAttribute>(zgl::Uint8Array::from({255, 0, 0}), 3, true),
             1.0},
            {std::make_shared<Uint16BufferAttribute>(zgl::Uint16Array::from({65535, 0, 0}), 3,
                                                     true),
             1.0},
            {std::make_shared<Uint8BufferAttribute>(zgl::Uint8Array::from({255, 0, 0}), 3, false),
             255.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attribute->type);
        // A new geometry for each case, as entries are kept per geometry and an unchanged target
        // count would return the earlier texture.
        auto geometry = std::make_shared<BufferGeometry>();
        geometry->setAttribute("position", items(1, 3, 0));
        geometry->morphAttributes["position"].push_back(c.attribute);
        // Starts before the entry is built, so that any message printed during the conversion is
        // caught.
        kit::ConsoleCapture console;
        const auto& entry = morphs->entryFor(geometry);
        EXPECT_FLOAT_EQ(floatsOf(*entry.texture)[0], static_cast<float>(c.expected));
        EXPECT_TRUE(console.lines().empty());
    }
}

TEST_F(WebGLMorphtargetsTest, NewTargetRebuildsAndDisposeReleases) {
    auto geometry = std::make_shared<BufferGeometry>();
    geometry->setAttribute("position", items(4, 3, 0));
    geometry->morphAttributes["position"].push_back(items(4, 3, 1));
    // Copies the pointer out of the entry, which keeps the first texture alive for the comparisons
    // after the entry has moved on to another.
    const auto first = morphs->entryFor(geometry).texture;
    // Asking again with the same number of targets returns the same texture.
    EXPECT_EQ(morphs->entryFor(geometry).texture, first);

    int disposed = 0;
    first->addEventListener("dispose", Listener([&](Event&) { ++disposed; }));
    // Going from one target to two makes the entry stale: the next call builds a new texture with
    // two layers and disposes the old one, once.
    geometry->morphAttributes["position"].push_back(items(4, 3, 2));
    const auto second = morphs->entryFor(geometry).texture;
    EXPECT_NE(second, first);
    EXPECT_EQ(disposed, 1);
    EXPECT_EQ(std::get<std::shared_ptr<ImageElement>>(second->image())->depth, 2);

    int secondDisposed = 0;
    second->addEventListener("dispose", Listener([&](Event&) { ++secondDisposed; }));
    // Disposing the geometry releases its current texture and drops the entry. The first texture's
    // count stays at 1, so it is not disposed a second time.
    geometry->dispose();
    EXPECT_EQ(secondDisposed, 1);
    EXPECT_EQ(disposed, 1);
    EXPECT_EQ(morphs->morphEntries.get(geometry), nullptr);
}

// A quad from x -0.5 to 0 with one target moving it +0.5 in x: relative (the target holds the
// offset) and absolute (it holds the moved positions) draw alike. Its right edge lies at
// 0.5 x influence: 8 pixels per 0.25. Changing the weight keeps the texture.
TEST_F(WebGLMorphtargetsTest, QuadEdgeFollowsTheInfluence) {
    for (const bool relative : {true, false}) {
        SCOPED_TRACE(relative);
        // Run by hand at the start of each pass, on top of the call GoogleTest makes before the
        // body, so the second pass does not carry on with the first one's setup.
        SetUp();
        // Two triangles, six vertices of three floats each.
        const std::vector<double> base{-0.5, -0.5, 0, 0, -0.5, 0, 0,    0.5, 0,
                                       -0.5, -0.5, 0, 0, 0.5,  0, -0.5, 0.5, 0};
        std::vector<double> moved = base;
        // Steps over x, y and z together. A relative target becomes (0.5, 0, 0) for each vertex;
        // an absolute one is the base with 0.5 added to x. The z values are 0 in both forms and
        // need no change.
        for (size_t k = 0; k < moved.size(); k += 3) {
            moved[k] = relative ? 0.5 : moved[k] + 0.5;
            moved[k + 1] = relative ? 0 : moved[k + 1];
        }
        auto geometry = std::make_shared<BufferGeometry>();
        geometry->setAttribute("position", std::make_shared<Float32BufferAttribute>(
                                                   zgl::Float32Array::from(base), 3));
        geometry->morphAttributes["position"].push_back(
                std::make_shared<Float32BufferAttribute>(zgl::Float32Array::from(moved), 3));
        geometry->morphTargetsRelative = relative;
        auto mesh =
                std::make_shared<Mesh>(geometry, kit::Value(std::make_shared<MeshBasicMaterial>()));
        // One weight for the one target; the loop below rewrites it in place before each frame.
        mesh->morphTargetInfluences() = std::make_shared<std::vector<double>>(1, 0.0);
        scene->add(mesh);

        std::shared_ptr<DataArrayTexture> texture;
        // The image spans x from -1 to 1 at 32 pixels per unit. At influence 0.5 the edge is at
        // 0.25, which is pixel 1.25 * 32 = 40, so the last lit column is 39. The absolute form
        // gets there by blending: half of 0 plus half of 0.5.
        for (const auto& [influence, lastColumn] :
             std::vector<std::pair<double, int>>{{1.0, 47}, {0.5, 39}, {0.0, 31}}) {
            SCOPED_TRACE(influence);
            (*mesh->morphTargetInfluences())[0] = influence;
            const Image image = render();
            // Stays -1 if the row has no lit pixel, so an empty frame fails the check even at
            // influence 0.
            int last = -1;
            for (int px = 0; px < kSize; ++px) {
                // Reads the red channel along the middle row, which the quad crosses at every
                // influence.
                if (image.at(px, kSize / 2)[0] != 0) {
                    last = px;
                }
            }
            EXPECT_EQ(last, lastColumn);
            // Looked up after render(), since drawing the frame is what creates the entry in the
            // renderer's own instance.
            const auto* entry = renderer->morphtargets->morphEntries.get(geometry);
            ASSERT_NE(entry, nullptr);
            // The first frame has nothing to compare with. Later ones must find the same texture,
            // because weights are not part of what it stores.
            if (texture) {
                EXPECT_EQ(entry->texture, texture);
            }
            texture = entry->texture;
        }
    }
}

} // namespace
} // namespace lib3d::test
