/*
 * Converts between Scalar and kit::Value, keeping the integer or real kind in both directions.
 */
#include "lib3d/math/Scalar.h"

#include "kit/Value.h"

namespace lib3d::math {

Scalar Scalar::fromValue(const kit::Value& v) {
    return v.isInt() ? Scalar(static_cast<long long>(v.asInt())) : Scalar(v.asDouble());
}

kit::Value Scalar::toValue() const {
    return int_ ? kit::Value(kit::toInt(v_)) : kit::Value(v_);
}

} // namespace lib3d::math
