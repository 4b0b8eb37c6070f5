#include "lib3d/core/BufferAttribute.h"

#include "kit/Errors.h"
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

BufferAttribute& BufferAttribute::applyMatrix4(const Matrix4& m) {
    Vector3 v;
    for (int64_t i = 0, n = count(); i < n; ++i) {
        fromBufferAttribute(v, *this, i);
        v.applyMatrix4(m);
        setXYZ(i, v.x, v.y, v.z);
    }
    return *this;
}

BufferAttribute& BufferAttribute::applyNormalMatrix(const Matrix3& m) {
    Vector3 v;
    for (int64_t i = 0, n = count(); i < n; ++i) {
        fromBufferAttribute(v, *this, i);
        v.applyMatrix3(m).normalize();
        setXYZ(i, v.x, v.y, v.z);
    }
    return *this;
}

BufferAttribute& BufferAttribute::transformDirection(const Matrix4& m) {
    Vector3 v;
    for (int64_t i = 0, n = count(); i < n; ++i) {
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
    return *this;
}

std::shared_ptr<BufferAttribute> BufferAttribute::clone() const {
    const int64_t length = arrayRef().length();
    std::shared_ptr<BufferAttribute> result;
    if (type == "Float32BufferAttribute") {
        result = std::make_shared<Float32BufferAttribute>(
                std::make_shared<zgl::Float32Array>(length), itemSize);
    } else if (type == "Uint8BufferAttribute") {
        result = std::make_shared<Uint8BufferAttribute>(std::make_shared<zgl::Uint8Array>(length),
                                                        itemSize);
    } else if (type == "Uint16BufferAttribute") {
        result = std::make_shared<Uint16BufferAttribute>(std::make_shared<zgl::Uint16Array>(length),
                                                         itemSize);
    } else {
        throw kit::UnsupportedError("BufferAttribute type: " + type + " clone need support ....  ");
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
    double minX = Math::Infinity, minY = Math::Infinity, minZ = Math::Infinity;
    double maxX = -Math::Infinity, maxY = -Math::Infinity, maxZ = -Math::Infinity;
    for (int64_t i = 0, n = attribute.count(); i < n; ++i) {
        const double x = required(attribute.getX(i), "x", i);
        const double y = required(attribute.getY(i), "y", i);
        const double z = required(attribute.getZ(i), "z", i);
        // Strict comparisons: a NaN never replaces a bound.
        if (x < minX) {
            minX = x;
        }
        if (y < minY) {
            minY = y;
        }
        if (z < minZ) {
            minZ = z;
        }
        if (x > maxX) {
            maxX = x;
        }
        if (y > maxY) {
            maxY = y;
        }
        if (z > maxZ) {
            maxZ = z;
        }
    }
    box.min.set(minX, minY, minZ);
    box.max.set(maxX, maxY, maxZ);
    return box;
}

} // namespace lib3d
