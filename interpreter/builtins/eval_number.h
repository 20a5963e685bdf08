// The numeric expression evaluator: recursive descent over the tokens, one
// token of look-ahead, parsing and computing in one pass, allocating nothing.
#pragma once

#include <cstdint>

#include "interpreter/core/numeric.h"

namespace zantic {

struct Interpreter;

// Expressions nest as deep as the program writes them, and a user function
// that calls itself nests without end. Each level holds host stack frames
// (a string comparison two working buffers of 352 bytes): 1000 levels, far
// beyond any real program, stay well inside the host stack. Deeper nesting
// is error 7 "Out of Memory", the stack being the memory that ran out.
constexpr int kMaxExpressionNesting = 1000;

// One level of nesting, held while an expression is read; raises 7 beyond
// kMaxExpressionNesting. Error unwinding gives the level back.
[[noreturn]] void RaiseNestingTooDeep(Interpreter& z);
class NestingLevel {
 public:
  NestingLevel(Interpreter& z, uint16_t& depth) : depth_(depth) {
    if (depth_ >= kMaxExpressionNesting) RaiseNestingTooDeep(z);
    ++depth_;
  }
  ~NestingLevel() { --depth_; }
  NestingLevel(const NestingLevel&) = delete;
  NestingLevel& operator=(const NestingLevel&) = delete;

 private:
  uint16_t& depth_;
};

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
