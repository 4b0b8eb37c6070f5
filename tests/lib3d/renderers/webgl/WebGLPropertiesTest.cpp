// Property records: one per object, the same record on every call, gone on remove, and never found
// by a new object that takes a dead one's address.
#include "lib3d/renderers/webgl/WebGLProperties.h"

#include "lib3d/core/RendererServices.h"
#include "lib3d/materials/MeshBasicMaterial.h"
#include "lib3d/textures/RenderTarget.h"
#include "lib3d/textures/Texture.h"

#include <gtest/gtest.h>

namespace lib3d::test {
namespace {

TEST(WebGLPropertiesTest, OneRecordPerObjectUntilRemoved) {
    WebGLProperties properties;
    auto material = std::make_shared<MeshBasicMaterial>();
    MaterialProperties& first = properties.get(material);
    first.version = 3;
    EXPECT_EQ(&properties.get(material), &first);
    EXPECT_EQ(properties.get(material).version, 3);

    // Another material, and a record kept while more records are made.
    auto other = std::make_shared<MeshBasicMaterial>();
    EXPECT_FALSE(properties.get(other).version.has_value());
    std::vector<std::shared_ptr<Material>> many;
    for (int i = 0; i < 100; ++i) {
        many.push_back(std::make_shared<MeshBasicMaterial>());
        properties.get(many.back()).version = i;
    }
    EXPECT_EQ(first.version, 3) << "records do not move";

    properties.remove(material);
    EXPECT_FALSE(properties.get(material).version.has_value()) << "a new empty record";
    properties.remove(std::make_shared<MeshBasicMaterial>()) /* no record: nothing */;
}

TEST(WebGLPropertiesTest, KindsKeepSeparateRecords) {
    WebGLProperties properties;
    auto texture = std::make_shared<Texture>();
    auto target = std::make_shared<RenderTarget>(texture);
    properties.get(texture).webglTexture = 7;
    properties.get(target).webglFramebuffer = std::vector<uint32_t>{1, 2, 3, 4, 5, 6};
    EXPECT_EQ(properties.get(texture).webglTexture, 7u);
    EXPECT_EQ(properties.get(target).webglFramebuffer->size(), 6u);
    properties.remove(target);
    EXPECT_EQ(properties.get(texture).webglTexture, 7u);
    EXPECT_FALSE(properties.get(target).webglFramebuffer.has_value());
}

TEST(WebGLPropertiesTest, ANewObjectAtAReusedAddressStartsEmpty) {
    WebGLProperties properties;
    const void* oldAddress = nullptr;
    {
        auto texture = std::make_shared<Texture>();
        properties.get(texture).version = 5;
        oldAddress = texture.get();
    }
    // Allocate until the allocator hands out the same address again (it usually does at once).
    std::vector<std::shared_ptr<Texture>> keep;
    for (int i = 0; i < 64; ++i) {
        keep.push_back(std::make_shared<Texture>());
        if (keep.back().get() == oldAddress) {
            break;
        }
    }
    for (const auto& texture : keep) {
        EXPECT_FALSE(properties.get(texture).version.has_value());
    }
}

} // namespace
} // namespace lib3d::test
