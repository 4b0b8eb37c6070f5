#include "lib3d/core/Object3D.h"

#include "kit/Console.h"
#include "kit/Errors.h"
#include "kit/Json.h"
#include "lib3d/math/Euler.h"
#include "lib3d/math/MathUtils.h"
#include "lib3d/math/Quaternion.h"
#include "lib3d/math/detail/Matrix4Kernels.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <sanitizer/asan_interface.h>
#include <utility>

namespace lib3d {

namespace {

int64_t& nodeCounter() {
    static int64_t next = 0;
    return next;
}

// Nodes are freed on whichever thread drops the last owner, so the count is atomic.
std::atomic<uint64_t> watchedDeathCount{0};

// Scratch values of the transform operations (UI thread only, not reentrant).
struct Scratch {
    Vector3 v1;
    Quaternion q1;
    Matrix4 m1;
    Vector3 target;
    Vector3 position;
    const Vector3 xAxis{1, 0, 0};
    const Vector3 zAxis{0, 0, 1};
};
Scratch& scratch() {
    static Scratch s;
    return s;
}

// The two shared events of add, remove and clear.
Event& addedEvent() {
    static Event e("added");
    return e;
}
Event& removedEvent() {
    static Event e("removed");
    return e;
}

} // namespace

Vector3& Object3D::DefaultUp() {
    static Vector3 up(0, 1, 0);
    return up;
}

uint64_t Object3D::watchedDeaths() {
    return watchedDeathCount.load(std::memory_order_acquire);
}

int64_t Object3D::peekNextId() {
    return nodeCounter();
}

void Object3D::resetIdCounter(int64_t next) {
    nodeCounter() = next;
}

namespace {
// (0, 1, 0) to the bit: an up vector that needs no record of its own.
bool isPlainUp(const Vector3& v) {
    return v.x == 0 && !std::signbit(v.x) && v.y == 1 && v.z == 0 && !std::signbit(v.z);
}

// Records in slabs of 1,024, one pool per record size, reused through a free list; the slabs stay
// for the process. Nodes die on any thread, so the pool is locked. A record may be only 4-byte
// aligned, so the free list's links are copied in and out of it. From the general heap, a drawn
// node's record costs its block header and rounding too: 644 bytes a drawn node instead of 631.
//
// The same path in every build. Under AddressSanitizer a slot is poisoned while it is not handed
// out (a slab's slots not yet reached, and released ones; the pool unpoisons a slot before it
// reads its link), so a use of a released record is still reported until the slot is reused.
class RecordPool {
public:
    void* allocate(size_t size) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (free_) {
            void* record = free_;
            ASAN_UNPOISON_MEMORY_REGION(record, size);
            std::memcpy(&free_, record, sizeof free_);
            return record;
        }
        if (left_ == 0) {
            next_ = static_cast<char*>(::operator new(size* kSlab));
            slabs_.push_back(next_);
            left_ = kSlab;
            ASAN_POISON_MEMORY_REGION(next_, size * kSlab);
        }
        void* record = next_;
        ASAN_UNPOISON_MEMORY_REGION(record, size);
        next_ += size;
        --left_;
        return record;
    }
    void release(void* record, size_t size) {
        std::lock_guard<std::mutex> lock(mutex_);
        std::memcpy(record, &free_, sizeof free_);
        free_ = record;
        ASAN_POISON_MEMORY_REGION(record, size);
    }

private:
    static constexpr size_t kSlab = 1024;
    std::mutex mutex_;
    void* free_ = nullptr;
    char* next_ = nullptr;
    size_t left_ = 0;
    // Every slab, so that the leak checker finds them held when the records in them are all free.
    std::vector<char*> slabs_;
};

template <class Record>
RecordPool& recordPool() {
    // Never destroyed: nodes held by static objects give their records back at exit.
    static RecordPool* const pool = new RecordPool;
    return *pool;
}

// The pool packs records at their size, which must keep each one aligned and hold a free-list link.
template <class Record>
void* allocateRecord(size_t size) {
    static_assert(alignof(Record) <= alignof(std::max_align_t));
    static_assert(sizeof(Record) >= sizeof(void*) && sizeof(Record) % alignof(Record) == 0);
    return recordPool<Record>().allocate(size);
}

template <class Record>
void releaseRecord(void* record) {
    recordPool<Record>().release(record, sizeof(Record));
}

} // namespace

void* Object3D::Drawn::operator new(size_t size) {
    return allocateRecord<Drawn>(size);
}

void Object3D::Drawn::operator delete(void* record) {
    releaseRecord<Drawn>(record);
}

void* Object3D::Settled::operator new(size_t size) {
    return allocateRecord<Settled>(size);
}

void Object3D::Settled::operator delete(void* record) {
    releaseRecord<Settled>(record);
}

void* Object3D::Written::operator new(size_t size) {
    return allocateRecord<Written>(size);
}

void Object3D::Written::operator delete(void* record) {
    releaseRecord<Written>(record);
}

void* Object3D::Rare::operator new(size_t size) {
    return allocateRecord<Rare>(size);
}

void Object3D::Rare::operator delete(void* record) {
    releaseRecord<Rare>(record);
}

Object3D::Object3D() : id(nodeCounter()++), uuid(IdText::generate()) {
    quaternion_.onChange(&Object3D::quaternionHook, this);
    if (!isPlainUp(DefaultUp())) {
        rare().up = DefaultUp();
    }
}

void Object3D::makeSettled() const {
    auto* self = const_cast<Object3D*>(this);
    auto* settled = new Settled;
    if (record_) {
        // A drawn node's model-view matrix moves into the larger record.
        static_cast<Drawn&>(*settled) = *record_;
        delete record_;
    }
    record_ = settled;
    self->addTag(SettledRecordTag);
}

void Object3D::makeRare() const {
    auto* self = const_cast<Object3D*>(this);
    auto* full = new Rare;
    if (record_) {
        // A drawn node's matrices move into the full record.
        if (tags_ & SettledRecordTag) {
            static_cast<Settled&>(*full) = *static_cast<Settled*>(record_);
        } else {
            static_cast<Drawn&>(*full) = *record_;
        }
        deleteRecord();
    }
    record_ = full;
    self->addTag(SettledRecordTag);
    self->addTag(FullRecordTag);
    Euler& rotation = full->rotation;
    rotation.onChange(&Object3D::rotationHook, self);
    if (tags_ & RotationStaleTag) {
        self->tags_ = static_cast<uint8_t>(tags_ & ~RotationStaleTag);
        rotation.markStale(true);
    }
}

Object3D::Occasional& Object3D::occasional() {
    if (!occasional_) {
        occasional_ = std::make_unique<Occasional>();
    }
    return *occasional_;
}

const Object3D::Occasional& Object3D::occasional() const {
    static const Occasional none;
    return occasional_ ? *occasional_ : none;
}

const Vector3& Object3D::upDirection() const {
    static const Vector3 plain(0, 1, 0);
    const Rare* full = fullRecord();
    return full ? full->up : plain;
}

Object3D::~Object3D() {
    if (tags_ & WatchedTag) {
        watchedDeathCount.fetch_add(1, std::memory_order_release);
    }
    // The rotation and quaternion may outlive the node (getProperty hands them out): they must not
    // call back into it, and must hold their values.
    quaternion_.bringCurrent();
    if (Rare* full = fullRecord()) {
        full->rotation.bringCurrent();
    }
    detachCallbacks();
    for (const Ptr& child : children()) {
        if (child->parent_ == this) {
            child->parent_ = nullptr;
        }
    }
    deleteRecord();
    delete written_;
}

void Object3D::deleteRecord() const {
    if (Rare* full = fullRecord()) {
        delete full;
    } else if (tags_ & SettledRecordTag) {
        delete static_cast<Settled*>(record_);
    } else {
        delete record_;
    }
}

double* Object3D::written() {
    if (!written_) {
        written_ = new Written;
    }
    return written_->values;
}

void Object3D::detachCallbacks() {
    if (Rare* full = fullRecord()) {
        full->rotation.onChange(nullptr, nullptr);
    }
    quaternion_.onChange(nullptr, nullptr);
}

// A write on either form leaves the other stale and records the written values; the stale form is
// derived from them when it is next used, with the same arithmetic the write would have run. An
// order outside the table keeps the eager path, whose console line belongs to the write. A node
// without its rotation record keeps only the written values, and the record, when made, starts
// stale.
void Object3D::rotationHook(void* self, math::detail::HookCall call) {
    if (call == math::detail::HookCall::Refresh) {
        refreshRotation(self);
    } else {
        onRotationChange(self);
    }
}

void Object3D::quaternionHook(void* self, math::detail::HookCall call) {
    if (call == math::detail::HookCall::Refresh) {
        refreshQuaternion(self);
    } else {
        onQuaternionChange(self);
    }
}

void Object3D::onRotationChange(void* self) {
    auto* node = static_cast<Object3D*>(self);
    const Euler& rotation = node->held().rotation;
    if (rotation.orderKind() == Euler::Order::Other) {
        node->quaternion_.setFromEuler(rotation, false);
        return;
    }
    double* w = node->written();
    w[0] = rotation.x();
    w[1] = rotation.y();
    w[2] = rotation.z();
    w[3] = static_cast<double>(rotation.orderKind());
    node->quaternion_.markStale(true);
}

void Object3D::onQuaternionChange(void* self) {
    auto* node = static_cast<Object3D*>(self);
    const Quaternion& q = node->quaternion_;
    Rare* full = node->fullRecord();
    Euler* rotation = full ? &full->rotation : nullptr;
    if (rotation && rotation->orderKind() == Euler::Order::Other) {
        rotation->setFromQuaternion(q);
        return;
    }
    double* w = node->written();
    w[0] = q.x();
    w[1] = q.y();
    w[2] = q.z();
    w[3] = q.w();
    if (rotation) {
        rotation->markStale(true);
    } else {
        node->tags_ = static_cast<uint8_t>(node->tags_ | RotationStaleTag);
    }
}

void Object3D::refreshQuaternion(void* self) {
    auto* node = static_cast<Object3D*>(self);
    const double* w = node->written_->values;
    node->quaternion_.markStale(false);
    node->quaternion_.setFromEuler(Euler(w[0], w[1], w[2], static_cast<Euler::Order>(w[3])), false);
}

void Object3D::refreshRotation(void* self) {
    auto* node = static_cast<Object3D*>(self);
    const double* w = node->written_->values;
    Euler& rotation = node->held().rotation;
    rotation.markStale(false);
    rotation.setFromQuaternion(Quaternion(w[0], w[1], w[2], w[3]));
}

const Matrix4& Object3D::modelViewMatrix() const {
    static const Matrix4 identity;
    return record_ ? record_->modelViewMatrix : identity;
}

const Matrix3& Object3D::normalMatrix() const {
    static const Matrix3 identity;
    settleNormalMatrix();
    return tags_ & SettledRecordTag ? static_cast<Settled*>(record_)->normalMatrix : identity;
}

const Matrix3& Object3D::normalMatrixForDraw(Matrix3& scratch) const {
    if (tags_ & NormalMatrixStaleTag) {
        return scratch.getNormalMatrix(record_->modelViewMatrix);
    }
    return normalMatrix();
}

void Object3D::workOutNormalMatrix() const {
    // Only a listed draw sets the tag, and it made the record.
    Settled& record = settled();
    auto* self = const_cast<Object3D*>(this);
    self->tags_ = static_cast<uint8_t>(tags_ & ~NormalMatrixStaleTag);
    record.normalMatrix.getNormalMatrix(record.modelViewMatrix);
}

void Object3D::setPosition(std::shared_ptr<Vector3> v) {
    if (v) {
        rare().positionHolder = std::move(v);
        addTag(SharedPositionTag);
    }
}

void Object3D::setScale(std::shared_ptr<Vector3> v) {
    if (v) {
        rare().scaleHolder = std::move(v);
        addTag(SharedScaleTag);
    }
}

Object3D& Object3D::add(const Ptr& object) {
    if (object.get() == this) {
        kit::console::log("LIB3D.Object3D.add: object can't be added as a child of itself. " +
                          object->describe());
        return *this;
    }
    if (!object) {
        kit::console::log("LIB3D.Object3D.add: object not an instance of LIB3D.Object3D. null");
        return *this;
    }
    // An ancestor below itself would make the tree a cycle: endless walks and nodes that are never
    // freed.
    const auto closesCycle = [this, &object] {
        for (const Object3D* p = parent_; p; p = p->parent_) {
            if (p == object.get()) {
                kit::console::log("LIB3D.Object3D.add: object can't be added as a child of its "
                                  "own descendant. " +
                                  object->describe());
                return true;
            }
        }
        return false;
    };
    if (closesCycle()) {
        return *this;
    }
    Ptr keep = object;
    if (keep->parent_) {
        keep->parent_->remove(keep.get());
        // The old parent's "removed" listeners ran: they may have placed the child elsewhere, or
        // placed this node below the child. Either way adding now would break the tree.
        if (keep->parent_) {
            kit::console::log("LIB3D.Object3D.add: object was placed elsewhere while it was "
                              "removed from its parent. " +
                              keep->describe());
            return *this;
        }
        if (closesCycle()) {
            return *this;
        }
    }
    keep->parent_ = this;
    children_.push_back(keep);
    keep->dispatchEvent(addedEvent());
    return *this;
}

Object3D& Object3D::remove(const Object3D* object) {
    auto it = std::find_if(children_.begin(), children_.end(),
                           [object](const Ptr& c) { return c.get() == object; });
    if (it == children_.end()) {
        return *this;
    }
    Ptr keep = *it;
    keep->parent_ = nullptr;
    children_.erase(it);
    keep->dispatchEvent(removedEvent());
    return *this;
}

Object3D& Object3D::clear() {
    // Detached first, then told: a "removed" listener that changes this node's children works on
    // the new list, and every child keeps parent and list consistent.
    std::vector<Ptr> former;
    former.swap(children_);
    for (const Ptr& child : former) {
        if (child->parent_ == this) {
            child->parent_ = nullptr;
        }
        child->dispatchEvent(removedEvent());
    }
    return *this;
}

void Object3D::traverse(const Callback& callback) {
    callback(*this);
    const std::vector<Ptr>& children = this->children();
    for (size_t i = 0, n = children.size(); i < n && i < children.size(); ++i) {
        Ptr child = children[i];
        child->traverse(callback);
    }
}

void Object3D::traverseVisible(const Callback& callback) {
    if (!visible) {
        return;
    }
    callback(*this);
    const std::vector<Ptr>& children = this->children();
    for (size_t i = 0, n = children.size(); i < n && i < children.size(); ++i) {
        Ptr child = children[i];
        child->traverseVisible(callback);
    }
}

void Object3D::updateMatrix() {
    matrix.compose(position(), quaternion_, scale());
    matrixWorldNeedsUpdate = true;
}

// The world update pipelines its cache misses: a child's lines that the update reads (from the
// quaternion's values to the scale, 256 bytes at most) are requested a few siblings ahead. Without
// it, a steady frame of meshes each with its own material took 2 to 3 % more of the hand-written
// loop.
inline void Object3D::prefetchNode(const Object3D* node) {
    // A field added inside that block, or a field moved out of its order, fails here rather than
    // costing the walk a line it does not fetch. (offsetof is exact for this class, which has no
    // virtual base; g++ only warns that the language leaves it to the compiler.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    constexpr size_t start = offsetof(Object3D, quaternion_) + kUnreadQuaternionBytes;
    constexpr size_t end = offsetof(Object3D, ownScale_) + sizeof(Vector3);
    static_assert(sizeof(Quaternion) == kUnreadQuaternionBytes + 4 * sizeof(double),
                  "the quaternion is its two callback words, then its values");
    static_assert(offsetof(Object3D, quaternion_) == sizeof(EventDispatcher),
                  "the quaternion comes first, so its callback words lie before the block");
    static_assert(end - start <= 256, "the world update reads 256 bytes of a node at most");
    constexpr auto inBlock = [](size_t offset) { return offset >= start && offset < end; };
    static_assert(inBlock(offsetof(Object3D, matrix)) && inBlock(offsetof(Object3D, matrixWorld)) &&
                          inBlock(offsetof(Object3D, matrixAutoUpdate)) &&
                          inBlock(offsetof(Object3D, tags_)) &&
                          inBlock(offsetof(Object3D, parent_)) &&
                          inBlock(offsetof(Object3D, children_)) &&
                          inBlock(offsetof(Object3D, ownPosition_)) &&
                          !inBlock(offsetof(Object3D, record_)),
                  "what the world update reads lies in the block, the draw record after it");
#pragma GCC diagnostic pop
    const char* p = reinterpret_cast<const char*>(&node->quaternion_) + kUnreadQuaternionBytes;
    __builtin_prefetch(p);
    __builtin_prefetch(p + 64);
    __builtin_prefetch(p + 128);
    __builtin_prefetch(p + 192);
    __builtin_prefetch(p + 255);
}

void Object3D::updateMatrixWorld(bool force) {
    updateWorldTree(force);
}

void Object3D::updateWorldTree(bool force) {
    // Runs every frame over the whole scene: no reference counting and no virtual call per child,
    // except for kinds with their own update. The list is re-read each step, so an override that
    // changes it cannot make the walk read past its end.
    const size_t n = children_.size();
    for (size_t i = 0; i < n && i < 3; ++i) {
        prefetchNode(children_[i].get());
    }
    // The local compose and the product with the parent's world matrix run inline: out of line
    // they were half the walk's time.
    if (matrixAutoUpdate) {
        const Vector3& p = position();
        const Vector3& s = scale();
        const Quaternion& q = quaternion_;
        math::detail::composeElements(matrix.elements.data(), p.x, p.y, p.z, q.x(), q.y(), q.z(),
                                      q.w(), s.x, s.y, s.z);
        matrixWorldNeedsUpdate = true;
    }
    if (matrixWorldNeedsUpdate || force) {
        if (!parent_) {
            matrixWorld.copy(matrix);
        } else {
            math::detail::multiplyElements(matrixWorld.elements.data(),
                                           parent_->matrixWorld.elements.data(),
                                           matrix.elements.data());
        }
        matrixWorldNeedsUpdate = false;
        force = true;
    }
    for (size_t i = 0; i < n && i < children_.size(); ++i) {
        // A pipeline of requests ahead of the walk, each stage reading only what the stage before
        // brought in: the lines of the child three ahead and the child pointers of the next one.
        // Bounded by the current size too: a child's override may have shortened the list.
        const size_t m = std::min(n, children_.size());
        if (i + 3 < m) {
            prefetchNode(children_[i + 3].get());
        }
        if (i + 1 < m) {
            if (const Ptr* next = children_[i + 1]->children_.data()) {
                __builtin_prefetch(next);
            }
        }
        Object3D& child = *children_[i];
        if (child.tags_ & OwnWorldUpdateTag) {
            child.updateMatrixWorld(force);
        } else {
            child.updateWorldTree(force);
        }
    }
}

void Object3D::updateWorldMatrix(bool updateParents, bool updateChildren) {
    if (updateParents && parent_) {
        parent_->updateWorldMatrix(true, false);
    }
    if (matrixAutoUpdate) {
        updateMatrix();
    }
    if (!parent_) {
        matrixWorld.copy(matrix);
    } else {
        matrixWorld.multiplyMatrices(parent_->matrixWorld, matrix);
    }
    if (updateChildren) {
        const std::vector<Ptr>& children = this->children();
        for (size_t i = 0, n = children.size(); i < n && i < children.size(); ++i) {
            Ptr child = children[i];
            child->updateWorldMatrix(false, true);
        }
    }
}

void Object3D::lookAt(const Vector3& point) {
    Scratch& s = scratch();
    s.target.copy(point);
    updateWorldMatrix(true, false);
    s.position.setFromMatrixPosition(matrixWorld);
    s.m1.lookAt(s.position, s.target, std::as_const(*this).upDirection());
    quaternion_.setFromRotationMatrix(s.m1);
    if (parent_) {
        s.m1.extractRotation(parent_->matrixWorld);
        s.q1.setFromRotationMatrix(s.m1);
        quaternion_.premultiply(s.q1.conjugate());
    }
}

Object3D& Object3D::translateOnAxis(const Vector3& axis, double distance) {
    Scratch& s = scratch();
    s.v1.copy(axis).applyQuaternion(quaternion_);
    position().add(s.v1.multiplyScalar(distance));
    return *this;
}

Object3D& Object3D::translateX(double distance) {
    return translateOnAxis(scratch().xAxis, distance);
}

Object3D& Object3D::translateZ(double distance) {
    return translateOnAxis(scratch().zAxis, distance);
}

Object3D& Object3D::rotateOnAxis(const Vector3& axis, double angle) {
    Scratch& s = scratch();
    s.q1.setFromAxisAngle(axis, angle);
    quaternion_.multiply(s.q1);
    return *this;
}

Object3D& Object3D::rotateX(double angle) {
    return rotateOnAxis(scratch().xAxis, angle);
}

void Object3D::setRotationFromEuler(const Euler& euler) {
    quaternion_.setFromEuler(euler, true);
}

void Object3D::applyMatrix4(const Matrix4& m) {
    if (matrixAutoUpdate) {
        updateMatrix();
    }
    matrix.premultiply(m);
    matrix.decompose(position(), quaternion_, scale());
}

Object3D& Object3D::copy(const Object3D& source, bool recursive) {
    // The deep copy first: a value JSON cannot hold fails the copy before anything has changed.
    kit::Value data = kit::jsonDeepCopy(kit::Value(source.userData()));
    // The source's children as they are now (the source may be this node).
    std::vector<Ptr> sourceChildren;
    if (recursive) {
        sourceChildren = source.children();
    }

    name = source.name;
    if (fullRecord() || !isPlainUp(source.upDirection())) {
        upDirection().copy(source.upDirection());
    }
    position().copy(source.position());
    // A node without its rotation record has the default order.
    if (fullRecord() ||
        (source.fullRecord() && source.held().rotation.orderKind() != Euler::Order::XYZ)) {
        rotation().setOrder(source.rotation().order());
    }
    quaternion_.copy(source.quaternion_);
    scale().copy(source.scale());
    matrix.copy(source.matrix);
    matrixWorld.copy(source.matrixWorld);
    matrixAutoUpdate = source.matrixAutoUpdate;
    matrixWorldNeedsUpdate = source.matrixWorldNeedsUpdate;
    layers.mask = source.layers.mask;
    visible = source.visible;
    castShadow = source.castShadow;
    receiveShadow = source.receiveShadow;
    renderOrder = source.renderOrder;
    // A node that never had user data gets no record for an empty copy.
    if (occasional_ || !data.asMap().empty()) {
        userData() = std::move(data.asMap());
    }

    for (const Ptr& child : sourceChildren) {
        add(child->clone(true));
    }
    return *this;
}

Object3D::Ptr Object3D::clone(bool recursive) const {
    auto result = std::make_shared<Object3D>();
    result->copy(*this, recursive);
    return result;
}

kit::Value Object3D::getProperty(const std::string& name) {
    if (name == "id") {
        return id;
    }
    if (name == "name") {
        return this->name.str();
    }
    if (name == "scale") {
        return scalePtr();
    }
    if (name == "position") {
        return positionPtr();
    }
    if (name == "quaternion") {
        return quaternionPtr();
    }
    if (name == "material") {
        return material.value();
    }
    if (name == "opacity") {
        return {};
    }
    if (name == "morphTargetInfluences") {
        return morphTargetInfluences().shared();
    }
    if (name == "castShadow") {
        return castShadow;
    }
    if (name == "receiveShadow") {
        return receiveShadow;
    }
    if (name == "visible") {
        return visible;
    }
    throw kit::ArgumentError("Object3D.getProperty type: " + type + " propertyName: " + name +
                             " is not support ");
}

Object3D& Object3D::setProperty(const std::string& name, const kit::Value& value) {
    if (name == "id") {
        id = value.asInt();
    } else if (name == "castShadow") {
        castShadow = value.asBool();
    } else if (name == "receiveShadow") {
        receiveShadow = value.asBool();
    } else if (name == "visible") {
        visible = value.asBool();
    } else if (name == "name") {
        this->name = value.asString();
    } else if (name == "quaternion") {
        quaternion_.copy(*value.as<Quaternion>());
    } else {
        throw kit::ArgumentError("Object3D.setProperty type: " + type + " propertyName: " + name +
                                 " is not support ");
    }
    return *this;
}

std::shared_ptr<Matrix4> Object3D::getValue(const std::string& name) {
    if (name == "bindMatrix") {
        return nullptr;
    }
    throw kit::ArgumentError("Object3D.getValue type: " + type + " name: " + name +
                             " is not support .... ");
}

void Object3D::raycast(Raycaster&, std::vector<Intersection>&) {}

std::string Object3D::describe() const {
    return type + " {name: " + name + ", id: " + std::to_string(id) + ", uuid: " + uuid + "}";
}

} // namespace lib3d
