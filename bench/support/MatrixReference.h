#pragma once
// The benchmarks' reference 4x4 product on column-major float arrays, with double arithmetic and
// float stores as the library's matrices use. out must not alias a or b.
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zarvane::bench {

// out = a * b in doubles, stored as floats: a's columns widened once, two rows to a register, each
// column of the result built from the four broadcast entries of b's column, summed in order.
inline void multiplyReference(const float* a, const float* b, float* out) {
#if defined(__SSE2__)
    const __m128 a0 = _mm_loadu_ps(a), a1 = _mm_loadu_ps(a + 4), a2 = _mm_loadu_ps(a + 8),
                 a3 = _mm_loadu_ps(a + 12);
    const __m128d c0l = _mm_cvtps_pd(a0), c0h = _mm_cvtps_pd(_mm_movehl_ps(a0, a0));
    const __m128d c1l = _mm_cvtps_pd(a1), c1h = _mm_cvtps_pd(_mm_movehl_ps(a1, a1));
    const __m128d c2l = _mm_cvtps_pd(a2), c2h = _mm_cvtps_pd(_mm_movehl_ps(a2, a2));
    const __m128d c3l = _mm_cvtps_pd(a3), c3h = _mm_cvtps_pd(_mm_movehl_ps(a3, a3));
    for (int c = 0; c < 4; ++c, b += 4, out += 4) {
        const __m128d x = _mm_set1_pd(b[0]), y = _mm_set1_pd(b[1]), z = _mm_set1_pd(b[2]),
                      w = _mm_set1_pd(b[3]);
        const __m128d lo = _mm_add_pd(
                _mm_add_pd(_mm_add_pd(_mm_mul_pd(c0l, x), _mm_mul_pd(c1l, y)), _mm_mul_pd(c2l, z)),
                _mm_mul_pd(c3l, w));
        const __m128d hi = _mm_add_pd(
                _mm_add_pd(_mm_add_pd(_mm_mul_pd(c0h, x), _mm_mul_pd(c1h, y)), _mm_mul_pd(c2h, z)),
                _mm_mul_pd(c3h, w));
        _mm_storeu_ps(out, _mm_movelh_ps(_mm_cvtpd_ps(lo), _mm_cvtpd_ps(hi)));
    }
#else
    for (int c = 0; c < 4; ++c) {
        const double b1 = b[c * 4], b2 = b[c * 4 + 1], b3 = b[c * 4 + 2], b4 = b[c * 4 + 3];
        for (int r = 0; r < 4; ++r) {
            out[c * 4 + r] = static_cast<float>(double(a[r]) * b1 + double(a[4 + r]) * b2 +
                                                double(a[8 + r]) * b3 + double(a[12 + r]) * b4);
        }
    }
#endif
}

} // namespace zarvane::bench
