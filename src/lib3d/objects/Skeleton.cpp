#include "lib3d/objects/Skeleton.h"

#include "kit/Console.h"
#include "lib3d/core/Constants.h"
#include "lib3d/core/EventDispatcher.h"
#include "lib3d/core/Object3D.h"
#include "lib3d/math/Matrix4.h"
#include "lib3d/objects/Bone.h"
#include "lib3d/textures/Texture.h"

namespace lib3d {

Skeleton::Skeleton(BoneList bones, std::shared_ptr<InverseList> boneInverses)
    : uuid(IdText::generate()), bones(std::move(bones)),
      boneInverses(boneInverses ? std::move(boneInverses) : std::make_shared<InverseList>()) {
    init();
}

Skeleton::~Skeleton() = default;

int64_t Skeleton::textureSizeFor(int64_t boneCount) {
    // Integer arithmetic: the side s is the smallest power of two with s * s >= 4 * bones, so the
    // table of sizes holds exactly (no logarithm, and none of 0 for an empty skeleton).
    int64_t size = 4;
    while (size * size < 4 * boneCount) {
        size *= 2;
    }
    return size;
}

void Skeleton::init() {
    boneTextureSize = textureSizeFor(static_cast<int64_t>(bones.size()));
    boneMatrices = std::make_shared<zgl::Float32Array>(boneTextureSize * boneTextureSize * 4);
    if (boneInverses->empty()) {
        calculateInverses();
    } else if (boneInverses->size() != bones.size()) {
        kit::console::log(
                "LIB3D.Skeleton: Number of inverse bone matrices does not match amount of bones.");
        boneInverses = std::make_shared<InverseList>(bones.size(), Matrix4());
    }
}

std::shared_ptr<Bone> Skeleton::bone(size_t i) const {
    if (i >= bones.size()) {
        return nullptr;
    }
    if (bones[i] || i >= released_.size()) {
        return bones[i];
    }
    return released_[i].lock();
}

void Skeleton::releaseAncestorsOf(const Object3D& node) {
    // Kept until the end: a bone that nothing else holds goes (with whatever it owns) only once
    // this skeleton is no longer being changed.
    BoneList dropped;
    for (const Object3D* above = node.parent(); above; above = above->parent()) {
        for (size_t i = 0; i < bones.size(); ++i) {
            if (bones[i].get() == above) {
                released_.resize(bones.size());
                released_[i] = bones[i];
                dropped.push_back(std::move(bones[i]));
                bones[i].reset();
            }
        }
    }
}

void Skeleton::calculateInverses() {
    boneInverses->clear();
    for (size_t i = 0; i < bones.size(); ++i) {
        Matrix4 inverse;
        if (const auto b = bone(i)) {
            inverse.copy(b->matrixWorld).invert();
        }
        boneInverses->push_back(inverse);
    }
}

void Skeleton::update() {
    float* out = boneMatrices->data();
    const int64_t capacity = boneMatrices->length() / 16;
    const int64_t n = std::min<int64_t>({static_cast<int64_t>(bones.size()),
                                         static_cast<int64_t>(boneInverses->size()), capacity});
    Matrix4 offset;
    for (int64_t i = 0; i < n; ++i) {
        const auto slot = static_cast<size_t>(i);
        // A released bone is locked only for the read: it may have been freed since.
        const std::shared_ptr<Bone> released = bones[slot] ? nullptr : bone(slot);
        const Bone* b = bones[slot] ? bones[slot].get() : released.get();
        if (!b) {
            continue;
        }
        offset.multiplyMatrices(b->matrixWorld, (*boneInverses)[slot]);
        std::copy(offset.elements.begin(), offset.elements.end(), out + 16 * i);
    }
    if (boneTexture && !boneTexture->source->image()) {
        // The texture was disposed on its own (its source lost its image): drop it, so that the
        // next draw makes a new texture over these matrices instead of uploading nothing.
        boneTexture.reset();
    }
    if (boneTexture) {
        boneTexture->setNeedsUpdate(true);
    }
}

Skeleton& Skeleton::computeBoneTexture() {
    auto texture =
            std::make_shared<DataTexture>(boneMatrices, static_cast<int>(boneTextureSize),
                                          static_cast<int>(boneTextureSize), RGBAFormat, FloatType);
    texture->name = "DataTexture from Skeleton.computeBoneTexture";
    texture->setNeedsUpdate(true);
    texture->magFilter = NearestFilter;
    texture->minFilter = NearestFilter;
    // A texture's dispose frees its image's pixels, but these pixels are the skeleton's matrices:
    // detach them first. This listener is the texture's first, so it runs before anyone else sees
    // the event.
    std::weak_ptr<ImageElement> image = texture->source->image();
    texture->addEventListener("dispose", Listener([image](Event&) {
                                  if (auto strong = image.lock()) {
                                      strong->data.reset();
                                  }
                              }));
    boneTexture = std::move(texture);
    return *this;
}

std::shared_ptr<Bone> Skeleton::getBoneByName(const std::string& name) const {
    for (size_t i = 0; i < bones.size(); ++i) {
        if (auto b = bone(i); b && b->name == name) {
            return b;
        }
    }
    return nullptr;
}

std::shared_ptr<Skeleton> Skeleton::clone() const {
    BoneList all;
    for (size_t i = 0; i < bones.size(); ++i) {
        all.push_back(bone(i));
    }
    return std::make_shared<Skeleton>(std::move(all), boneInverses);
}

void Skeleton::dispose() {
    if (boneTexture) {
        // Keep the texture alive through its own dispose even if a listener drops other references.
        const std::shared_ptr<DataTexture> texture = boneTexture;
        texture->dispose();
        boneTexture.reset();
    }
}

} // namespace lib3d
