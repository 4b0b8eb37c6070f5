/*
 * Packs a geometry's morph targets into one float array texture, a layer per target, and hands it
 * to the program with the target weights. An update looks up the geometry's cached entry and
 * builds one when there is none or the number of targets has changed. A build lays out positions,
 * normals and colours side by side for each vertex, scaling normalized integers to floats on the
 * way. The entry and its texture then last until the geometry is disposed or a rebuild replaces
 * them, with a dispose listener on the geometry doing the cleanup.
 */
#include "lib3d/renderers/webgl/WebGLMorphtargets.h"

#include "kit/Console.h"
#include "kit/Value.h"
#include "lib3d/core/BufferAttribute.h"
#include "lib3d/core/BufferGeometry.h"
#include "lib3d/core/Constants.h"
#include "lib3d/core/Object3D.h"
#include "lib3d/renderers/webgl/WebGLCapabilities.h"
#include "lib3d/renderers/webgl/WebGLProgram.h"
#include "lib3d/renderers/webgl/WebGLTextures.h"
#include "lib3d/renderers/webgl/WebGLUniforms.h"
#include "lib3d/textures/Texture.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace lib3d {

namespace {

using AttributeList = std::vector<std::shared_ptr<BufferAttribute>>;

const AttributeList* morphList(const BufferGeometry& geometry, const char* name) {
    return geometry.morphAttributes.find(name);
}

} // namespace

// Divides all four components in place and returns the same vector. For example, 64 in an Int8
// array becomes 64 / 127, about 0.504, and 255 in a Uint8 array becomes 1.
math::Vector4& denormalize(math::Vector4& vector, const BufferAttribute& attribute) {
    double divisor = 1;
    const std::shared_ptr<zgl::NativeArrayBase> array = attribute.array();
    // A missing array is treated as Float32, which has no case here and so ends in the default
    // branch.
    switch (array ? array->elementType() : zgl::ElementType::Float32) {
        case zgl::ElementType::Int8:
            divisor = 127;
            break;
        case zgl::ElementType::Int16:
            divisor = 32767;
            break;
        case zgl::ElementType::Int32:
            divisor = 2147483647;
            break;
        // Unsigned normalized data maps to 0..1 like the signed kinds map to -1..1.
        case zgl::ElementType::Uint8:
            divisor = 255;
            break;
        case zgl::ElementType::Uint16:
            divisor = 65535;
            break;
        // Leaves the divisor at 1, so the values pass through unchanged apart from the log line.
        default:
            kit::console::log("LIB3D.WebGLMorphtargets: Unsupported morph attribute data type: " +
                              std::string(array ? array->className() : "null"));
            break;
    }
    return vector.divideScalar(divisor);
}

WebGLMorphtargets::WebGLMorphtargets(std::shared_ptr<zgl::GlContext> gl,
                                     std::shared_ptr<WebGLCapabilities> capabilities,
                                     std::shared_ptr<WebGLTextures> textures)
    : gl(std::move(gl)), capabilities(std::move(capabilities)), textures(std::move(textures)) {}

WebGLMorphtargets::MorphEntry&
WebGLMorphtargets::entryFor(const std::shared_ptr<BufferGeometry>& geometry) {
    const AttributeList* positions = morphList(*geometry, "position");
    const AttributeList* normals = morphList(*geometry, "normal");
    const AttributeList* colors = morphList(*geometry, "color");
    // The first kind present, in the order positions, normals, colours, sets the number of targets
    // for all kinds.
    const AttributeList* counted = positions ? positions : normals ? normals : colors;
    const int64_t count = counted ? static_cast<int64_t>(counted->size()) : 0;

    MorphEntry* entry = morphEntries.get(geometry);
    // Only the number of targets is compared. New values in the same number of targets keep the
    // existing texture.
    if (entry == nullptr || entry->count != count) {
        build(geometry, count);
        // Fetched again because the build stores a new entry, which the earlier pointer does not
        // show.
        entry = morphEntries.get(geometry);
    }
    return *entry;
}

void WebGLMorphtargets::build(const std::shared_ptr<BufferGeometry>& geometry, int64_t count) {
    // The old listener is identified by this object and the old texture's id, which is why an
    // empty function will do. This has to happen before the new entry is stored, while the old id
    // and texture can still be reached.
    if (MorphEntry* previous = morphEntries.get(geometry)) {
        // Its listener goes with it: the texture it would dispose is disposed here.
        geometry->removeEventListener(
                "dispose",
                Listener([](Event&) {}, this, static_cast<uintptr_t>(previous->texture->id)));
        previous->texture->dispose();
    }

    // Stands in for a kind the geometry lacks: its size of 0 makes the fill below return at once.
    static const AttributeList kNone;
    const AttributeList* positions = morphList(*geometry, "position");
    const AttributeList* normals = morphList(*geometry, "normal");
    const AttributeList* colors = morphList(*geometry, "color");
    // Texels per vertex. The slots are fixed, position 0, normal 1 and colour 2, so the last kind
    // present decides: a geometry with morph colours alone still takes 3 and leaves the first two
    // unwritten.
    const int64_t stride = colors ? 3 : normals ? 2 : positions ? 1 : 0;

    // Vertices are counted from the geometry's own positions, whichever morph kinds it has.
    const std::shared_ptr<BufferAttribute> position = geometry->getAttribute("position");
    const int64_t vertexCount = position ? position->count() : 0;
    const int64_t maxTextureSize = std::max(1, capabilities->maxTextureSize);
    // At least one texel, so the texture stays a valid GL image.
    int64_t width = std::max<int64_t>(1, vertexCount * stride);
    int64_t height = 1;
    // A row too long for the GPU is wrapped, rounding the rows up. With 5000 vertices, stride 2
    // and a limit of 4096, the 10000 texels become 3 rows of 4096, the tail of the last one
    // unused.
    if (width > maxTextureSize) {
        height = (width + maxTextureSize - 1) / maxTextureSize;
        width = maxTextureSize;
    }
    // Four floats per texel; this is also the distance between the starts of two targets in the
    // buffer.
    const int64_t layerFloats = width * height * 4;
    auto buffer = std::make_shared<zgl::Float32Array>(layerFloats * count);
    float* data = buffer->data();

    const auto fill = [&](const AttributeList& list, int64_t target, int64_t slot, bool color) {
        // A list shorter than the target count, or a null entry in it, leaves that target's texels
        // as the buffer was created.
        if (target >= static_cast<int64_t>(list.size()) || !list[target]) {
            return;
        }
        const BufferAttribute& attribute = *list[target];
        // Bounded by both counts: a longer morph attribute must not write past its layer, and a
        // shorter one must not be read past its end.
        const int64_t n = std::min(vertexCount, attribute.count());
        float* layer = data + layerFloats * target;
        for (int64_t j = 0; j < n; ++j) {
            // One member vector is reused for all vertices, so its values hold only until the next
            // round.
            fromBufferAttribute(morphValue, attribute, j);
            if (attribute.normalized) {
                denormalize(morphValue, attribute);
            }
            // Vertex 10 with stride 3 and slot 1 lands on texel 31, float 124 of the layer. Texels
            // are numbered straight through the rows, so one vertex's texels may straddle a row
            // end.
            float* texel = layer + (j * stride + slot) * 4;
            texel[0] = static_cast<float>(morphValue.x.toDouble());
            texel[1] = static_cast<float>(morphValue.y.toDouble());
            texel[2] = static_cast<float>(morphValue.z.toDouble());
            // The fourth channel carries alpha for colours, 1 when the attribute is not four
            // components wide, and 0 for positions and normals.
            texel[3] =
                    color ? (attribute.itemSize == 4 ? static_cast<float>(morphValue.w.toDouble())
                                                     : 1.0f)
                          : 0.0f;
        }
    };
    // Runs to the count of the leading kind, so surplus targets in another kind's list are
    // ignored.
    for (int64_t i = 0; i < count; ++i) {
        fill(positions ? *positions : kNone, i, 0, false);
        fill(normals ? *normals : kNone, i, 1, false);
        fill(colors ? *colors : kNone, i, 2, true);
    }

    auto texture = std::make_shared<DataArrayTexture>(
            buffer, static_cast<int>(width), static_cast<int>(height), static_cast<int>(count));
    // The type has to match the Float32Array the texture was made from.
    texture->type = FloatType;
    texture->setNeedsUpdate(true);
    morphEntries.set(geometry, MorphEntry{count, texture,
                                          math::Vector2(static_cast<double>(width),
                                                        static_cast<double>(height))});

    // The listener holds weak references only, so a geometry keeps neither this object nor the
    // texture alive. weak_from_this needs this object to be owned by a shared_ptr; otherwise the
    // listener would never find it to drop the entry.
    std::weak_ptr<WebGLMorphtargets> self = weak_from_this();
    std::weak_ptr<DataArrayTexture> built = texture;
    const auto key = static_cast<uintptr_t>(texture->id);
    geometry->addEventListener(
            "dispose", Listener(
                               [self, built, key](Event& event) {
                                   // Done ahead of the checks below, so the texture is disposed
                                   // even when the geometry outlives this object.
                                   if (auto owned = built.lock()) {
                                       owned->dispose();
                                   }
                                   auto manager = self.lock();
                                   if (!manager || event.target == nullptr) {
                                       return;
                                   }
                                   auto geometry = std::dynamic_pointer_cast<BufferGeometry>(
                                           event.target->weak_from_this().lock());
                                   if (!geometry) {
                                       return;
                                   }
                                   // With the entry gone, a disposed geometry that is drawn again
                                   // gets a fresh texture and listener; the old listener is taken
                                   // off so that they do not pile up.
                                   manager->morphEntries.remove(geometry);
                                   geometry->removeEventListener(
                                           "dispose", Listener([](Event&) {}, manager.get(), key));
                               },
                               this, key));
}

void WebGLMorphtargets::update(Object3D& object, const std::shared_ptr<BufferGeometry>& geometry,
                               const Material&, WebGLProgram& program) {
    kit::List influences;
    double sum = 0;
    // An object without weights sends an empty list and leaves the sum at 0, which gives a base
    // influence of 1.
    if (const auto& weights = std::as_const(object).morphTargetInfluences()) {
        influences.reserve(weights->size());
        for (const double influence : *weights) {
            influences.emplace_back(influence);
            sum += influence;
        }
    }
    // The reference is needed to the end of the call, since the size sent last points into the
    // entry itself.
    MorphEntry& entry = entryFor(geometry);
    // Absolute targets replace part of the base shape: weights 0.3 and 0.2 leave it 0.5. Relative
    // targets are offsets added to it, so it keeps its full weight.
    const double baseInfluence = geometry->morphTargetsRelative ? 1.0 : 1.0 - sum;

    WebGLUniforms& uniforms = program.getUniforms();
    zgl::GlContext& context = *gl;
    uniforms.setValue(context, "morphTargetBaseInfluence", baseInfluence);
    uniforms.setValue(context, "morphTargetInfluences", kit::Value(std::move(influences)));
    uniforms.setValue(context, "morphTargetsTexture", kit::Value(entry.texture), textures.get());
    // Lent for the call, not copied.
    uniforms.setValue(
            context, "morphTargetsTextureSize",
            kit::Value(std::shared_ptr<math::Vector2>(std::shared_ptr<void>(), &entry.size)));
}

} // namespace lib3d
