/*
 * Implements the 3x3 matrix operations that work in doubles and round to float on storing. invert
 * and getNormalMatrix share inverse3, which works on a separate array of doubles, so a matrix can
 * be overwritten with its own inverse. The operations change the receiver and return it, except
 * toJSON, which builds a new list.
 */
#include "lib3d/math/Matrix3.h"

#include "kit/Value.h"
#include "lib3d/math/Matrix4.h"
#include "lib3d/math/detail/Args.h"

#include <cmath>
#include <utility>

namespace lib3d::math {

namespace {
inline float f32(double v) {
    return static_cast<float>(v);
}
} // namespace

Matrix3& Matrix3::copy(const Matrix4& m) {
    // Takes the values in storage order, so elements[3] receives m's fourth-row entry of column
    // one. setFromMatrix4 is the one that picks the upper-left block.
    for (size_t i = 0; i < 9; ++i) {
        elements[i] = m.elements[i];
    }
    return *this;
}

Matrix3& Matrix3::fromArray(const kit::List& list, size_t offset) {
    detail::checkList(list, offset, 9);
    // Filled completely before the assignment, so an element that is not a number throws without
    // leaving the matrix half written.
    std::array<float, 9> read;
    for (size_t i = 0; i < 9; ++i) {
        read[i] = f32(detail::listNumber(list, offset + i));
    }
    elements = read;
    return *this;
}

kit::List Matrix3::toJSON() const {
    kit::List list;
    list.reserve(9);
    for (float v : elements) {
        list.emplace_back(static_cast<double>(v));
    }
    return list;
}

Matrix3& Matrix3::multiplyScalar(double s) {
    for (float& v : elements) {
        v = f32(v * s);
    }
    return *this;
}

Matrix3& Matrix3::scale(double sx, double sy) {
    float* e = elements.data();
    // Equals multiplying from the left by diag(sx, sy, 1); the third row is untouched.
    e[0] = f32(e[0] * sx);
    e[3] = f32(e[3] * sx);
    e[6] = f32(e[6] * sx);
    e[1] = f32(e[1] * sy);
    e[4] = f32(e[4] * sy);
    e[7] = f32(e[7] * sy);
    return *this;
}

Matrix3& Matrix3::setFromMatrix4(const Matrix4& m) {
    const float* me = m.elements.data();
    // set takes its arguments row by row, so each row is gathered with a stride of 4 from the
    // column-major source.
    return set(me[0], me[4], me[8], me[1], me[5], me[9], me[2], me[6], me[10]);
}

namespace {

// The inverse of the 3x3 matrix whose elements n (column by column) hold, column by column;
// false when the matrix is singular.
bool inverse3(const double (&n)[9], double (&out)[9]) {
    const double n11 = n[0], n21 = n[1], n31 = n[2];
    const double n12 = n[3], n22 = n[4], n32 = n[5];
    const double n13 = n[6], n23 = n[7], n33 = n[8];
    // These three cofactors serve twice: in the determinant, expanded along the first column, and
    // as the first row of the inverse. For diag(2, 4, 5), t11 is 20, det is 40 and out[0] is 0.5.
    const double t11 = n33 * n22 - n32 * n23;
    const double t12 = n32 * n13 - n33 * n12;
    const double t13 = n23 * n12 - n22 * n13;
    const double det = n11 * t11 + n21 * t12 + n31 * t13;
    // Only an exact zero counts as singular; a tiny determinant still yields a very large inverse,
    // and a NaN one passes through as NaN.
    if (det == 0) {
        return false;
    }
    const double d = 1 / det;
    out[0] = t11 * d;
    out[1] = (n31 * n23 - n33 * n21) * d;
    out[2] = (n32 * n21 - n31 * n22) * d;
    out[3] = t12 * d;
    out[4] = (n33 * n11 - n31 * n13) * d;
    out[5] = (n31 * n12 - n32 * n11) * d;
    out[6] = t13 * d;
    out[7] = (n21 * n13 - n23 * n11) * d;
    out[8] = (n22 * n11 - n21 * n12) * d;
    return true;
}

} // namespace

Matrix3& Matrix3::invert() {
    float* e = elements.data();
    const double n[9] = {e[0], e[1], e[2], e[3], e[4], e[5], e[6], e[7], e[8]};
    double inverse[9];
    if (!inverse3(n, inverse)) {
        return set(0, 0, 0, 0, 0, 0, 0, 0, 0);
    }
    for (int i = 0; i < 9; ++i) {
        e[i] = f32(inverse[i]);
    }
    return *this;
}

Matrix3& Matrix3::transpose() {
    float* e = elements.data();
    std::swap(e[1], e[3]);
    std::swap(e[2], e[6]);
    std::swap(e[5], e[7]);
    return *this;
}

Matrix3& Matrix3::getNormalMatrix(const Matrix4& m) {
    // The transposed inverse of m's upper 3x3 in one pass, stored transposed (renderers call this
    // every draw); the same values as setFromMatrix4, invert and transpose.
    const float* me = m.elements.data();
    // Skips me[3] and me[7], the fourth-row entries of the 4x4 matrix.
    const double n[9] = {me[0], me[1], me[2], me[4], me[5], me[6], me[8], me[9], me[10]};
    double inverse[9];
    if (!inverse3(n, inverse)) {
        return set(0, 0, 0, 0, 0, 0, 0, 0, 0);
    }
    float* e = elements.data();
    for (int column = 0; column < 3; ++column) {
        for (int row = 0; row < 3; ++row) {
            // The swapped indices do the transposing. A scale of 2 along x ends up as 0.5 in e[0],
            // which keeps normals perpendicular to the stretched surface.
            e[column * 3 + row] = f32(inverse[row * 3 + column]);
        }
    }
    return *this;
}

Matrix3& Matrix3::setUvTransform(double tx, double ty, double sx, double sy, double rotation,
                                 double cx, double cy) {
    const double c = std::cos(rotation), s = std::sin(rotation);
    // Rotation comes first, then scale. The third column moves the centre back, so (cx, cy) lands
    // on (cx + tx, cy + ty). With no rotation or translation, sx = 2 and cx = 0.5, u becomes 2u -
    // 0.5 and 0.5 stays put.
    return set(sx * c, sx * s, -sx * (c * cx + s * cy) + cx + tx, -sy * s, sy * c,
               -sy * (-s * cx + c * cy) + cy + ty, 0, 0, 1);
}
} // namespace lib3d::math
