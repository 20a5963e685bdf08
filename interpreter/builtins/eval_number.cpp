#include "interpreter/builtins/eval_number.h"

#include <cmath>
#include <cstdlib>

#include "interpreter/builtins/eval_string.h"
#include "interpreter/builtins/functions.h"
#include "interpreter/core/errors.h"
#include "interpreter/core/interpreter.h"
#include "interpreter/core/variables.h"

namespace zantic {

namespace {

// Each level is entered with the first token of its operand current and
// returns with the first token after its operand current.
Real Logical(Interpreter& z);

inline bool IsOperator(const Token& t, char c) {
  return t.type == TokenType::kDelimiter && t.code == 0 && t.text[0] == c;
}

inline Real Truth(bool holds) { return holds ? kTrue : kFalse; }

bool IsRelational(uint8_t code) {
  return code == tc::kEqual || (code >= tc::kNotEqual && code <= tc::kGreaterEqual);
}

bool Relation(uint8_t code, int comparison) {
  switch (code) {
    case tc::kEqual: return comparison == 0;
    case tc::kNotEqual: return comparison != 0;
    case tc::kLess: return comparison < 0;
    case tc::kGreater: return comparison > 0;
    case tc::kLessEqual: return comparison <= 0;
    default: return comparison >= 0;
  }
}

bool RealRelation(uint8_t code, Real a, Real b) {
  switch (code) {
    case tc::kEqual: return a == b;
    case tc::kNotEqual: return a != b;
    case tc::kLess: return a < b;
    case tc::kGreater: return a > b;
    case tc::kLessEqual: return a <= b;
    default: return a >= b;
  }
}

// A string operand in a numeric expression: the comparison of two strings.
Real StringComparison(Interpreter& z) {
  Unread(z);
  char left[kStringWorkingSize];
  char right[kStringWorkingSize];
  int leftLength = EvalString(z, left);
  Scan(z);
  uint8_t code = z.token.code;
  if (z.token.type != TokenType::kDelimiter || !IsRelational(code)) RaiseError(z, err::kSyntax);
  int rightLength = EvalString(z, right);
  Scan(z);
  return Truth(Relation(code, CompareStrings(left, leftLength, right, rightLength)));
}

Real Operand(Interpreter& z) {
  const Token& t = z.token;
  switch (t.type) {
    case TokenType::kDelimiter:
      if (IsOperator(t, '(')) {
        Scan(z);
        Real value = Logical(z);
        ExpectCurrent(z, ')');
        Scan(z);
        return value;
      }
      break;
    case TokenType::kNumber: {
      Real value = NumberLiteralValue(t.text, t.length);
      Scan(z);
      return value;
    }
    case TokenType::kVariable: {
      uint16_t location = NumericRef(z);
      Real value = ReadReal(z, location);
      Scan(z);
      return value;
    }
    case TokenType::kFunction:
      // AND OR XOR EQV IMP NOT are no operands.
      if ((t.code >= tc::kAnd && t.code <= tc::kImp) || t.code == tc::kNot) RaiseError(z, err::kSyntax);
      return CallNumericFunction(z);
    case TokenType::kQuote:
    case TokenType::kVariableString:
    case TokenType::kFunctionString:
      return StringComparison(z);
    default:
      break;
  }
  RaiseError(z, err::kSyntax);
}

Real Sign(Interpreter& z) {
  if (IsOperator(z.token, '-')) {
    Scan(z);
    Real value = Operand(z);
    return value == 0 ? 0.0f : -value;
  }
  if (IsOperator(z.token, '+')) Scan(z);
  return Operand(z);
}

Real PowerLevel(Interpreter& z) {
  Real base = Sign(z);
  if (IsOperator(z.token, '^')) {
    Scan(z);
    Real exponent = PowerLevel(z);
    return Power(z, base, exponent);
  }
  return base;
}

Real Term(Interpreter& z) {
  Real a = PowerLevel(z);
  for (;;) {
    const Token& t = z.token;
    if (t.type != TokenType::kDelimiter || t.code != 0) return a;
    char op = t.text[0];
    if (op != '*' && op != '/' && op != '\\' && op != '%') return a;
    Scan(z);
    Real b = PowerLevel(z);
    switch (op) {
      case '*':
        a = (a == 0 || b == 0) ? 0.0f : a * b;
        break;
      case '/':
        if (b == 0) RaiseError(z, err::kDivisionByZero);
        a = a / b;
        break;
      case '\\': {
        int64_t divisor = TruncLong(b);
        if (divisor == 0) RaiseError(z, err::kDivisionByZero);
        a = Real(int64_t(TruncLong(a)) / divisor);
        break;
      }
      default: {
        int64_t divisor = TruncLong(b);
        if (divisor == 0) RaiseError(z, err::kDivisionByZero);
        a = Real(int64_t(TruncLong(a)) % divisor);
        break;
      }
    }
  }
}

Real Sum(Interpreter& z) {
  Real a = Term(z);
  for (;;) {
    const Token& t = z.token;
    if (t.type != TokenType::kDelimiter || t.code != 0) return a;
    char op = t.text[0];
    if (op != '+' && op != '-') return a;
    Scan(z);
    Real b = Term(z);
    a = op == '+' ? a + b : a - b;
  }
}

Real RelationLevel(Interpreter& z) {
  Real a = Sum(z);
  while (z.token.type == TokenType::kDelimiter && IsRelational(z.token.code)) {
    uint8_t code = z.token.code;
    Scan(z);
    Real b = Sum(z);
    a = Truth(RealRelation(code, a, b));
  }
  return a;
}

Real Negation(Interpreter& z) {
  if (z.token.type == TokenType::kFunction && z.token.code == tc::kNot) {
    Scan(z);
    Real value = RelationLevel(z);
    return Real(int16_t(~TruncInt(value)));
  }
  return RelationLevel(z);
}

Real Logical(Interpreter& z) {
  Real a = Negation(z);
  for (;;) {
    const Token& t = z.token;
    if (t.type != TokenType::kFunction || t.code < tc::kAnd || t.code > tc::kImp) return a;
    uint8_t code = t.code;
    Scan(z);
    Real b = Negation(z);
    int16_t x = TruncInt(a);
    int16_t y = TruncInt(b);
    int16_t r;
    switch (code) {
      case tc::kAnd: r = int16_t(x & y); break;
      case tc::kOr: r = int16_t(x | y); break;
      case tc::kXor: r = int16_t(x ^ y); break;
      case tc::kEqv: r = int16_t(~(x ^ y)); break;
      default: r = int16_t(~x | y); break;
    }
    a = Real(r);
  }
}

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

}  // namespace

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
  return std::strtof(text, nullptr);
}

Real Power(Interpreter& z, Real a, Real b) {
  if (b == 0) {
    if (a == 0) RaiseError(z, err::kIllegalFunctionCall);
    return 1.0f;
  }
  if (a == 0) {
    if (b > 0) return 0.0f;
    RaiseError(z, err::kIllegalFunctionCall);
  }
  double base = a;
  double exponent = b;
  bool integral = std::floor(exponent) == exponent;
  if (base < 0 && !integral) RaiseError(z, err::kIllegalFunctionCall);
  if (integral && std::fabs(exponent) < 4096) {
    double result = 1.0;
    int count = int(std::fabs(exponent));
    for (int i = 0; i < count; ++i) result *= base;
    if (exponent < 0) result = 1.0 / result;
    return Real(result);
  }
  double result = std::exp(exponent * std::log(std::fabs(base)));
  if (std::isinf(result)) RaiseError(z, err::kOverflow);
  if (base < 0 && std::fmod(exponent, 2.0) != 0) result = -result;
  return Real(result);
}

Real EvalNumber(Interpreter& z) {
  Scan(z);
  if (z.token.type == TokenType::kEndOfText) RaiseError(z, err::kSyntax);
  Real value = Logical(z);
  Unread(z);
  return value;
}

Real EvalArgument(Interpreter& z) {
  Scan(z);
  Real value = Sum(z);
  ExpectCurrent(z, ')');
  Scan(z);
  return value;
}

}  // namespace zantic
