#pragma once
// BufferGeometry: the shape data of every renderable object: named vertex attributes, an optional
// index, morph-target attributes, draw groups and cached bounds. Held by shared_ptr; nodes share
// it, and its attributes may be shared with other geometries. The renderer frees its GL objects on
// "dispose".
//
// Index values, group ranges and draw ranges may come from files: every operation here that indexes
// memory with them checks them first, and a bad one is skipped with one console line.
#include "kit/Value.h"
#include "lib3d/core/BufferAttribute.h"
#include "lib3d/core/EventDispatcher.h"
#include "lib3d/core/IdText.h"
#include "lib3d/core/RendererSlots.h"
#include "lib3d/math/Box3.h"
#include "lib3d/math/MathFwd.h"
#include "lib3d/math/Sphere.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace lib3d {

// The range of vertices (or indices) that drawing and ray casting consider.
struct DrawSpan {
    int64_t start = 0;
    int64_t count = std::numeric_limits<int64_t>::max();
};

// `count` index entries (or vertices) from `start`, drawn with entry `materialIndex` of the
// material list.
struct GeometryGroup {
    int64_t start = 0;
    int64_t count = 0;
    int64_t materialIndex = 0;
    bool operator==(const GeometryGroup&) const = default;
};

// The part of [start, start + count) that lies within [0, available), or nothing when that is empty
// or the range is negative. Drawing and ray casting clip group and draw ranges with it before
// indexing memory.
std::optional<std::pair<int64_t, int64_t>> clipRange(int64_t start, int64_t count,
                                                     int64_t available);

class BufferGeometry;

// The named attributes of a geometry, read like a map. Its writes (set, erase, clear) are the
// geometry's setAttribute and deleteAttribute, so the geometry hears of every change; there is no
// writable reference into it.
class GeometryAttributes {
public:
    using Map = kit::OrderedMap<std::string, std::shared_ptr<BufferAttribute>>;
    using const_iterator = Map::const_iterator;

    GeometryAttributes(const GeometryAttributes&) = delete;
    GeometryAttributes& operator=(const GeometryAttributes&) = delete;

    size_t size() const { return map_.size(); }
    bool empty() const { return map_.empty(); }
    bool contains(std::string_view name) const { return map_.contains(name); }
    const_iterator begin() const { return map_.begin(); }
    const_iterator end() const { return map_.end(); }
    // Null when absent.
    const std::shared_ptr<BufferAttribute>* find(std::string_view name) const {
        return map_.find(name);
    }
    std::vector<std::string> keys() const { return map_.keys(); }
    operator const Map&() const { return map_; }

    // Sets or replaces the attribute of that name (in place, keeping the order).
    void set(const std::string& name, std::shared_ptr<BufferAttribute> attribute);
    // Takes the attribute of that name away; false when there was none.
    bool erase(const std::string& name);
    void clear();

private:
    friend class BufferGeometry;
    explicit GeometryAttributes(BufferGeometry& owner) : owner_(owner) {}
    BufferGeometry& owner_;
    Map map_;
};

// The index of a geometry: read as the attribute pointer it holds; an assignment is the
// geometry's setIndex.
class GeometryIndex {
public:
    GeometryIndex(const GeometryIndex&) = delete;
    // Another geometry's index: the same attribute, shared.
    GeometryIndex& operator=(const GeometryIndex& other) { return *this = other.attribute_; }
    GeometryIndex& operator=(std::shared_ptr<BufferAttribute> attribute);
    GeometryIndex& operator=(std::nullptr_t) { return *this = std::shared_ptr<BufferAttribute>(); }

    operator const std::shared_ptr<BufferAttribute>&() const { return attribute_; }
    const std::shared_ptr<BufferAttribute>& ptr() const { return attribute_; }
    BufferAttribute* get() const { return attribute_.get(); }
    BufferAttribute* operator->() const { return attribute_.get(); }
    BufferAttribute& operator*() const { return *attribute_; }
    explicit operator bool() const { return attribute_ != nullptr; }
    bool operator==(std::nullptr_t) const { return attribute_ == nullptr; }
    bool operator==(const std::shared_ptr<BufferAttribute>& other) const {
        return attribute_ == other;
    }

private:
    friend class BufferGeometry;
    explicit GeometryIndex(BufferGeometry& owner) : owner_(owner) {}
    BufferGeometry& owner_;
    std::shared_ptr<BufferAttribute> attribute_;
};

class BufferGeometry : public EventDispatcher {
public:
    using AttributePtr = std::shared_ptr<BufferAttribute>;

    BufferGeometry();
    ~BufferGeometry() override;

    // What a draw reads comes first, so it lies in few cache lines.
    int64_t id;

    // Moves on with every change that may change what a draw of the geometry uploads or binds:
    // an attribute set, replaced or deleted, the index set, and any write of the version of an
    // attribute it holds, of the index, or of the interleaved buffer behind one of them (and an
    // attribute copy, which may change the item count). Morph attributes and the draw span are
    // not followed. Never 0.
    uint64_t changeStamp() const { return changeStamp_; }

private:
    uint64_t changeStamp_ = 1;

public:
    // Per attribute name, one entry per morph target. An entry may be null (a target without
    // data): every reader lets it move nothing.
    kit::OrderedMap<std::string, std::vector<AttributePtr>> morphAttributes;
    DrawSpan drawSpan;
    // Where renderers keep their records of this geometry (registration, frame of the last
    // upload, vertex-array objects).
    mutable RendererSlots<4> rendererSlots;
    GeometryIndex index;
    GeometryAttributes attributes;
    std::vector<GeometryGroup> groups;
    std::optional<Sphere> boundingSphere;
    bool morphTargetsRelative = false;
    IdText uuid;
    std::string type = "BufferGeometry";
    std::optional<Box3> boundingBox;
    std::string name;
    // Shared by copies and clones (the map itself, not a copy of it).
    std::shared_ptr<kit::Map> userData = std::make_shared<kit::Map>();
    // Construction parameters of a built-in geometry; absent otherwise.
    std::optional<kit::Map> parameters;

    virtual AttributePtr getAttribute(const std::string& name) const;
    virtual BufferGeometry& setAttribute(const std::string& name, AttributePtr attribute);
    virtual AttributePtr getIndex() const { return index.ptr(); }
    // An attribute or null, stored as it is.
    virtual void setIndex(AttributePtr index);
    void setIndex(std::nullptr_t) { setIndex(AttributePtr()); }
    template <class A>
    requires std::is_base_of_v<BufferAttribute, A>
    void setIndex(std::shared_ptr<A> index) { setIndex(AttributePtr(std::move(index))); }
    // A list of numbers, each truncated to an integer: a largest value below 65536 (or an empty
    // list) gives a Uint16BufferAttribute, else a Uint32BufferAttribute, of item size 1; the array
    // keeps the low bits of each value. NaN or an infinity is an UnsupportedError.
    void setIndex(const std::vector<double>& index);
    // A list of numbers, an attribute or null (TypeError for anything else).
    void setIndex(const kit::Value& index);
    void addGroup(int64_t start, int64_t count, int64_t materialIndex = 0);

    void computeBoundingBox();
    void computeBoundingSphere();
    void computeVertexNormals();
    void normalizeNormals();

    virtual void applyMatrix4(const Matrix4& matrix);
    BufferGeometry& rotateX(double angle);
    BufferGeometry& scale(double x, double y, double z);
    // Vector2 points contribute z 0.
    BufferGeometry& setFromPoints(const std::vector<Vector3>& points);
    BufferGeometry& setFromPoints(const std::vector<Vector2>& points);

    // Takes over name, index, attributes, morph attributes, groups (appended), bounds, drawSpan and
    // the userData map itself; nothing is cleared first. Attributes are clones; interleaved views
    // of one buffer stay views of one (copied) buffer.
    virtual BufferGeometry& copy(const BufferGeometry& source);
    // A new plain geometry (type "BufferGeometry", no parameters) copied from this one.
    virtual std::shared_ptr<BufferGeometry> clone() const;
    // Prints " BufferGeometry dispose ........... " and fires "dispose".
    virtual void dispose();

    // The text that ends the NaN-radius line.
    std::string describe() const;

    // Test hook for the geometry counter (ids step by 2).
    static void resetIdCounter(int64_t value = 0);

private:
    friend class GeometryAttributes;
    // Takes the attribute of that name off the geometry; false when there was none.
    bool deleteAttribute(const std::string& name);
    // Starts or stops following the versions of an attribute and of its interleaved buffer.
    void watch(const AttributePtr& attribute);
    void unwatch(const AttributePtr& attribute);
};

} // namespace lib3d
