/*
 * Blends the quaternions of keys i1 - 1 and i1 along the arc between them, by the share of the
 * interval that has passed.
 */
#include "lib3d/animation/interpolants/QuaternionLinearInterpolant.h"

#include "lib3d/math/Quaternion.h"

namespace lib3d {

std::vector<double>* QuaternionLinearInterpolant::interpolate(int64_t i1, double t0, double t,
                                                              double t1) {
    const size_t stride = valueSize;
    const size_t o1 = static_cast<size_t>(i1) * stride;
    const double alpha = (t - t0) / (t1 - t0);
    double* out = result();
    values().visit([&](const auto* v) {
        // Only groups of four that fit inside the key are read: with a stride of 6 the loop runs
        // once and the last two numbers are skipped.
        for (size_t offset = o1; offset + 4 <= o1 + stride; offset += 4) {
            const size_t from = offset - stride;
            // The blend is written into q, so a local copy keeps the track's shared key values
            // unchanged.
            double q[4] = {static_cast<double>(v[from]), static_cast<double>(v[from + 1]),
                           static_cast<double>(v[from + 2]), static_cast<double>(v[from + 3])};
            const double r[4] = {static_cast<double>(v[offset]), static_cast<double>(v[offset + 1]),
                                 static_cast<double>(v[offset + 2]),
                                 static_cast<double>(v[offset + 3])};
            math::Quaternion::slerpValues(q, r, alpha);
            out[0] = q[0];
            out[1] = q[1];
            out[2] = q[2];
            out[3] = q[3];
        }
    });
    return resultBuffer.get();
}

} // namespace lib3d
