// Real, the one numeric type of the language, and the conversions from it to
// integers. Every place that needs an integer from a Real uses these: nothing
// rounds to nearest, and no conversion is undefined for any value.
#pragma once

#include <cmath>
#include <cstdint>

namespace zantic {

// IEEE 754 single precision; each operation rounds its result to a Real.
using Real = float;

// Truncation toward zero, keeping the low 32 bits (values of magnitude 2^31
// and more wrap modulo 2^32). NaN and the infinities, which no language rule
// defines, give 0.
inline int32_t TruncLong(double value) {
  if (!(value > -2147483648.0 && value < 2147483648.0)) {
    if (std::isnan(value) || std::isinf(value)) return 0;
    double wrapped = std::fmod(std::trunc(value), 4294967296.0);  // exact for doubles
    if (wrapped < 0) wrapped += 4294967296.0;
    return int32_t(uint32_t(wrapped));
  }
  return int32_t(value);  // in range: the cast truncates toward zero
}

// The low 16 bits of TruncLong, as a signed 16-bit number.
inline int16_t TruncInt(double value) { return int16_t(uint16_t(uint32_t(TruncLong(value)) & 0xFFFF)); }

// A condition holds when the low 16 bits of its truncated value are not 0.
inline bool IsTrue(Real value) { return TruncInt(value) != 0; }

// A line target: rounded down, then taken as an unsigned 16-bit number.
inline uint16_t LineTarget(Real value) { return uint16_t(uint32_t(TruncLong(std::floor(double(value)))) & 0xFFFF); }

// Truth values.
constexpr Real kTrue = -1.0f;
constexpr Real kFalse = 0.0f;

}  // namespace zantic
