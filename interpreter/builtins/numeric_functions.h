// The pieces of the numeric functions that stand on their own, apart from the
// program text: the random generator, the degree conversions of DMS( and
// MSD( and the reading of a number at the start of a text (VAL(, ROMVER).
// CallNumericFunction itself is declared in functions.h.
#pragma once

#include <cstdint>

#include "interpreter/core/numeric.h"

namespace zantic {

// One draw of the generator behind RND and RAND(: the state steps to
// state * 22695477 + 1 (modulo 2^32); the draw is bits 16 to 30 of the new
// state, 0..32767.
uint16_t DrawRandom(uint32_t& state);

// The functions of one argument that read nothing but it (ABS SGN INT FIX
// CEIL SQR EXP LOG SIN COS TAN ATN, by TokenCode): 0 and the value in `out`,
// or the error the function raises; kNoMathFunction for any other code.
constexpr int kNoMathFunction = -2;
int MathFunction(uint8_t code, Real x, Real& out);

// DMS(: decimal degrees to the form D.MMSS; MSD(: back. Every intermediate is
// rounded to a Real, so MSD(1.3) is about 1.5111 (1.3 lies just below 1.3).
Real DegreesToDms(Real x);
Real DmsToDegrees(Real x);
// The trace build's MSD(: the minutes rounded away from zero, not truncated,
// so MSD(1.3) is 1.5 within rounding.
Real DmsToDegreesRounded(Real x);

// The number written at the start of a text: blanks skipped, an optional
// sign, digits with an optional point and an optional exponent, as far as they
// form a number; 0 when there is none. "&H" and "&O" forms are not read.
Real LeadingNumber(const char* text, int length);

}  // namespace zantic
