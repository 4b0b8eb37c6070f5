#pragma once
// Object3D: the scene-graph node that every object in a scene is (scene, group, mesh, camera,
// light, bone, sprite ...).
//
// Ownership shape, followed by every node kind:
// - Nodes are made with std::make_shared and held by shared_ptr. children() is a
//   vector<shared_ptr<Object3D>> (the parent owns its children); parent() is a raw, non-owning
//   pointer, set by add() and cleared by remove(), clear() and the parent's destructor. add()
//   needs no shared_from_this of the parent, so a constructor may add children.
// - Only add(), remove() and clear() change the tree; the lists are read-only from outside.
// - position, quaternion, scale and rotation live inside the node, beside the matrices, so that
//   the per-frame world update reads one short stretch of memory per node. position() and
//   scale() may be replaced with setPosition()/setScale() by a shared vector (two nodes then move
//   together); positionPtr(), scalePtr(), quaternionPtr() and rotationPtr() (and getProperty)
//   hand out the node's own values as shared_ptrs that share the node's ownership, so a held
//   quaternion keeps its node alive. A node not owned by a shared_ptr (a member or a stack
//   object) hands out pointers that do not own it: they must not outlive it. The node keeps
//   rotation and quaternion in step through their change callbacks, deriving the other form
//   lazily.
// - `type` reads as text; each kind's constructor sets its own name ("Mesh", ...).
// - userData() and extra() read as kit::Map; copy() deep-copies userData through JSON and never
//   copies extra.
// - What few nodes use is kept out of line and made on first use, so that a node is small: the
//   Euler rotation() (most nodes are turned through their quaternion only), upDirection(), the
//   renderer's modelViewMatrix() and normalMatrix() (identity until first drawn; a node that is
//   only drawn keeps the model-view matrix alone, and the normal matrix only once it is read or
//   must outlive a new model-view matrix), the last written rotation values, shared position
//   and scale replacements; and behind one word of their own userData(), extra(), the morph
//   weights and dictionary and onBeforeRender() (read like the kit::Map, std::shared_ptr,
//   std::optional and std::function they stand for). The uuid is text to every reader but holds a
//   made node's identifier in 16 bytes; the name is text in one word, null while empty; the
//   material is a kit::Value in two words. What only one kind has lives in that kind: a skinned
//   mesh's skeleton and bind matrix, a scene's background.
// - Geometry, material(s) and skeleton are shared, never owned: copies and clones share them.
// - Kinds are told apart by their NodeKind, set in their constructors (kind(), as<T>, isMesh),
//   never by `type` or dynamic_cast. A kind that overrides updateMatrixWorld sets a tag, so the
//   world update calls it; every other node is updated by the one non-virtual walk.
// - Kinds override copy and clone: copy(source, recursive) copies the kind's own fields after
//   calling its base class's copy (taking `const Object3D&` and checking it with as<T>), and the
//   virtual clone(recursive) returns a shared_ptr<Object3D> made with make_shared of the kind,
//   then copy(*this, recursive). A kind without its own clone clones into a plain Object3D.
// - Ids come from one process-wide counter shared by all kinds (each new node takes the next
//   value); resetIdCounter() is the hook for tests, which compare id differences.
// - JSON forms are written by the serialisation code, which writes each kind's `type`.
#include "kit/Value.h"
#include "lib3d/core/CompactValue.h"
#include "lib3d/core/EventDispatcher.h"
#include "lib3d/core/IdText.h"
#include "lib3d/core/Kinds.h"
#include "lib3d/core/Layers.h"
#include "lib3d/core/NameText.h"
#include "lib3d/core/OutOfLine.h"
#include "lib3d/core/TypeName.h"
#include "lib3d/math/Euler.h"
#include "lib3d/math/MathFwd.h"
#include "lib3d/math/Matrix3.h"
#include "lib3d/math/Matrix4.h"
#include "lib3d/math/Quaternion.h"
#include "lib3d/math/Vector3.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lib3d {

class BufferGeometry;
class Material;
class Skeleton;
class Raycaster;
struct Intersection;
class Object3D;

// Every kind of node the library makes. A kind made outside the library keeps its base's.
enum class NodeKind : uint8_t {
    Object3D,
    Group,
    Scene,
    Bone,
    Mesh,
    SkinnedMesh,
    Line,
    LineSegments,
    LineLoop,
    Points,
    Sprite,
    Camera,
    PerspectiveCamera,
    OrthographicCamera,
    CubeCamera,
    Light,
    AmbientLight,
    DirectionalLight,
    PointLight,
    SpotLight,
};

constexpr NodeKind parentKind(NodeKind kind) {
    switch (kind) {
        case NodeKind::Object3D:
        case NodeKind::Group:
        case NodeKind::Scene:
        case NodeKind::Bone:
        case NodeKind::Mesh:
        case NodeKind::Line:
        case NodeKind::Points:
        case NodeKind::Sprite:
        case NodeKind::Camera:
        case NodeKind::CubeCamera:
        case NodeKind::Light:
            return NodeKind::Object3D;
        case NodeKind::SkinnedMesh:
            return NodeKind::Mesh;
        case NodeKind::LineSegments:
        case NodeKind::LineLoop:
            return NodeKind::Line;
        case NodeKind::PerspectiveCamera:
        case NodeKind::OrthographicCamera:
            return NodeKind::Camera;
        case NodeKind::AmbientLight:
        case NodeKind::DirectionalLight:
        case NodeKind::PointLight:
        case NodeKind::SpotLight:
            return NodeKind::Light;
    }
    return NodeKind::Object3D;
}

constexpr NodeKind lastKind(NodeKind) {
    return NodeKind::SpotLight;
}

// The named arguments of onBeforeRender. The renderer and render target belong to higher layers and
// are passed untyped; `group` is the draw group or null.
struct BeforeRenderArgs {
    kit::Object* renderer = nullptr;
    Object3D* mesh = nullptr;
    Object3D* scene = nullptr;
    Object3D* camera = nullptr;
    BufferGeometry* geometry = nullptr;
    Material* material = nullptr;
    const void* group = nullptr;
    kit::Object* renderTarget = nullptr;
};

// What the world update reads of a node (the quaternion's values, the matrices, flags, tree links
// and the other transform values) is at most 256 bytes after the base's 32 and the quaternion's two
// callback words, so that it takes five cache lines at most, four when it starts a line, wherever
// the allocator puts the node. prefetchNode() fetches those bytes and checks the layout at compile
// time.
class Object3D : public EventDispatcher {
public:
    using Ptr = std::shared_ptr<Object3D>;
    using Callback = std::function<void(Object3D&)>;

    Object3D();
    ~Object3D() override;

private:
    // First, so that its change callback and context, which the world update never reads, sit
    // before the 256 bytes it does read.
    Quaternion quaternion_;

public:
    // What the per-frame world update reads comes first, together: the matrices, flags, tree links
    // and transform values, in 256 bytes.
    Matrix4 matrix;
    Matrix4 matrixWorld;
    bool matrixAutoUpdate = true;
    bool matrixWorldNeedsUpdate = false;
    // Flags kept together in the bytes before the tree links.
    bool castShadow = false;
    bool visible = true;
    bool receiveShadow = false;
    // True on a Scene only: the renderer updates world matrices from it before drawing.
    bool autoUpdate = false;

protected:
    // Set once by each kind's constructor.
    void setKind(NodeKind kind) { kind_ = kind; }
    // The node's flags.
    enum Tag : uint8_t {
        // A listed draw wrote the model-view matrix and left the normal matrix to follow it on its
        // first read: most programs never read it.
        NormalMatrixStaleTag = 1,
        // The node's record holds a normal matrix (a Settled or the full record).
        SettledRecordTag = 2,
        // The kind overrides updateMatrixWorld: the world update calls it instead of walking on.
        OwnWorldUpdateTag = 4,
        // Set by watchDeath(): the destructor advances watchedDeaths().
        WatchedTag = 8,
        // Position or scale replaced by a shared vector held in the rare record.
        SharedPositionTag = 16,
        SharedScaleTag = 32,
        // The quaternion was written while the node had no rotation: the rotation, when made, is
        // derived from the written values.
        RotationStaleTag = 64,
        // The node's record is the full rare record, not only the draw matrices.
        FullRecordTag = 128,
    };
    void addTag(Tag tag) { tags_ = static_cast<uint8_t>(tags_ | tag); }

private:
    uint8_t tags_ = 0;
    NodeKind kind_ = NodeKind::Object3D;
    Object3D* parent_ = nullptr;
    // Inline: the world update reaches a child's children with no hop through a list object.
    std::vector<Ptr> children_;
    // The node's own position and scale; a shared replacement (the tags above) is in the rare
    // record.
    Vector3 ownPosition_;
    Vector3 ownScale_{1, 1, 1};
    // The renderer's model-view matrix of the node's last draw. A drawn node that needs nothing
    // else of the records below holds only this: a listed draw leaves the normal matrix to be
    // worked out from it.
    struct Drawn {
        Matrix4 modelViewMatrix;

        static void* operator new(size_t size);
        static void operator delete(void* record);
    };
    // With the normal matrix kept: made when it is read, or when a new model-view matrix is
    // written over one it still follows (the shadow pass writes its own).
    // 100 bytes: its pool packs the records at 4-byte alignment.
    struct Settled : Drawn {
        Matrix3 normalMatrix;

        static void* operator new(size_t size);
        static void operator delete(void* record);
    };
    static_assert(sizeof(Drawn) == 64 && sizeof(Settled) == 100 && alignof(Settled) == 4,
                  "a drawn node's records are its matrices alone, packed by their pools");
    // What few nodes use, made on first use (by a const read too): the Euler rotation, the up
    // vector and the shared replacements of position and scale, after the draw matrices (which it
    // takes over from a drawn node's smaller record).
    struct Rare : Settled {
        Euler rotation;
        // (0, 1, 0) unless DefaultUp() was another vector when the node was made.
        Vector3 up{0, 1, 0};
        std::shared_ptr<Vector3> positionHolder;
        std::shared_ptr<Vector3> scaleHolder;

        // From a pool of their own: made between the nodes of a loader (a turn per node), the
        // records would push the nodes apart and slow the world update, which never reads them.
        static void* operator new(size_t size);
        static void operator delete(void* record);
    };
    Rare* fullRecord() const {
        return tags_ & FullRecordTag ? static_cast<Rare*>(record_) : nullptr;
    }
    // Where a shared-position or shared-scale tag says the full record is there.
    Rare& held() const { return *static_cast<Rare*>(record_); }
    Rare& rare() const {
        if (!(tags_ & FullRecordTag)) {
            makeRare();
        }
        return *static_cast<Rare*>(record_);
    }
    Drawn& drawn() {
        if (!record_) {
            record_ = new Drawn;
        }
        return *record_;
    }
    Settled& settled() const {
        if (!(tags_ & SettledRecordTag)) {
            makeSettled();
        }
        return *static_cast<Settled*>(record_);
    }
    void makeSettled() const;
    // Deletes the record as the kind its tags say it is.
    void deleteRecord() const;
    void settleNormalMatrix() const {
        if (tags_ & NormalMatrixStaleTag) {
            workOutNormalMatrix();
        }
    }
    void workOutNormalMatrix() const;
    void makeRare() const;

    // What the world update reads ends here. Next, what a draw reads of the node: its record, id,
    // layers and render order, then its geometry, material and the record holding onBeforeRender;
    // then the rest.
    // Owned: a Rare under FullRecordTag, else a Settled under SettledRecordTag, else a Drawn or
    // null.
    mutable Drawn* record_ = nullptr;

public:
    // --- identity and flags ---
    int64_t id;
    Layers layers;
    int64_t renderOrder = 0;

    // --- what renderable kinds set ---
    std::shared_ptr<BufferGeometry> geometry;
    // One Material (a library object), a kit::List of them (one per draw group), or absent; in two
    // words, as the one material is the usual value.
    CompactValue material;

private:
    // The fields few nodes set, behind one word: made on the first non-const use of any of them
    // (a const read of a node without them makes nothing), each box then empty until written.
    struct Occasional {
        FunctionBox<void(const BeforeRenderArgs&)> onBeforeRender;
        SharedBox<std::vector<double>> morphTargetInfluences;
        OptionalBox<kit::Map> morphTargetDictionary;
        MapBox userData;
        MapBox extra;
    };
    Occasional& occasional();
    const Occasional& occasional() const;
    std::unique_ptr<Occasional> occasional_;

public:
    // Called by the renderer just before the node's draw; empty on most nodes.
    FunctionBox<void(const BeforeRenderArgs&)>& onBeforeRender() {
        return occasional().onBeforeRender;
    }
    const FunctionBox<void(const BeforeRenderArgs&)>& onBeforeRender() const {
        return occasional().onBeforeRender;
    }
    // Morph weights, shared with whoever reads them by name; null without morph targets.
    SharedBox<std::vector<double>>& morphTargetInfluences() {
        return occasional().morphTargetInfluences;
    }
    const SharedBox<std::vector<double>>& morphTargetInfluences() const {
        return occasional().morphTargetInfluences;
    }
    // Morph target name to index (integers); absent without morph targets.
    OptionalBox<kit::Map>& morphTargetDictionary() { return occasional().morphTargetDictionary; }
    const OptionalBox<kit::Map>& morphTargetDictionary() const {
        return occasional().morphTargetDictionary;
    }
    // Where the node keeps that record, for the renderer's prefetch ahead of a draw.
    const void* occasionalHolder() const { return &occasional_; }
    MapBox& userData() { return occasional().userData; }
    const MapBox& userData() const { return occasional().userData; }
    MapBox& extra() { return occasional().extra; }
    const MapBox& extra() const { return occasional().extra; }

private:
    // The last written form of the rotation while the other form is stale: a quaternion's x, y, z,
    // w, or Euler angles and the order's position. The stale form is derived from it on its next
    // use, as the change callback would have derived it at the write. Made on the first write
    // through either form; most nodes are never turned.
    struct Written {
        double values[4];

        static void* operator new(size_t size);
        static void operator delete(void* record);
    };
    Written* written_ = nullptr;
    double* written();

public:
    // Read and written as text; a made node's takes no heap allocation.
    IdText uuid;
    // Empty on most nodes, and then one null word.
    NameText name;
    TypeName type = "Object3D";
    // The vector lookAt() turns the node's up towards; a const read of one never written makes
    // nothing.
    Vector3& upDirection() { return rare().up; }
    const Vector3& upDirection() const;
    // The same up vector under its short name.
    Vector3& up() { return upDirection(); }
    const Vector3& up() const { return upDirection(); }
    // The camera-relative matrices of the node's last draw (or sprite ray cast), and the normal
    // matrix of that draw; identity before the first.
    Matrix4& modelViewMatrix() {
        settleNormalMatrix();
        return drawn().modelViewMatrix;
    }
    const Matrix4& modelViewMatrix() const;
    Matrix3& normalMatrix() {
        settleNormalMatrix();
        return settled().normalMatrix;
    }
    const Matrix3& normalMatrix() const;
    // The renderer's, for a draw's upload: the normal matrix as normalMatrix() reads it, worked out
    // into `scratch` while it still follows the model-view matrix, so that a draw keeps none.
    const Matrix3& normalMatrixForDraw(Matrix3& scratch) const;
    // The renderer's, for a listed draw: the model-view matrix to write; the normal matrix is
    // worked out from it when first read.
    Matrix4& modelViewMatrixForDraw() {
        Drawn& d = drawn();
        addTag(NormalMatrixStaleTag);
        return d.modelViewMatrix;
    }

    // --- transform, held by reference ---
    Vector3& position() {
        return tags_ & SharedPositionTag ? *held().positionHolder : ownPosition_;
    }
    const Vector3& position() const {
        return tags_ & SharedPositionTag ? *held().positionHolder : ownPosition_;
    }
    Euler& rotation() { return rare().rotation; }
    const Euler& rotation() const { return rare().rotation; }
    Quaternion& quaternion() { return quaternion_; }
    const Quaternion& quaternion() const { return quaternion_; }
    Vector3& scale() { return tags_ & SharedScaleTag ? *held().scaleHolder : ownScale_; }
    const Vector3& scale() const {
        return tags_ & SharedScaleTag ? *held().scaleHolder : ownScale_;
    }
    std::shared_ptr<Vector3> positionPtr() {
        return tags_ & SharedPositionTag ? held().positionHolder : sharedPart(&ownPosition_);
    }
    std::shared_ptr<Euler> rotationPtr() { return sharedPart(&rotation()); }
    std::shared_ptr<Quaternion> quaternionPtr() { return sharedPart(&quaternion_); }
    std::shared_ptr<Vector3> scalePtr() {
        return tags_ & SharedScaleTag ? held().scaleHolder : sharedPart(&ownScale_);
    }
    // Replaces the vector object: two nodes given one vector move together. Null is ignored.
    void setPosition(std::shared_ptr<Vector3> v);
    void setScale(std::shared_ptr<Vector3> v);

    // --- tree ---
    Object3D* parent() const { return parent_; }
    const std::vector<Ptr>& children() const { return children_; }

    // Detaches `object` from its former parent ("removed"), appends it here and fires "added" on
    // it. Adding the node itself or null prints one line and changes nothing. Returns this node.
    Object3D& add(const Ptr& object);
    // Detaches `object` when it is a child (identity), firing "removed"; otherwise nothing.
    Object3D& remove(const Object3D* object);
    Object3D& remove(const Ptr& object) { return remove(object.get()); }
    // Detaches every child in order, firing "removed" on each.
    Object3D& clear();

    // Depth-first pre-order. Children removed by the callback do not break the walk (the child list
    // is read afresh, and each visited child is kept alive while it is visited).
    void traverse(const Callback& callback);
    // Skips invisible nodes together with their subtrees.
    void traverseVisible(const Callback& callback);

    // --- matrices ---
    void updateMatrix();
    virtual void updateMatrixWorld(bool force = false);
    virtual void updateWorldMatrix(bool updateParents, bool updateChildren);
    // Turns the node so that its local -Z axis points at the world point, under any parent
    // rotation.
    void lookAt(const Vector3& point);
    Object3D& translateOnAxis(const Vector3& axis, double distance);
    Object3D& translateX(double distance);
    Object3D& translateZ(double distance);
    Object3D& rotateOnAxis(const Vector3& axis, double angle);
    Object3D& rotateX(double angle);
    void setRotationFromEuler(const Euler& euler);
    void applyMatrix4(const Matrix4& m);

    // --- copies ---
    // Copies the transform, flags, layers and a JSON deep copy of userData (TypeError when userData
    // holds a value JSON cannot hold; nothing is copied then), then, when recursive, adds a clone
    // of every child.
    virtual Object3D& copy(const Object3D& source, bool recursive = true);
    virtual Ptr clone(bool recursive = true) const;

    // --- by name ---
    // An unknown name throws kit::ArgumentError with the exact message text; a value of the wrong
    // kind is a kit::TypeError.
    virtual kit::Value getProperty(const std::string& name);
    virtual Object3D& setProperty(const std::string& name, const kit::Value& value);
    // Binding matrices by name; "bindMatrix" is a skinned mesh's (null on kinds without one).
    virtual std::shared_ptr<Matrix4> getValue(const std::string& name);

    virtual void dispose() {}
    virtual void raycast(Raycaster& raycaster, std::vector<Intersection>& intersects);

    // A short text form for messages: type, name and id.
    std::string describe() const;
    NodeKind kind() const { return kind_; }
    static constexpr NodeKind ownKind = NodeKind::Object3D;
    // True for meshes, skinned meshes and every kind derived from them.
    bool isMesh() const { return isKind(kind_, NodeKind::Mesh); }
    bool isSkinnedMesh() const { return kind_ == NodeKind::SkinnedMesh; }

    // --- death notice ---
    // Marks the node for good: its destruction, on whatever thread, advances watchedDeaths(). A
    // registry holding watched nodes weakly learns that none of them has died since it last looked
    // by comparing one count, instead of testing every weak pointer. Copies are not watched.
    void watchDeath() { addTag(WatchedTag); }
    // How many watched nodes have been destroyed so far in this process.
    static uint64_t watchedDeaths();

    // The id the next node takes.
    static int64_t peekNextId();
    // Test hook: the id the next node takes.
    static void resetIdCounter(int64_t next = 0);
    // (0, 1, 0), copied into each new node's upDirection (and the position of new directional
    // lights).
    static Vector3& DefaultUp();

private:
    // The world update of this node and its subtree, calling kinds with their own update.
    void updateWorldTree(bool force);
    // The quaternion's change callback and context, before its values.
    static constexpr size_t kUnreadQuaternionBytes = 2 * sizeof(void*);
    static void prefetchNode(const Object3D* node);
    // A pointer to a part of this node that shares the node's ownership (none when no shared_ptr
    // owns the node).
    template <class T>
    std::shared_ptr<T> sharedPart(T* part) {
        return std::shared_ptr<T>(weak_from_this().lock(), part);
    }
    static void rotationHook(void* self, math::detail::HookCall call);
    static void quaternionHook(void* self, math::detail::HookCall call);
    static void onRotationChange(void* self);
    static void onQuaternionChange(void* self);
    static void refreshQuaternion(void* self);
    static void refreshRotation(void* self);
    void detachCallbacks();
};

} // namespace lib3d
