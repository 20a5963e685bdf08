// The numeric expression evaluator: recursive descent over the tokens, one
// token of look-ahead, parsing and computing in one pass, allocating nothing.
#pragma once

#include <cstdint>

#include "interpreter/core/errors.h"
#include "interpreter/core/numeric.h"
#include "interpreter/core/tokenizer.h"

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
// The same as 0 and the value in `out`, or the number of the error.
int PowerOf(Real a, Real b, Real& out);

// a op b for a binary operator, rounded to a Real: 0 and the value in
// `out`, or the number of the error the operator raises.
[[gnu::always_inline]] inline int ApplyOperator(Operator op, Real a, Real b, Real& out) {
  // Zero has no sign in the language: a quotient or a product that comes
  // out as a negative zero (0 / -5, an underflow) is the plain 0.
  auto unsigned0 = [](Real value) { return value == 0 ? 0.0f : value; };
  auto truth = [](bool holds) { return holds ? kTrue : kFalse; };
  switch (op) {
    case Operator::kAdd: out = a + b; return 0;
    case Operator::kSubtract: out = a - b; return 0;
    case Operator::kMultiply: out = (a == 0 || b == 0) ? 0.0f : unsigned0(a * b); return 0;
    case Operator::kDivide:
      if (b == 0) return err::kDivisionByZero;
      out = unsigned0(a / b);
      return 0;
    case Operator::kIntegerDivide:
    case Operator::kModulo: {
      int64_t divisor = TruncLong(b);
      if (divisor == 0) return err::kDivisionByZero;
      int64_t dividend = TruncLong(a);
      out = Real(op == Operator::kIntegerDivide ? dividend / divisor : dividend % divisor);
      return 0;
    }
    case Operator::kPower: return PowerOf(a, b, out);
    case Operator::kEqual: out = truth(a == b); return 0;
    case Operator::kNotEqual: out = truth(a != b); return 0;
    case Operator::kLess: out = truth(a < b); return 0;
    case Operator::kGreater: out = truth(a > b); return 0;
    case Operator::kLessEqual: out = truth(a <= b); return 0;
    case Operator::kGreaterEqual: out = truth(a >= b); return 0;
    default: {
      int16_t x = TruncInt(a);
      int16_t y = TruncInt(b);
      switch (op) {
        case Operator::kAnd: out = Real(int16_t(x & y)); return 0;
        case Operator::kOr: out = Real(int16_t(x | y)); return 0;
        case Operator::kXor: out = Real(int16_t(x ^ y)); return 0;
        case Operator::kEqv: out = Real(int16_t(~(x ^ y))); return 0;
        default: out = Real(int16_t(~x | y)); return 0;  // IMP
      }
    }
  }
}

}  // namespace zantic
