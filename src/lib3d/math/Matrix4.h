#pragma once
// A 4x4 matrix: node local, world and model-view matrices, projections and their inverses, shadow
// and bind matrices. The sixteen entries are single-precision floats kept inline in column-major
// order (row r, column c at elements[c * 4 + r]; the translation in 12, 13, 14), the memory the
// uniform upload hands to GL in place. Arithmetic is done in doubles and each store rounds to the
// nearest float, so 0.1 set into a matrix reads back as 0.10000000149011612. A new matrix is the
// identity. Operations change the receiver and return it.
#include "kit/ValueFwd.h"
#include "lib3d/math/detail/Lists.h"

#include <array>
#include <cstddef>
#include <string_view>

namespace lib3d::math {

class Quaternion;
struct Vector3;

class Matrix4 {
public:
    static constexpr std::string_view type = "Matrix4";

    std::array<float, 16> elements = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    Matrix4() = default;

    // Row-major arguments, stored column-major.
    Matrix4& set(double n11, double n12, double n13, double n14, double n21, double n22, double n23,
                 double n24, double n31, double n32, double n33, double n34, double n41, double n42,
                 double n43, double n44);
    Matrix4& identity();
    Matrix4& copy(const Matrix4& m) {
        elements = m.elements;
        return *this;
    }
    Matrix4 clone() const { return *this; }

    // e[i] = list[offset + i] (column-major), i = 0..15; RangeError when the list is too short.
    template <class List>
    Matrix4& fromArray(const List& list, size_t offset = 0) {
        detail::checkList(list, offset, 16);
        for (size_t i = 0; i < 16; ++i) {
            elements[i] = static_cast<float>(static_cast<double>(list[offset + i]));
        }
        return *this;
    }
    // Elements must be numbers (TypeError otherwise).
    Matrix4& fromArray(const kit::List& list, size_t offset = 0);
    // list[offset + i] = e[i]; RangeError (nothing written) when the list is too short.
    template <class List>
    List& toArray(List& list, size_t offset = 0) const {
        detail::checkList(list, offset, 16);
        for (size_t i = 0; i < 16; ++i) {
            list[offset + i] = static_cast<double>(elements[i]);
        }
        return list;
    }
    kit::List& toArray(kit::List& list, size_t offset = 0) const;
    kit::List toJSON() const;

    Matrix4& multiply(const Matrix4& m) { return multiplyMatrices(*this, m); }
    Matrix4& premultiply(const Matrix4& m) { return multiplyMatrices(m, *this); }
    // All 32 inputs are read before the first write, so a or b may be this matrix.
    Matrix4& multiplyMatrices(const Matrix4& a, const Matrix4& b);
    Matrix4& multiplyScalar(double s);
    // Scales the first three columns by v.x, v.y, v.z.
    Matrix4& scale(const Vector3& v);
    double determinant() const;
    // Inverse in place; sixteen zeros when the determinant is exactly 0.
    Matrix4& invert();
    // The rotation of m with its column scales divided out; m may be this matrix.
    Matrix4& extractRotation(const Matrix4& m);
    // Sets only the rotation part (elements 0-2, 4-6, 8-10) to an orientation whose -z axis points
    // from eye to target.
    Matrix4& lookAt(const Vector3& eye, const Vector3& target, const Vector3& up);
    Matrix4& makeTranslation(double x, double y, double z);
    Matrix4& makeScale(double x, double y, double z);
    Matrix4& makeRotationX(double theta);
    // GL clip space, depth -1 at near to +1 at far.
    Matrix4& makePerspective(double left, double right, double top, double bottom, double near,
                             double far);
    Matrix4& makeOrthographic(double left, double right, double top, double bottom, double near,
                              double far);
    double getMaxScaleOnAxis() const;

    // Translation, rotation (q used as it is, not normalised) and scale. Reading q runs no
    // callback.
    Matrix4& compose(const Vector3& position, const Quaternion& quaternion, const Vector3& scale);
    // Fills the three arguments; a mirroring matrix reports the mirror on x. The quaternion's
    // change callback runs once, after the position is written and before the scale is. The matrix
    // is unchanged.
    const Matrix4& decompose(Vector3& position, Quaternion& quaternion, Vector3& scale) const;
    Matrix4& makeRotationFromQuaternion(const Quaternion& q);

    bool operator==(const Matrix4& m) const { return elements == m.elements; }
};

} // namespace lib3d::math
