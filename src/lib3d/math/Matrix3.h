#pragma once
// A 3x3 matrix: normal matrices and texture UV transforms. The nine entries are single-precision
// floats kept inline in column-major order (row r, column c at elements[c * 3 + r]), the memory GL
// reads in place; arithmetic is done in doubles and each store rounds to the nearest float. A new
// matrix is the identity.
#include "kit/ValueFwd.h"
#include "lib3d/math/detail/Lists.h"

#include <array>
#include <cstddef>
#include <string_view>

namespace lib3d::math {

class Matrix4;

class Matrix3 {
public:
    static constexpr std::string_view type = "Matrix3";

    std::array<float, 9> elements = {1, 0, 0, 0, 1, 0, 0, 0, 1};

    Matrix3() = default;

    // Row-major arguments, stored column-major.
    Matrix3& set(double n11, double n12, double n13, double n21, double n22, double n23, double n31,
                 double n32, double n33) {
        float* e = elements.data();
        e[0] = static_cast<float>(n11);
        e[3] = static_cast<float>(n12);
        e[6] = static_cast<float>(n13);
        e[1] = static_cast<float>(n21);
        e[4] = static_cast<float>(n22);
        e[7] = static_cast<float>(n23);
        e[2] = static_cast<float>(n31);
        e[5] = static_cast<float>(n32);
        e[8] = static_cast<float>(n33);
        return *this;
    }
    Matrix3& copy(const Matrix3& m) {
        elements = m.elements;
        return *this;
    }
    // The first nine values of m's elements (not its upper-left 3x3).
    Matrix3& copy(const Matrix4& m);
    Matrix3 clone() const { return *this; }

    // e[i] = list[offset + i], i = 0..8; RangeError when the list is too short.
    template <class List>
    Matrix3& fromArray(const List& list, size_t offset = 0) {
        detail::checkList(list, offset, 9);
        for (size_t i = 0; i < 9; ++i) {
            elements[i] = static_cast<float>(static_cast<double>(list[offset + i]));
        }
        return *this;
    }
    // Elements must be numbers (TypeError otherwise).
    Matrix3& fromArray(const kit::List& list, size_t offset = 0);

    kit::List toJSON() const;

    Matrix3& multiplyScalar(double s);
    // Scales the first two rows: e[0], e[3], e[6] by sx and e[1], e[4], e[7] by sy.
    Matrix3& scale(double sx, double sy);
    // The upper-left 3x3 of m.
    Matrix3& setFromMatrix4(const Matrix4& m);
    // Inverse in place; nine zeros when the determinant is exactly 0.
    Matrix3& invert();
    Matrix3& transpose();
    // The inverse transpose of the upper-left 3x3 of m.
    Matrix3& getNormalMatrix(const Matrix4& m);
    // Scale and rotate about the centre (cx, cy), then translate by (tx, ty).
    Matrix3& setUvTransform(double tx, double ty, double sx, double sy, double rotation, double cx,
                            double cy);

    bool operator==(const Matrix3& m) const { return elements == m.elements; }
};

} // namespace lib3d::math
