#pragma once
// Buffer attributes: one named stream of vertex data, a native typed array read as `count` items of
// `itemSize` components. The attribute holds its array by shared_ptr for its whole life (copy()
// copies contents into it, clone() makes a new one); geometries hold attributes by shared_ptr and
// may share them.
//
// The seven typed kinds only fix the array kind and the `type` text. The interleaved attribute
// (InterleavedBufferAttribute.h) overrides the virtual accessors to read through a shared
// InterleavedBuffer. Reads past the end give nothing (std::nullopt); writes past the end throw the
// native array's RangeError.
#include "gl/native_array/NativeArray.h"
#include "kit/Value.h"
#include "lib3d/core/ChangeCount.h"
#include "lib3d/core/RendererSlots.h"
#include "lib3d/math/MathFwd.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace lib3d {

class InterleavedBuffer;

// GL usage hint of static draw data, the only usage the system sets.
inline constexpr int64_t StaticDrawUsageHint = 35044;

// Where an attribute's items lie: component c of item i is element i * stride + offset + c of
// `array`, for `count` items. The bulk operations read the memory through it once per call.
struct ItemLayout {
    zgl::NativeArrayBase* array = nullptr;
    int64_t stride = 1;
    int64_t offset = 0;
    int64_t count = 0;
};

// The part of an array to upload next, in array elements; count -1 means the whole array. The
// renderer sets count back to -1 after a partial upload.
struct UpdateRange {
    int64_t offset = 0;
    int64_t count = -1;
};

class BufferAttribute : public kit::Object {
public:
    using Array = std::shared_ptr<zgl::NativeArrayBase>;

    // An item size below 1 is an ArgumentError.
    BufferAttribute(Array array, int64_t itemSize, bool normalized = false);
    ~BufferAttribute() override;
    BufferAttribute(const BufferAttribute&) = delete;
    BufferAttribute& operator=(const BufferAttribute&) = delete;

    // What a draw reads of every attribute comes first, in the object's first cache line.
    int64_t itemSize;
    // Moved on by needsUpdate; the geometries holding the attribute hear of every change.
    ChangeCount version;
    // Where renderers keep their records of this attribute (their buffers).
    mutable RendererSlots<2> rendererSlots;
    std::string type = "BufferAttribute";
    std::optional<std::string> name;
    bool normalized;
    int64_t usage = StaticDrawUsageHint;
    UpdateRange updateRange;
    std::function<void()> onUploadCallback;
    std::optional<int64_t> buffer;

    virtual Array array() const { return array_; }
    virtual int64_t count() const { return count_; }
    int64_t length() const { return count(); }
    // The interleaved buffer viewed; null on plain attributes.
    virtual std::shared_ptr<InterleavedBuffer> data() const { return nullptr; }
    // The same without copying the pointer, for the renderer's per-draw checks.
    virtual const std::shared_ptr<InterleavedBuffer>& dataRef() const {
        static const std::shared_ptr<InterleavedBuffer> none;
        return none;
    }
    bool isInterleaved() const { return data() != nullptr; }
    virtual ItemLayout itemLayout() const { return {array_.get(), itemSize, 0, count_}; }

    // The array element at flat index k; nothing when k is outside the array.
    std::optional<double> getAt(int64_t k) const;
    // Component 0..3 of item i (the component is not compared with itemSize).
    virtual std::optional<double> getX(int64_t i) const { return getAt(flatIndex(i, itemSize, 0)); }
    virtual std::optional<double> getY(int64_t i) const { return getAt(flatIndex(i, itemSize, 1)); }
    virtual std::optional<double> getZ(int64_t i) const { return getAt(flatIndex(i, itemSize, 2)); }
    virtual std::optional<double> getW(int64_t i) const { return getAt(flatIndex(i, itemSize, 3)); }
    // The element as the array holds it (an integer for integer arrays), absent past the end.
    virtual kit::Value getComponent(int64_t i, int c) const;

    // Stores by the array's write rule: a real into a float array, a whole number into an integer
    // array (TypeError for a fraction), RangeError past the end.
    BufferAttribute& setX(int64_t i, double v) { return setComponent(i, 0, v); }
    virtual BufferAttribute& setY(int64_t i, double v) { return setComponent(i, 1, v); }
    BufferAttribute& setZ(int64_t i, double v) { return setComponent(i, 2, v); }
    BufferAttribute& setW(int64_t i, double v) { return setComponent(i, 3, v); }
    virtual BufferAttribute& setXYZ(int64_t i, double x, double y, double z);
    virtual BufferAttribute& setXYZW(int64_t i, double x, double y, double z, double w);

    // Every item as a point through m (with the division by w).
    virtual BufferAttribute& applyMatrix4(const Matrix4& m);
    // Every item times m, normalised (a zero item becomes NaN).
    virtual BufferAttribute& applyNormalMatrix(const Matrix3& m);
    // Every item as a direction through the upper 3x3 of m, normalised.
    virtual BufferAttribute& transformDirection(const Matrix4& m);

    // The write-only trigger: any write raises `version` by one (of the buffer, for interleaved
    // views).
    virtual void needsUpdate(bool value = true);

    // Takes the other's name, itemSize, count, normalized, type and usage and copies its elements
    // into this array (as many as this array holds). `count` never exceeds what this array holds.
    BufferAttribute& copy(const BufferAttribute& other);
    // A new attribute of the same kind over a new array with the same contents, of the same
    // element type, whatever the kind; an interleaved view clones into a view like it over a copy
    // of its buffer.
    virtual std::shared_ptr<BufferAttribute> clone() const;

protected:
    // i * size + add, or -1 (no element's index) when that does not fit in 64 bits: a huge item
    // index reads nothing and fails to write instead of wrapping onto some other element.
    static int64_t flatIndex(int64_t i, int64_t size, int64_t add) {
        int64_t k = 0;
        if (__builtin_mul_overflow(i, size, &k) || __builtin_add_overflow(k, add, &k)) {
            return -1;
        }
        return k;
    }
    // Element index of component c of item i.
    virtual int64_t elementIndex(int64_t i, int c) const { return flatIndex(i, itemSize, c); }
    BufferAttribute& setComponent(int64_t i, int c, double v);
    // The array the accessors address (the buffer's, for interleaved views).
    virtual zgl::NativeArrayBase& arrayRef() const { return *array_; }

    Array array_;
    int64_t count_;
};

// The typed kinds: an attribute over an array of one kind, with `type` naming the kind.
template <class A>
class TypedBufferAttribute : public BufferAttribute {
public:
    TypedBufferAttribute(std::shared_ptr<A> array, int64_t itemSize, bool normalized,
                         const char* typeName)
        : BufferAttribute(std::move(array), itemSize, normalized) {
        type = typeName;
    }
    // The array as its own kind (the array is never replaced).
    A& typedArray() const { return static_cast<A&>(*array_); }
};

#define LIB3D_TYPED_ATTRIBUTE(Name, ArrayType)                                                     \
    class Name : public TypedBufferAttribute<zgl::ArrayType> {                                     \
    public:                                                                                        \
        Name(std::shared_ptr<zgl::ArrayType> array, int64_t itemSize, bool normalized = false)     \
            : TypedBufferAttribute(std::move(array), itemSize, normalized, #Name) {}               \
    };

LIB3D_TYPED_ATTRIBUTE(Float32BufferAttribute, Float32Array)
LIB3D_TYPED_ATTRIBUTE(Uint8BufferAttribute, Uint8Array)
LIB3D_TYPED_ATTRIBUTE(Uint16BufferAttribute, Uint16Array)
LIB3D_TYPED_ATTRIBUTE(Uint32BufferAttribute, Uint32Array)
LIB3D_TYPED_ATTRIBUTE(Int8BufferAttribute, Int8Array)
LIB3D_TYPED_ATTRIBUTE(Int16BufferAttribute, Int16Array)
LIB3D_TYPED_ATTRIBUTE(Int32BufferAttribute, Int32Array)

#undef LIB3D_TYPED_ATTRIBUTE

// Reads of attribute items into math values (each changes the value and returns it). A missing x, y
// (or z) is a RangeError naming the index.
Vector2& fromBufferAttribute(Vector2& v, const BufferAttribute& attribute, int64_t index);
Vector3& fromBufferAttribute(Vector3& v, const BufferAttribute& attribute, int64_t index);
// x, y, z as the array holds them; w = getW, or the integer 0 when the item has none.
Vector4& fromBufferAttribute(Vector4& v, const BufferAttribute& attribute, int64_t index);
// The bounds of items 0 .. count - 1; NaN components never replace a bound; no items gives the
// empty box.
Box3& setFromBufferAttribute(Box3& box, const BufferAttribute& attribute);

} // namespace lib3d
