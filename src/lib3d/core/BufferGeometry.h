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

class BufferGeometry : public EventDispatcher {
public:
    using AttributePtr = std::shared_ptr<BufferAttribute>;

    BufferGeometry();

    // What a draw reads comes first, so it lies in few cache lines.
    int64_t id;
    // Where renderers keep their records of this geometry (registration, frame of the last
    // upload, vertex-array objects).
    mutable RendererSlots<4> rendererSlots;
    kit::OrderedMap<std::string, AttributePtr> attributes;
    AttributePtr index;
    kit::OrderedMap<std::string, std::vector<AttributePtr>> morphAttributes;
    DrawSpan drawSpan;
    std::vector<GeometryGroup> groups;
    std::optional<Sphere> boundingSphere;
    bool morphTargetsRelative = false;
    std::string uuid;
    std::string type = "BufferGeometry";
    std::optional<Box3> boundingBox;
    std::string name;
    // Shared by copies and clones (the map itself, not a copy of it).
    std::shared_ptr<kit::Map> userData = std::make_shared<kit::Map>();
    // Construction parameters of a built-in geometry; absent otherwise.
    std::optional<kit::Map> parameters;

    virtual AttributePtr getAttribute(const std::string& name) const;
    virtual BufferGeometry& setAttribute(const std::string& name, AttributePtr attribute);
    virtual AttributePtr getIndex() const { return index; }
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
};

} // namespace lib3d
