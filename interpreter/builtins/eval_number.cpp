#include "interpreter/builtins/eval_number.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "interpreter/builtins/eval_string.h"
#include "interpreter/builtins/expression_code.h"
#include "interpreter/builtins/functions.h"
#include "interpreter/core/errors.h"
#include "interpreter/core/interpreter.h"
#include "interpreter/core/variables.h"

namespace zantic {

namespace {

// The expression is read by binding level: 1 logical (AND OR XOR EQV IMP),
// 2 a single NOT, 3 relations, 4 sums, 5 terms, 6 power (right-associative),
// 7 a sign, 8 the operand. Each call is entered with the first token of its
// operand current and returns with the first token after it current.
Real Expression(Interpreter& z, int minimumLevel);
Real Climb(Interpreter& z, Real a, int minimumLevel);

inline bool IsOperator(const Token& t, char c) {
  return t.type == TokenType::kDelimiter && t.code == 0 && t.text[0] == c;
}

inline Real Truth(bool holds) { return holds ? kTrue : kFalse; }

// Zero has no sign in the language: a quotient or a product that comes out
// as a negative zero (0 / -5, an underflow) is the plain 0.
inline Real Unsigned0(Real value) { return value == 0 ? 0.0f : value; }

bool IsRelational(Operator op) { return op >= Operator::kEqual && op <= Operator::kGreaterEqual; }

bool Relation(Operator op, int comparison) {
  switch (op) {
    case Operator::kEqual: return comparison == 0;
    case Operator::kNotEqual: return comparison != 0;
    case Operator::kLess: return comparison < 0;
    case Operator::kGreater: return comparison > 0;
    case Operator::kLessEqual: return comparison <= 0;
    default: return comparison >= 0;
  }
}

// A string operand in a numeric expression: the comparison of two strings.
Real StringComparison(Interpreter& z) {
  Unread(z);
  char left[kStringWorkingSize];
  char right[kStringWorkingSize];
  int leftLength = EvalString(z, left);
  Scan(z);
  Operator op = z.token.op;
  if (!IsRelational(op)) RaiseError(z, err::kSyntax);
  int rightLength = EvalString(z, right);
  Scan(z);
  return Truth(Relation(op, CompareStrings(left, leftLength, right, rightLength)));
}

// "(" expression ")", entered with the "(" current.
Real Parenthesised(Interpreter& z) {
  Scan(z);
  Real value = Expression(z, 1);
  ExpectCurrent(z, ')');
  Scan(z);
  return value;
}

Real Operand(Interpreter& z) {
  Token& t = z.token;
  switch (t.type) {
    case TokenType::kVariable: {
      uint16_t location = NumericRef(z);
      Real value = ReadReal(z, location);
      Scan(z);
      return value;
    }
    case TokenType::kNumber: {
      Real value;
      if (t.hasValue) {
        value = t.value;
      } else {
        value = NumberLiteralValue(t.text, t.length);
        RememberValue(z, value);
      }
      Scan(z);
      return value;
    }
    case TokenType::kDelimiter:
      if (IsOperator(t, '(')) return Parenthesised(z);
      break;
    case TokenType::kFunction:
      // AND OR XOR EQV IMP NOT are no operands.
      if ((t.code >= tc::kAnd && t.code <= tc::kImp) || t.code == tc::kNot) RaiseError(z, err::kSyntax);
      return CallNumericFunction(z);
    case TokenType::kQuote:
      // The trace build takes a literal that begins with "(" for the
      // parenthesis.
      if (z.profile.operatorsByFirstCharacter && t.Is('(')) return Parenthesised(z);
      return StringComparison(z);
    case TokenType::kVariableString:
    case TokenType::kFunctionString:
      return StringComparison(z);
    default:
      break;
  }
  RaiseError(z, err::kSyntax);
}

// Levels 7 and 8: one optional sign before an operand (a second sign
// directly after it is no operand).
Real SignedOperand(Interpreter& z) {
  const Token& t = z.token;
  if (t.op == Operator::kSubtract) {
    Scan(z);
    Real value = Operand(z);
    return value == 0 ? 0.0f : -value;
  }
  if (t.op == Operator::kAdd) Scan(z);
  return Operand(z);
}

Real Apply(Interpreter& z, Operator op, Real a, Real b) {
  Real out;
  if (int error = ApplyOperator(op, a, b, out)) RaiseError(z, error);
  return out;
}

// An operand of an expression read from `minimumLevel` on: NOT belongs to
// the levels up to 2 and applies to the whole relation after it.
Real Primary(Interpreter& z, int minimumLevel) {
  if (minimumLevel <= 2 && z.token.type == TokenType::kFunction && z.token.code == tc::kNot) {
    Scan(z);
    return Real(int16_t(~TruncInt(Climb(z, Primary(z, 3), 3))));
  }
  return SignedOperand(z);
}

// The operators from `minimumLevel` on that follow `a`, applied as they are
// met: left to right on every level but the power, whose exponent is a
// power expression itself (2^3^2 is 2^9). A right operand is read further
// only while a tighter operator follows it.
Real Climb(Interpreter& z, Real a, int minimumLevel) {
  for (;;) {
    Operator op = z.token.op;
    int level = kOperatorLevel[uint8_t(op)];
    if (level < minimumLevel || level == 0) return a;
    Scan(z);
    Real b;
    if (op == Operator::kPower) {
      b = Expression(z, level);
    } else {
      b = Primary(z, level + 1);
      while (kOperatorLevel[uint8_t(z.token.op)] > level) b = Climb(z, b, level + 1);
    }
    a = Apply(z, op, a, b);
  }
}

Real Expression(Interpreter& z, int minimumLevel) {
  NestingLevel nested(z, z.variables.nesting);
  return Climb(z, Primary(z, minimumLevel), minimumLevel);
}

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

}  // namespace

void RaiseNestingTooDeep(Interpreter& z) { RaiseError(z, err::kOutOfMemory); }

Real NumberLiteralValue(const char* text, int length) {
  if (length > kTokenTextCapacity) length = kTokenTextCapacity;
  if (text[0] == '&') {
    int base = 8;
    int i = 1;
    if (length > 1 && (text[1] == 'H' || text[1] == 'h')) {
      base = 16;
      i = 2;
    } else if (length > 1 && (text[1] == 'O' || text[1] == 'o')) {
      i = 2;
    }
    uint32_t value = 0;
    for (; i < length; ++i) {
      int digit = DigitValue(text[i]);
      if (digit >= base) break;
      value = (value * uint32_t(base) + uint32_t(digit)) & 0xFFFF;
    }
    return Real(value);
  }
  // Plain whole numbers of up to 7 digits are exact as Reals.
  if (length <= 7) {
    int32_t value = 0;
    int i = 0;
    for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i) value = value * 10 + (text[i] - '0');
    if (i == length) return Real(value);
  }
  // The longest beginning of the token that forms a number, rounded once.
  // The token's text is not terminated where it stands: strtof reads a copy.
  char digits[kTokenTextCapacity + 1];
  std::memcpy(digits, text, size_t(length));
  digits[length] = 0;
  return std::strtof(digits, nullptr);
}

int PowerOf(Real a, Real b, Real& out) {
  if (b == 0) {
    if (a == 0) return err::kIllegalFunctionCall;
    out = 1.0f;
    return 0;
  }
  if (a == 0) {
    if (b > 0) {
      out = 0.0f;
      return 0;
    }
    return err::kIllegalFunctionCall;
  }
  double base = a;
  double exponent = b;
  bool integral = std::floor(exponent) == exponent;
  if (base < 0 && !integral) return err::kIllegalFunctionCall;
  if (integral && std::fabs(exponent) < 4096) {
    // Repeated multiplication reports nothing: a result beyond a Real is
    // the infinity of its sign.
    double result = 1.0;
    int count = int(std::fabs(exponent));
    for (int i = 0; i < count; ++i) result *= base;
    if (exponent < 0) result = 1.0 / result;
    out = Unsigned0(Real(result));
    return 0;
  }
  // The exponential reports an overflow beyond the range of a Real, as EXP(
  // does.
  double result = std::exp(exponent * std::log(std::fabs(base)));
  if (std::isinf(result) || std::isinf(Real(result))) return err::kOverflow;
  if (base < 0 && std::fmod(exponent, 2.0) != 0) result = -result;
  out = Unsigned0(Real(result));
  return 0;
}

Real Power(Interpreter& z, Real a, Real b) {
  Real out;
  if (int error = PowerOf(a, b, out)) RaiseError(z, error);
  return out;
}

Real EvalNumber(Interpreter& z) {
  Real value;
  if (z.trace.level == 0) {
    if (RunExpressionCode(z, value)) return value;
  } else if (z.trace.level >= kExpressionLevel) {
    // The trace build reads every expression afresh, as its account shows.
    TraceLine(z, kExpressionLevel, " Get Numeric Expression");
  }
  uint16_t position = z.textPosition;
  Scan(z);
  if (z.token.type == TokenType::kEndOfText) RaiseError(z, err::kSyntax);
  value = Expression(z, 1);
  Unread(z);
  if (z.trace.level == 0) NoteExpressionRead(z, position);
  return value;
}

Real EvalArgument(Interpreter& z) {
  Scan(z);
  Real value = Expression(z, 4);
  ExpectCurrent(z, ')');
  Scan(z);
  return value;
}

}  // namespace zantic
