/*
 * Builds, combines, inverts and takes apart 4x4 transforms. The identity, translation, scale and
 * X-rotation builders go through set, which turns row-order arguments into column storage, while
 * the projections write the elements directly. compose and decompose convert between a matrix and
 * a position, quaternion and scale; decompose uses determinant to detect a mirror and Quaternion
 * to read the rotation. lookAt replaces just the rotation part, so a translation already in the
 * matrix survives it.
 */
#include "lib3d/math/Matrix4.h"

#include "kit/Value.h"
#include "lib3d/math/Quaternion.h"
#include "lib3d/math/Vector3.h"
#include "lib3d/math/detail/Args.h"
#include "lib3d/math/detail/Matrix4Kernels.h"
#include "lib3d/math/detail/MinMax.h"

#include <cmath>

namespace lib3d::math {

namespace {
inline float f32(double v) {
    return static_cast<float>(v);
}
// first is the index of a column's top element (0, 4 or 8). The fourth entry is left out, so this
// is the scale along that axis.
inline double columnLength(const float* e, int first) {
    return Vector3(e[first], e[first + 1], e[first + 2]).length();
}
} // namespace

// Argument nRC lands in e[(C - 1) * 4 + (R - 1)]: n14, the x translation, goes to e[12], and n41
// to e[3].
Matrix4& Matrix4::set(double n11, double n12, double n13, double n14, double n21, double n22,
                      double n23, double n24, double n31, double n32, double n33, double n34,
                      double n41, double n42, double n43, double n44) {
    float* e = elements.data();
    e[0] = f32(n11);
    e[4] = f32(n12);
    e[8] = f32(n13);
    e[12] = f32(n14);
    e[1] = f32(n21);
    e[5] = f32(n22);
    e[9] = f32(n23);
    e[13] = f32(n24);
    e[2] = f32(n31);
    e[6] = f32(n32);
    e[10] = f32(n33);
    e[14] = f32(n34);
    e[3] = f32(n41);
    e[7] = f32(n42);
    e[11] = f32(n43);
    e[15] = f32(n44);
    return *this;
}

Matrix4& Matrix4::identity() {
    return set(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
}

Matrix4& Matrix4::fromArray(const kit::List& list, size_t offset) {
    detail::checkList(list, offset, 16);
    // Filled completely before elements is assigned, so a non-number halfway through the list
    // leaves the matrix as it was.
    std::array<float, 16> read;
    for (size_t i = 0; i < 16; ++i) {
        read[i] = f32(detail::listNumber(list, offset + i));
    }
    elements = read;
    return *this;
}

kit::List& Matrix4::toArray(kit::List& list, size_t offset) const {
    detail::checkList(list, offset, 16);
    for (size_t i = 0; i < 16; ++i) {
        list[offset + i] = static_cast<double>(elements[i]);
    }
    return list;
}

kit::List Matrix4::toJSON() const {
    kit::List list;
    list.reserve(16);
    for (float v : elements) {
        list.emplace_back(static_cast<double>(v));
    }
    return list;
}

Matrix4& Matrix4::multiplyMatrices(const Matrix4& a, const Matrix4& b) {
    detail::multiplyElements(elements.data(), a.elements.data(), b.elements.data());
    return *this;
}

// The bottom row is scaled too, so a point's w grows with its x, y and z and the position after
// dividing by w stays the same.
Matrix4& Matrix4::multiplyScalar(double s) {
    for (float& v : elements) {
        v = f32(v * s);
    }
    return *this;
}

// Equals multiplying on the right by a diagonal matrix, so the scale acts before the existing
// transform and the translation column is untouched.
Matrix4& Matrix4::scale(const Vector3& v) {
    float* e = elements.data();
    for (int i = 0; i < 4; ++i) {
        e[i] = f32(e[i] * v.x);
        e[4 + i] = f32(e[4 + i] * v.y);
        e[8 + i] = f32(e[8 + i] * v.z);
    }
    return *this;
}

// Expands along the bottom row. When that row is 0, 0, 0, 1, as in a plain affine transform, just
// the n44 group counts and the result is the determinant of the upper 3x3. A negative value means
// the transform mirrors.
double Matrix4::determinant() const {
    const float* e = elements.data();
    const double n11 = e[0], n12 = e[4], n13 = e[8], n14 = e[12];
    const double n21 = e[1], n22 = e[5], n23 = e[9], n24 = e[13];
    const double n31 = e[2], n32 = e[6], n33 = e[10], n34 = e[14];
    const double n41 = e[3], n42 = e[7], n43 = e[11], n44 = e[15];
    return n41 * (+n14 * n23 * n32 - n13 * n24 * n32 - n14 * n22 * n33 + n12 * n24 * n33 +
                  n13 * n22 * n34 - n12 * n23 * n34) +
           n42 * (+n11 * n23 * n34 - n11 * n24 * n33 + n14 * n21 * n33 - n13 * n21 * n34 +
                  n13 * n24 * n31 - n14 * n23 * n31) +
           n43 * (+n11 * n24 * n32 - n11 * n22 * n34 - n14 * n21 * n32 + n12 * n21 * n34 +
                  n14 * n22 * n31 - n12 * n24 * n31) +
           n44 * (-n13 * n22 * n31 - n11 * n23 * n32 + n11 * n22 * n33 + n13 * n21 * n32 -
                  n12 * n21 * n33 + n12 * n23 * n31);
}

Matrix4& Matrix4::invert() {
    float* e = elements.data();
    // All sixteen entries are copied out first, because the stores below overwrite the same array
    // while later cofactors still need the old values.
    const double n11 = e[0], n21 = e[1], n31 = e[2], n41 = e[3];
    const double n12 = e[4], n22 = e[5], n32 = e[6], n42 = e[7];
    const double n13 = e[8], n23 = e[9], n33 = e[10], n43 = e[11];
    const double n14 = e[12], n24 = e[13], n34 = e[14], n44 = e[15];

    const double t11 = n23 * n34 * n42 - n24 * n33 * n42 + n24 * n32 * n43 - n22 * n34 * n43 -
                       n23 * n32 * n44 + n22 * n33 * n44;
    const double t12 = n14 * n33 * n42 - n13 * n34 * n42 - n14 * n32 * n43 + n12 * n34 * n43 +
                       n13 * n32 * n44 - n12 * n33 * n44;
    const double t13 = n13 * n24 * n42 - n14 * n23 * n42 + n14 * n22 * n43 - n12 * n24 * n43 -
                       n13 * n22 * n44 + n12 * n23 * n44;
    const double t14 = n14 * n23 * n32 - n13 * n24 * n32 - n14 * n22 * n33 + n12 * n24 * n33 +
                       n13 * n22 * n34 - n12 * n23 * n34;

    // The four cofactors serve twice: here with the first column to form the determinant, and
    // below as the first row of the inverse. For a scale of (2, 4, 1), t11 is 4 and det is 8, so
    // e[0] becomes 4 / 8 = 0.5.
    const double det = n11 * t11 + n21 * t12 + n31 * t13 + n41 * t14;
    // An exact test, with no tolerance: a tiny non-zero determinant still goes through the
    // division, and so does NaN.
    if (det == 0) {
        elements.fill(0.0f);
        return *this;
    }
    const double d = 1 / det;

    e[0] = f32(t11 * d);
    e[1] = f32((n24 * n33 * n41 - n23 * n34 * n41 - n24 * n31 * n43 + n21 * n34 * n43 +
                n23 * n31 * n44 - n21 * n33 * n44) *
               d);
    e[2] = f32((n22 * n34 * n41 - n24 * n32 * n41 + n24 * n31 * n42 - n21 * n34 * n42 -
                n22 * n31 * n44 + n21 * n32 * n44) *
               d);
    e[3] = f32((n23 * n32 * n41 - n22 * n33 * n41 - n23 * n31 * n42 + n21 * n33 * n42 +
                n22 * n31 * n43 - n21 * n32 * n43) *
               d);

    e[4] = f32(t12 * d);
    e[5] = f32((n13 * n34 * n41 - n14 * n33 * n41 + n14 * n31 * n43 - n11 * n34 * n43 -
                n13 * n31 * n44 + n11 * n33 * n44) *
               d);
    e[6] = f32((n14 * n32 * n41 - n12 * n34 * n41 - n14 * n31 * n42 + n11 * n34 * n42 +
                n12 * n31 * n44 - n11 * n32 * n44) *
               d);
    e[7] = f32((n12 * n33 * n41 - n13 * n32 * n41 + n13 * n31 * n42 - n11 * n33 * n42 -
                n12 * n31 * n43 + n11 * n32 * n43) *
               d);

    e[8] = f32(t13 * d);
    e[9] = f32((n14 * n23 * n41 - n13 * n24 * n41 - n14 * n21 * n43 + n11 * n24 * n43 +
                n13 * n21 * n44 - n11 * n23 * n44) *
               d);
    e[10] = f32((n12 * n24 * n41 - n14 * n22 * n41 + n14 * n21 * n42 - n11 * n24 * n42 -
                 n12 * n21 * n44 + n11 * n22 * n44) *
                d);
    e[11] = f32((n13 * n22 * n41 - n12 * n23 * n41 - n13 * n21 * n42 + n11 * n23 * n42 +
                 n12 * n21 * n43 - n11 * n22 * n43) *
                d);

    e[12] = f32(t14 * d);
    e[13] = f32((n13 * n24 * n31 - n14 * n23 * n31 + n14 * n21 * n33 - n11 * n24 * n33 -
                 n13 * n21 * n34 + n11 * n23 * n34) *
                d);
    e[14] = f32((n14 * n22 * n31 - n12 * n24 * n31 - n14 * n21 * n32 + n11 * n24 * n32 +
                 n12 * n21 * n34 - n11 * n22 * n34) *
                d);
    e[15] = f32((n12 * n23 * n31 - n13 * n22 * n31 + n13 * n21 * n32 - n11 * n23 * n32 -
                 n12 * n21 * n33 + n11 * n22 * n33) *
                d);
    return *this;
}

Matrix4& Matrix4::extractRotation(const Matrix4& m) {
    const float* me = m.elements.data();
    // All three factors are taken before the loop, which may overwrite the columns they are
    // measured from. Each column needs a non-zero length, since 0 times 1 / 0 is NaN. A mirror is
    // kept: a column (-2, 0, 0) becomes (-1, 0, 0).
    const double kx = 1 / columnLength(me, 0);
    const double ky = 1 / columnLength(me, 4);
    const double kz = 1 / columnLength(me, 8);
    float* e = elements.data();
    // Element i is read before it is written, so m may be this matrix.
    for (int i = 0; i < 3; ++i) {
        e[i] = f32(me[i] * kx);
        e[4 + i] = f32(me[4 + i] * ky);
        e[8 + i] = f32(me[8 + i] * kz);
    }
    e[3] = e[7] = e[11] = 0;
    e[12] = e[13] = e[14] = 0;
    e[15] = 1;
    return *this;
}

Matrix4& Matrix4::lookAt(const Vector3& eye, const Vector3& target, const Vector3& up) {
    Vector3 z = Vector3().subVectors(eye, target);
    // With eye and target at the same point there is no direction, so the z axis (0, 0, 1) is
    // used.
    if (z.dot(z) == 0) {
        z.z = 1;
    }
    z.normalize();
    Vector3 x = Vector3().crossVectors(up, z);
    if (x.dot(x) == 0) {
        // up is parallel to z: nudge z off the axis.
        if (std::fabs(up.z) == 1) {
            z.x += 0.0001;
        } else {
            z.z += 0.0001;
        }
        z.normalize();
        x.crossVectors(up, z);
    }
    x.normalize();
    // Needs no normalising: z and x are perpendicular unit vectors.
    const Vector3 y = Vector3().crossVectors(z, x);
    float* e = elements.data();
    e[0] = f32(x.x);
    e[4] = f32(y.x);
    e[8] = f32(z.x);
    e[1] = f32(x.y);
    e[5] = f32(y.y);
    e[9] = f32(z.y);
    e[2] = f32(x.z);
    e[6] = f32(y.z);
    e[10] = f32(z.z);
    return *this;
}

Matrix4& Matrix4::makeTranslation(double x, double y, double z) {
    return set(1, 0, 0, x, 0, 1, 0, y, 0, 0, 1, z, 0, 0, 0, 1);
}

Matrix4& Matrix4::makeScale(double x, double y, double z) {
    return set(x, 0, 0, 0, 0, y, 0, 0, 0, 0, z, 0, 0, 0, 0, 1);
}

// theta is in radians. A quarter turn gives c near 0 and s = 1, which carries +y to +z.
Matrix4& Matrix4::makeRotationX(double theta) {
    const double c = std::cos(theta), s = std::sin(theta);
    return set(1, 0, 0, 0, 0, c, -s, 0, 0, s, c, 0, 0, 0, 0, 1);
}

// The -1 in e[11] makes clip w equal to -z, so the later division by w shrinks distant points.
// With near 1 and far 3, e[10] is -2 and e[14] is -3: z = -1 gives -1 / 1 = -1, and z = -3 gives 3
// / 3 = 1. Opposite bounds must differ, as their differences are divisors.
Matrix4& Matrix4::makePerspective(double left, double right, double top, double bottom, double near,
                                  double far) {
    float* e = elements.data();
    e[0] = f32(2 * near / (right - left));
    e[4] = 0;
    e[8] = f32((right + left) / (right - left));
    e[12] = 0;
    e[1] = 0;
    e[5] = f32(2 * near / (top - bottom));
    e[9] = f32((top + bottom) / (top - bottom));
    e[13] = 0;
    e[2] = 0;
    e[6] = 0;
    e[10] = f32(-(far + near) / (far - near));
    e[14] = f32(-2 * far * near / (far - near));
    e[3] = 0;
    e[7] = 0;
    e[11] = -1;
    e[15] = 0;
    return *this;
}

// Maps each range linearly to -1..1 and leaves w at 1, so size does not depend on depth. With left
// 0 and right 800, e[0] is 2 / 800 and e[12] is -1: x = 0 goes to -1 and x = 800 to 1.
Matrix4& Matrix4::makeOrthographic(double left, double right, double top, double bottom,
                                   double near, double far) {
    const double w = 1 / (right - left);
    const double h = 1 / (top - bottom);
    const double p = 1 / (far - near);
    float* e = elements.data();
    e[0] = f32(2 * w);
    e[4] = 0;
    e[8] = 0;
    e[12] = f32(-(right + left) * w);
    e[1] = 0;
    e[5] = f32(2 * h);
    e[9] = 0;
    e[13] = f32(-(top + bottom) * h);
    e[2] = 0;
    e[6] = 0;
    e[10] = f32(-2 * p);
    e[14] = f32(-(far + near) * p);
    e[3] = 0;
    e[7] = 0;
    e[11] = 0;
    e[15] = 1;
    return *this;
}

// Compares squared column lengths so that one square root is enough: lengths 1, 2 and 3 give 1, 4
// and 9, then 3. The casts keep the squares from being rounded to float.
double Matrix4::getMaxScaleOnAxis() const {
    const float* e = elements.data();
    const double x = double(e[0]) * e[0] + double(e[1]) * e[1] + double(e[2]) * e[2];
    const double y = double(e[4]) * e[4] + double(e[5]) * e[5] + double(e[6]) * e[6];
    const double z = double(e[8]) * e[8] + double(e[9]) * e[9] + double(e[10]) * e[10];
    return std::sqrt(detail::maxOf(detail::maxOf(x, y), z));
}

Matrix4& Matrix4::compose(const Vector3& position, const Quaternion& quaternion,
                          const Vector3& scale) {
    detail::composeElements(elements.data(), position.x, position.y, position.z, quaternion.x(),
                            quaternion.y(), quaternion.z(), quaternion.w(), scale.x, scale.y,
                            scale.z);
    return *this;
}

const Matrix4& Matrix4::decompose(Vector3& position, Quaternion& quaternion, Vector3& scale) const {
    const float* e = elements.data();
    double sx = columnLength(e, 0);
    const double sy = columnLength(e, 4);
    const double sz = columnLength(e, 8);
    // Lengths are never negative, so they lose a mirror, and a quaternion cannot hold one. Moving
    // the sign to x leaves a proper rotation: diagonal (2, -3, 4) gives scale (-2, 3, 4) and a
    // half turn about z.
    if (determinant() < 0) {
        sx = -sx;
    }
    position.set(e[12], e[13], e[14]);

    // Scale is divided out of a copy, because setFromRotationMatrix needs unit columns and this
    // matrix must not change.
    Matrix4 rotation = *this;
    float* r = rotation.elements.data();
    // As in extractRotation, a column of length zero yields NaN here.
    const double invX = 1 / sx, invY = 1 / sy, invZ = 1 / sz;
    for (int i = 0; i < 3; ++i) {
        r[i] = f32(r[i] * invX);
        r[4 + i] = f32(r[4 + i] * invY);
        r[8 + i] = f32(r[8 + i] * invZ);
    }
    quaternion.setFromRotationMatrix(rotation);
    scale.set(sx, sy, sz);
    return *this;
}

Matrix4& Matrix4::makeRotationFromQuaternion(const Quaternion& q) {
    return compose(Vector3(0, 0, 0), q, Vector3(1, 1, 1));
}
} // namespace lib3d::math
