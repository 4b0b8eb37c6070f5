#pragma once
// Checked arithmetic: conversions and shifts whose C++ behaviour would be undefined throw or
// saturate instead; and the comparison of reals to the bit.
#include <bit>
#include <cstdint>

namespace kit {

// Truncates towards zero. NaN, infinities and values outside int64 throw UnsupportedError.
int64_t toInt(double v);
int64_t floorToInt(double v);
int64_t ceilToInt(double v);
// Rounds half away from zero.
int64_t roundToInt(double v);

// 1 << n for n in 0..63; 0 for n of 64 or more. A negative n throws ArgumentError.
uint64_t bitAt(int64_t n);
// v << n; shifts by 64 or more give 0.
uint64_t shiftLeft(uint64_t v, int64_t n);

// Inline: every draw takes a few for its range.
inline int64_t saturatingAdd(int64_t a, int64_t b) {
    int64_t r;
    if (__builtin_add_overflow(a, b, &r)) {
        return a > 0 ? INT64_MAX : INT64_MIN;
    }
    return r;
}
inline int64_t saturatingMul(int64_t a, int64_t b) {
    int64_t r;
    if (__builtin_mul_overflow(a, b, &r)) {
        return (a < 0) != (b < 0) ? INT64_MIN : INT64_MAX;
    }
    return r;
}

// Equal to the bit: a negative zero is not a zero, and a NaN is equal to itself.
inline bool sameBits(double a, double b) {
    return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

} // namespace kit
