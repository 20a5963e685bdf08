// The numeric expression evaluator: recursive descent over the tokens, one
// token of look-ahead, parsing and computing in one pass, allocating nothing.
#pragma once

#include "interpreter/core/numeric.h"

namespace zantic {

struct Interpreter;

// Reads a whole numeric expression at TextPosition; the token that ended it
// is un-read, so nothing beyond the expression is consumed.
Real EvalNumber(Interpreter& z);

// The argument of a one-argument numeric function, whose keyword token holds
// the "(": an additive-level expression, then ")"; the token after the ")" is
// left as the current token.
Real EvalArgument(Interpreter& z);

// The value of a numeric literal token's text.
Real NumberLiteralValue(const char* text, int length);

// The power operator a ^ b; raises 5 and 6 as the operator's rules say.
Real Power(Interpreter& z, Real a, Real b);

}  // namespace zantic
