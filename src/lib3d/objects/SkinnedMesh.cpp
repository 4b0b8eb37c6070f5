/*
 * Keeps a mesh tied to a skeleton and works out skinned vertex positions on the CPU. bind() stores
 * the mesh's place and its inverse, and each later world update replaces that inverse with the
 * inverse of the current world matrix. boneTransform() takes a vertex through bindMatrix, the
 * weighted bone matrices and bindMatrixInverse, so the world matrices of the mesh and its bones
 * must be up to date before it is called. normalizeSkinWeights() prepares the weights that this
 * sum uses as they stand.
 */
#include "lib3d/objects/SkinnedMesh.h"

#include "kit/Errors.h"
#include "lib3d/core/detail/TypedItems.h"
#include "lib3d/objects/Bone.h"
#include "lib3d/objects/Skeleton.h"

#include <cmath>

namespace lib3d {

SkinnedMesh::SkinnedMesh(std::shared_ptr<BufferGeometry> geometry, kit::Value material)
    : Mesh(std::move(geometry), std::move(material)) {
    type = "SkinnedMesh";
    setKind(NodeKind::SkinnedMesh);
    addTag(OwnWorldUpdateTag);
}

void SkinnedMesh::updateMatrixWorld(bool force) {
    // The base update goes first because followWorld() inverts matrixWorld; in the other order the
    // inverse would belong to the previous place.
    Mesh::updateMatrixWorld(force);
    followWorld();
}

void SkinnedMesh::updateWorldMatrix(bool updateParents, bool updateChildren) {
    Mesh::updateWorldMatrix(updateParents, updateChildren);
    followWorld();
}

void SkinnedMesh::followWorld() {
    // The bones' world matrices already place the skin in the world, and the draw applies this
    // mesh's own world matrix once more: attached to its place, the mesh undoes that second
    // transform, wherever and at whatever scale it stands.
    bindMatrixInverse->copy(matrixWorld).invert();
}

// A null skeleton unbinds the mesh but still sets both matrices. The inverse stored here lasts
// until the next world update overwrites it.
void SkinnedMesh::bind(std::shared_ptr<Skeleton> skeleton, const Matrix4& matrix) {
    this->skeleton = std::move(skeleton);
    bindMatrix->copy(matrix);
    bindMatrixInverse->copy(matrix).invert();
    // The walk covers the parents the mesh has at this moment, so the mesh should already be in
    // its tree when it is bound.
    if (this->skeleton) {
        this->skeleton->releaseAncestorsOf(*this);
    }
}

namespace {
// Scales four weights to a sum of magnitudes of 1; all zero becomes (1, 0, 0, 0).
void normalizeWeights(double (&v)[4]) {
    // Weights (2, 1, 1, 0) give a scale of 1/4 and become (0.5, 0.25, 0.25, 0). Magnitudes are
    // summed, so negative weights keep their sign and cannot cancel the sum to zero.
    const double scale =
            1.0 / (std::fabs(v[0]) + std::fabs(v[1]) + std::fabs(v[2]) + std::fabs(v[3]));
    // Four zeros make the division yield infinity, which equals HUGE_VAL; multiplying by it would
    // turn the zeros into NaN.
    if (scale != HUGE_VAL) {
        for (double& x : v) {
            x *= scale;
        }
    } else {
        v[0] = 1;
        v[1] = v[2] = v[3] = 0;
    }
}
} // namespace

void SkinnedMesh::normalizeSkinWeights() {
    const auto weights = geometry ? geometry->getAttribute("skinWeight") : nullptr;
    if (!weights) {
        return;
    }
    const int64_t components = std::min<int64_t>(weights->itemSize, 4);
    int64_t i = 0;
    // Float items of three or four weights that do not reach into the next item: rewritten in
    // place with the same arithmetic and float stores as the checked loop below, which takes the
    // rest (integer kinds, whose stores reject fractions, and narrower items).
    const ItemLayout layout = weights->itemLayout();
    if (components >= 3 && layout.array &&
        layout.array->elementType() == zgl::ElementType::Float32 &&
        layout.offset + components <= layout.stride) {
        // The counter i is shared with the loop below, which carries on at item n, so no item is
        // scaled by both loops.
        const int64_t n = typed::wholeItems(layout, static_cast<int>(components));
        float* e = static_cast<float*>(layout.array->rawData()) + layout.offset;
        for (; i < n; ++i, e += layout.stride) {
            double v[4] = {e[0], e[1], e[2], components > 3 ? e[3] : 0.0};
            normalizeWeights(v);
            for (int64_t c = 0; c < components; ++c) {
                e[c] = zgl::detail::toFloat32(v[c]);
            }
        }
    }
    for (; i < weights->count(); ++i) {
        double v[4] = {weights->getX(i).value_or(0), weights->getY(i).value_or(0),
                       weights->getZ(i).value_or(0),
                       components > 3 ? weights->getW(i).value_or(0) : 0};
        normalizeWeights(v);
        if (components == 4) {
            weights->setXYZW(i, v[0], v[1], v[2], v[3]);
        } else {
            // Writing four values into a narrower item would overwrite the next item.
            weights->setX(i, v[0]);
            if (components > 1) {
                weights->setY(i, v[1]);
            }
            if (components > 2) {
                weights->setZ(i, v[2]);
            }
        }
    }
}

// Leaves the two bone matrix lists empty; the first boneTransform() call that uses the result
// sizes them for the skeleton.
SkinnedMesh::SkinAttributes SkinnedMesh::skinAttributes() const {
    SkinAttributes skin;
    if (geometry) {
        skin.index = geometry->getAttribute("skinIndex");
        skin.weight = geometry->getAttribute("skinWeight");
    }
    return skin;
}

// Builds a fresh cache on each call, so bone matrices are never stale but are also not reused.
// Callers with many vertices should keep one SkinAttributes and use the other overload.
Vector3& SkinnedMesh::boneTransform(int64_t index, Vector3& target) const {
    SkinAttributes skin = skinAttributes();
    return boneTransform(index, target, skin);
}

Vector3& SkinnedMesh::boneTransform(int64_t index, Vector3& target, SkinAttributes& skin) const {
    const BufferAttribute* skinIndex = skin.index.get();
    const BufferAttribute* skinWeight = skin.weight.get();
    if (!skeleton || !skinIndex || !skinWeight || index < 0 || index >= skinIndex->count() ||
        index >= skinWeight->count()) {
        return target;
    }
    // A missing bone index reads as NaN, which fails the range test below, and a missing weight
    // reads as 0, which skips the influence.
    const double indices[4] = {
            skinIndex->getX(index).value_or(NAN), skinIndex->getY(index).value_or(NAN),
            skinIndex->getZ(index).value_or(NAN), skinIndex->getW(index).value_or(NAN)};
    const double weights[4] = {
            skinWeight->getX(index).value_or(0), skinWeight->getY(index).value_or(0),
            skinWeight->getZ(index).value_or(0), skinWeight->getW(index).value_or(0)};

    // The position is copied out because target becomes the running sum and has to start from
    // zero.
    Vector3 basePosition = target;
    basePosition.applyMatrix4(*bindMatrix);
    target.set(0, 0, 0);

    const auto& inverses = *skeleton->boneInverses;
    const size_t bonesWithInverses = std::min(skeleton->bones.size(), inverses.size());
    const double boneCount = static_cast<double>(bonesWithInverses);
    // Only a changed size resets the cache. Bones that move keep the size the same, so the caller
    // must then start from a new SkinAttributes.
    if (skin.boneMatrices.size() != bonesWithInverses) {
        skin.boneMatrices.assign(bonesWithInverses, Matrix4());
        skin.boneMatrixMade.assign(bonesWithInverses, false);
    }
    Vector3 moved;
    for (int i = 0; i < 4; ++i) {
        const double weight = weights[i];
        if (weight == 0 || std::isnan(weight)) {
            continue;
        }
        // Indices come from files: one that names no bone is skipped rather than read out of
        // bounds.
        const double b = std::trunc(indices[i]);
        // The test is negated so that NaN fails it too. With 3 bones, an index of 2.9 is cut to
        // slot 2, while 3 is skipped.
        if (!(b >= 0 && b < boneCount)) {
            continue;
        }
        const auto slot = static_cast<size_t>(b);
        // Read through bone() rather than the list, because a bone that is an ancestor of this
        // mesh has an empty slot there and is held weakly.
        const auto bone = skeleton->bone(slot);
        if (!bone) {
            continue;
        }
        Matrix4& matrix = skin.boneMatrices[slot];
        if (!skin.boneMatrixMade[slot]) {
            matrix.multiplyMatrices(bone->matrixWorld, inverses[slot]);
            skin.boneMatrixMade[slot] = true;
        }
        moved.copy(basePosition).applyMatrix4(matrix);
        // Weights 0.75 and 0.25 add three quarters of the first bone's result to one quarter of
        // the second's. Nothing is divided by the total afterwards.
        target.addScaledVector(moved, weight);
    }
    // The sum is in world space. After a world update this matrix brings it back to the mesh's
    // local space, where applying matrixWorld gives the world position again.
    return target.applyMatrix4(*bindMatrixInverse);
}

// Returns the mesh's own matrix object for these two names, so a write through the result changes
// the binding.
std::shared_ptr<Matrix4> SkinnedMesh::getValue(const std::string& name) {
    if (name == "bindMatrix") {
        return bindMatrix;
    }
    if (name == "bindMatrixInverse") {
        return bindMatrixInverse;
    }
    return Mesh::getValue(name);
}

Object3D& SkinnedMesh::copy(const Object3D& source, bool recursive) {
    const auto* skinned = as<SkinnedMesh>(&source);
    if (skinned == nullptr) {
        throw kit::TypeError("SkinnedMesh.copy source type: " + source.type +
                             " is not a skinned mesh");
    }
    Mesh::copy(source, recursive);
    bindingMode = "attached";
    // Values are copied into this mesh's own matrices, so a later update of one mesh leaves the
    // other's binding alone. The skeleton below is shared instead.
    bindMatrix->copy(*skinned->bindMatrix);
    bindMatrixInverse->copy(*skinned->bindMatrixInverse);
    skeleton = skinned->skeleton;
    return *this;
}

Object3D::Ptr SkinnedMesh::clone(bool recursive) const {
    auto result = std::make_shared<SkinnedMesh>(geometry, material.value());
    // The constructor already shares geometry and material; this call adds the node's state, bind
    // matrices and skeleton.
    result->SkinnedMesh::copy(*this, recursive);
    return result;
}

} // namespace lib3d
