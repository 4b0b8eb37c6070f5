#pragma once
// The matrix product and the compose of a transform as inline kernels over raw element arrays, so
// the per-frame world update runs them in place instead of calling out of line once per node.
// Matrix4's own operations use the same code, so results agree bit for bit.
#include <cstddef>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lib3d::math::detail {

// out = a * b, column-major; every input is read before the first write, so out may alias a or b.
// Each product of two floats is exact in a double; the four terms are summed left to right, so
// the two-lane form below gives the scalar form's results bit for bit.
inline void multiplyElements(float* out, const float* a, const float* b) {
#if defined(__SSE2__)
    // a's columns as doubles, two rows per register.
    __m128d A[8];
    for (int k = 0; k < 4; ++k) {
        const __m128 column = _mm_loadu_ps(a + k * 4);
        A[k * 2] = _mm_cvtps_pd(column);
        A[k * 2 + 1] = _mm_cvtps_pd(_mm_movehl_ps(column, column));
    }
    __m128 result[4];
    for (int c = 0; c < 4; ++c) {
        __m128d lo = _mm_setzero_pd(), hi = _mm_setzero_pd();
        for (int k = 0; k < 4; ++k) {
            const __m128d bk = _mm_set1_pd(static_cast<double>(b[c * 4 + k]));
            const __m128d l = _mm_mul_pd(A[k * 2], bk), h = _mm_mul_pd(A[k * 2 + 1], bk);
            // The first term is taken as it is: 0 + x would turn a -0 into +0.
            lo = k == 0 ? l : _mm_add_pd(lo, l);
            hi = k == 0 ? h : _mm_add_pd(hi, h);
        }
        result[c] = _mm_movelh_ps(_mm_cvtpd_ps(lo), _mm_cvtpd_ps(hi));
    }
    for (int c = 0; c < 4; ++c) {
        _mm_storeu_ps(out + c * 4, result[c]);
    }
#else
    double A[16], B[16];
    for (int i = 0; i < 16; ++i) {
        A[i] = a[i];
        B[i] = b[i];
    }
    for (int c = 0; c < 4; ++c) {
        const double b1 = B[c * 4], b2 = B[c * 4 + 1], b3 = B[c * 4 + 2], b4 = B[c * 4 + 3];
        for (int r = 0; r < 4; ++r) {
            out[c * 4 + r] =
                    static_cast<float>(A[r] * b1 + A[4 + r] * b2 + A[8 + r] * b3 + A[12 + r] * b4);
        }
    }
#endif
}

// Translation, rotation (quaternion x, y, z, w used as it is) and scale.
inline void composeElements(float* e, double px, double py, double pz, double x, double y, double z,
                            double w, double sx, double sy, double sz) {
    const double x2 = x + x, y2 = y + y, z2 = z + z;
    const double xx = x * x2, xy = x * y2, xz = x * z2;
    const double yy = y * y2, yz = y * z2, zz = z * z2;
    const double wx = w * x2, wy = w * y2, wz = w * z2;
    e[0] = static_cast<float>((1 - (yy + zz)) * sx);
    e[1] = static_cast<float>((xy + wz) * sx);
    e[2] = static_cast<float>((xz - wy) * sx);
    e[3] = 0;
    e[4] = static_cast<float>((xy - wz) * sy);
    e[5] = static_cast<float>((1 - (xx + zz)) * sy);
    e[6] = static_cast<float>((yz + wx) * sy);
    e[7] = 0;
    e[8] = static_cast<float>((xz + wy) * sz);
    e[9] = static_cast<float>((yz - wx) * sz);
    e[10] = static_cast<float>((1 - (xx + yy)) * sz);
    e[11] = 0;
    e[12] = static_cast<float>(px);
    e[13] = static_cast<float>(py);
    e[14] = static_cast<float>(pz);
    e[15] = 1;
}

} // namespace lib3d::math::detail
