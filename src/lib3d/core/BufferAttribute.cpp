#include "lib3d/core/BufferAttribute.h"

#include "kit/Errors.h"
#include "lib3d/core/detail/TypedItems.h"
#include "lib3d/core/detail/ViewCopy.h"
#include "lib3d/math/Box3.h"
#include "lib3d/math/Matrix3.h"
#include "lib3d/math/Vector4.h"

#include <algorithm>
#include <string>

namespace lib3d {

namespace {
// Several components are written together: all of them must fit, so that a failing write changes
// nothing.
void checkWritable(const zgl::NativeArrayBase& a, int64_t first, int64_t last) {
    if (first < 0 || last < first || last >= a.length()) {
        throw kit::RangeError("BufferAttribute: elements " + std::to_string(first) + ".." +
                              std::to_string(last) + " outside an array of length " +
                              std::to_string(a.length()));
    }
}
} // namespace

BufferAttribute::BufferAttribute(Array array, int64_t itemSize, bool normalized)
    : itemSize(itemSize), normalized(normalized), array_(std::move(array)) {
    if (!array_) {
        throw kit::ArgumentError("BufferAttribute: array is null");
    }
    if (itemSize < 1) {
        throw kit::ArgumentError("BufferAttribute itemSize: " + std::to_string(itemSize) +
                                 " is not positive");
    }
    count_ = array_->length() / itemSize;
}

BufferAttribute::~BufferAttribute() = default;

std::optional<double> BufferAttribute::getAt(int64_t k) const {
    const zgl::NativeArrayBase& a = arrayRef();
    if (k < 0 || k >= a.length()) {
        return std::nullopt;
    }
    return a.getNumber(k);
}

kit::Value BufferAttribute::getComponent(int64_t i, int c) const {
    const zgl::NativeArrayBase& a = arrayRef();
    const int64_t k = elementIndex(i, c);
    if (k < 0 || k >= a.length()) {
        return {};
    }
    return a.getValue(k);
}

BufferAttribute& BufferAttribute::setComponent(int64_t i, int c, double v) {
    arrayRef().setNumber(elementIndex(i, c), v);
    return *this;
}

BufferAttribute& BufferAttribute::setXYZ(int64_t i, double x, double y, double z) {
    zgl::NativeArrayBase& a = arrayRef();
    // Checked up front so that a write past the end changes nothing.
    const int64_t k = elementIndex(i, 0);
    checkWritable(a, k, elementIndex(i, 2));
    a.setNumber(k, x);
    a.setNumber(elementIndex(i, 1), y);
    a.setNumber(elementIndex(i, 2), z);
    return *this;
}

BufferAttribute& BufferAttribute::setXYZW(int64_t i, double x, double y, double z, double w) {
    zgl::NativeArrayBase& a = arrayRef();
    const int64_t k = elementIndex(i, 0);
    checkWritable(a, k, elementIndex(i, 3));
    a.setNumber(k, x);
    a.setNumber(elementIndex(i, 1), y);
    a.setNumber(elementIndex(i, 2), z);
    a.setNumber(elementIndex(i, 3), w);
    return *this;
}

namespace {
// Rewrites the whole float items of an attribute in place through op(Vector3&), with the same
// arithmetic and float stores as the checked path; returns how many items it rewrote (0 when the
// attribute is not float memory of separate items). Integer kinds keep the checked path: their
// stores reject fractions item by item.
template <class Op>
int64_t transformFloatItems(const BufferAttribute& a, Op op) {
    const typed::TypedItems<float> items = typed::writableFloatXYZ(a);
    const auto run = [&op](float* e, int64_t stride, int64_t n) {
        Vector3 v;
        for (int64_t i = 0; i < n; ++i, e += stride) {
            v.set(e[0], e[1], e[2]);
            op(v);
            e[0] = zgl::detail::toFloat32(v.x);
            e[1] = zgl::detail::toFloat32(v.y);
            e[2] = zgl::detail::toFloat32(v.z);
        }
    };
    // Tightly packed points, the common case, with the stride known to the compiler.
    if (items.stride == 3) {
        run(items.first, 3, items.count);
    } else {
        run(items.first, items.stride, items.count);
    }
    return items.count;
}
} // namespace

BufferAttribute& BufferAttribute::applyMatrix4(const Matrix4& m) {
    // A local copy: stores into float memory cannot alias it, so its entries stay in registers.
    const Matrix4 local = m;
    Vector3 v;
    for (int64_t i = transformFloatItems(*this, [&local](Vector3&p) { p.applyMatrix4(local); }),
                 n = count();
         i < n; ++i) {
        fromBufferAttribute(v, *this, i);
        v.applyMatrix4(m);
        setXYZ(i, v.x, v.y, v.z);
    }
    return *this;
}

BufferAttribute& BufferAttribute::applyNormalMatrix(const Matrix3& m) {
    const Matrix3 local = m;
    Vector3 v;
    for (int64_t i = transformFloatItems(
                         *this, [&local](Vector3&p) { p.applyMatrix3(local).normalize(); }),
                 n = count();
         i < n; ++i) {
        fromBufferAttribute(v, *this, i);
        v.applyMatrix3(m).normalize();
        setXYZ(i, v.x, v.y, v.z);
    }
    return *this;
}

BufferAttribute& BufferAttribute::transformDirection(const Matrix4& m) {
    const Matrix4 local = m;
    Vector3 v;
    for (int64_t i = transformFloatItems(*this,
                                         [&local](Vector3&p) { p.transformDirection(local); }),
                 n = count();
         i < n; ++i) {
        fromBufferAttribute(v, *this, i);
        v.transformDirection(m);
        setXYZ(i, v.x, v.y, v.z);
    }
    return *this;
}

void BufferAttribute::needsUpdate(bool) {
    ++version;
}

BufferAttribute& BufferAttribute::copy(const BufferAttribute& other) {
    // The elements first: a kind mismatch (float into integer) fails before anything changed.
    array_->copy(other.arrayRef());
    name = other.name;
    itemSize = other.itemSize;
    normalized = other.normalized;
    type = other.type;
    usage = other.usage;
    // Never more items than this array holds.
    count_ = std::min(other.count(), array_->length() / itemSize);
    // Not a new version (the contents wait for needsUpdate), but a draw's item count may differ.
    version.touch();
    return *this;
}

namespace {
// A zero-filled attribute of kind Kind over a new array of its element type.
template <class Kind, class Elements>
std::shared_ptr<BufferAttribute> blankOf(int64_t length, int64_t itemSize) {
    return std::make_shared<Kind>(std::make_shared<Elements>(length), itemSize);
}
} // namespace

std::shared_ptr<BufferAttribute> BufferAttribute::clone() const {
    if (const auto& buffer = dataRef()) {
        return lib3d::detail::viewLike(static_cast<const InterleavedBufferAttribute&>(*this),
                                       buffer->clone());
    }
    using Maker = std::shared_ptr<BufferAttribute> (*)(int64_t, int64_t);
    static const std::pair<std::string_view, Maker> kinds[] = {
            {"Float32BufferAttribute", blankOf<Float32BufferAttribute, zgl::Float32Array>},
            {"Uint8BufferAttribute", blankOf<Uint8BufferAttribute, zgl::Uint8Array>},
            {"Uint16BufferAttribute", blankOf<Uint16BufferAttribute, zgl::Uint16Array>},
            {"Uint32BufferAttribute", blankOf<Uint32BufferAttribute, zgl::Uint32Array>},
            {"Int8BufferAttribute", blankOf<Int8BufferAttribute, zgl::Int8Array>},
            {"Int16BufferAttribute", blankOf<Int16BufferAttribute, zgl::Int16Array>},
            {"Int32BufferAttribute", blankOf<Int32BufferAttribute, zgl::Int32Array>},
    };
    const int64_t length = arrayRef().length();
    std::shared_ptr<BufferAttribute> result;
    for (const auto& [kind, make] : kinds) {
        if (type == kind) {
            result = make(length, itemSize);
            break;
        }
    }
    if (!result) {
        // A plain attribute (or one of a kind named otherwise) over an array of the same elements.
        result = std::make_shared<BufferAttribute>(arrayRef().cloneArray(), itemSize);
    }
    result->copy(*this);
    return result;
}

namespace {
double required(std::optional<double> v, const char* what, int64_t index) {
    if (!v) {
        throw kit::RangeError(std::string("fromBufferAttribute: no ") + what + " at index " +
                              std::to_string(index));
    }
    return *v;
}

Scalar requiredScalar(const kit::Value& v, const char* what, int64_t index) {
    if (v.isAbsent()) {
        throw kit::RangeError(std::string("fromBufferAttribute: no ") + what + " at index " +
                              std::to_string(index));
    }
    return Scalar::fromValue(v);
}
} // namespace

Vector2& fromBufferAttribute(Vector2& v, const BufferAttribute& attribute, int64_t index) {
    if (!attribute.isInterleaved() && !attribute.array()->isFloat()) {
        throw kit::TypeError("Vector2.fromBufferAttribute: " + attribute.type +
                             " does not hold reals");
    }
    v.x = required(attribute.getX(index), "x", index);
    v.y = required(attribute.getY(index), "y", index);
    return v;
}

Vector3& fromBufferAttribute(Vector3& v, const BufferAttribute& attribute, int64_t index) {
    v.x = required(attribute.getX(index), "x", index);
    v.y = required(attribute.getY(index), "y", index);
    v.z = required(attribute.getZ(index), "z", index);
    return v;
}

Vector4& fromBufferAttribute(Vector4& v, const BufferAttribute& attribute, int64_t index) {
    const Scalar x = requiredScalar(attribute.getComponent(index, 0), "x", index);
    const Scalar y = requiredScalar(attribute.getComponent(index, 1), "y", index);
    const Scalar z = requiredScalar(attribute.getComponent(index, 2), "z", index);
    const kit::Value w = attribute.getComponent(index, 3);
    v.x = x;
    v.y = y;
    v.z = z;
    v.w = w.isAbsent() ? Scalar(0) : Scalar::fromValue(w);
    return v;
}

Box3& setFromBufferAttribute(Box3& box, const BufferAttribute& attribute) {
    double lo[3] = {Math::Infinity, Math::Infinity, Math::Infinity};
    double hi[3] = {-Math::Infinity, -Math::Infinity, -Math::Infinity};
    // Strict comparisons: a NaN never replaces a bound.
    const auto expand = [&lo, &hi](double x, double y, double z) {
        lo[0] = x < lo[0] ? x : lo[0];
        lo[1] = y < lo[1] ? y : lo[1];
        lo[2] = z < lo[2] ? z : lo[2];
        hi[0] = x > hi[0] ? x : hi[0];
        hi[1] = y > hi[1] ? y : hi[1];
        hi[2] = z > hi[2] ? z : hi[2];
    };
    const int64_t whole = typed::visitItems(attribute, 3, [&expand](auto items) {
        for (int64_t i = 0; i < items.count; ++i) {
            const auto* e = items.item(i);
            expand(static_cast<double>(e[0]), static_cast<double>(e[1]), static_cast<double>(e[2]));
        }
    });
    // Items that reach past the array: the checked reads, which fail as they always did.
    for (int64_t i = whole, n = attribute.count(); i < n; ++i) {
        expand(required(attribute.getX(i), "x", i), required(attribute.getY(i), "y", i),
               required(attribute.getZ(i), "z", i));
    }
    box.min.set(lo[0], lo[1], lo[2]);
    box.max.set(hi[0], hi[1], hi[2]);
    return box;
}

} // namespace lib3d
