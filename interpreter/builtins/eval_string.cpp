#include "interpreter/builtins/eval_string.h"

#include <cstring>

#include "interpreter/builtins/eval_number.h"
#include "interpreter/builtins/functions.h"
#include "interpreter/core/errors.h"
#include "interpreter/core/interpreter.h"
#include "interpreter/core/variables.h"

namespace zantic {

namespace {

// One operand appended to the `length` characters in `result`
// (kStringWorkingSize bytes), where it is written straight away when its
// length is known first; error 15 when the whole would exceed SSIZE. The new
// length.
int AppendOperand(Interpreter& z, char* result, int length) {
  Scan(z);
  const Token& t = z.token;
  const char* text;
  int operandLength;
  char operand[kStringWorkingSize];
  switch (t.type) {
    case TokenType::kQuote:
      // A literal longer than the largest SSIZE can never be stored.
      if (t.length > kMaxStringSize) RaiseError(z, err::kStringTooLong);
      text = t.text;
      operandLength = t.length;
      break;
    case TokenType::kVariableString: {
      StringLocation location = StringRef(z);
      // The data segment lies inside the machine's image, so the look for the
      // terminator may run past the segment's end without leaving memory.
      text = reinterpret_cast<const char*>(z.ds + location.offset);
      operandLength = int(strnlen(text, kMaxStringSize + 1));
      break;
    }
    case TokenType::kFunctionString:
      if (length == 0) {
        operandLength = CallStringFunction(z, result);
        if (operandLength > z.variables.stringSize) RaiseError(z, err::kStringTooLong);
        return operandLength;
      }
      operandLength = CallStringFunction(z, operand);
      text = operand;
      break;
    default:
      RaiseError(z, err::kSyntax);
  }
  if (length + operandLength > z.variables.stringSize) RaiseError(z, err::kStringTooLong);
  std::memcpy(result + length, text, size_t(operandLength));
  length += operandLength;
  result[length] = 0;
  return length;
}

}  // namespace

int EvalString(Interpreter& z, char* result) {
  if (z.trace.level >= kExpressionLevel) TraceLine(z, kExpressionLevel, " Get String Expression");
  NestingLevel nested(z, z.variables.nesting);
  int length = 0;
  result[0] = 0;
  for (;;) {
    length = AppendOperand(z, result, length);
    Scan(z);
    // Only the operator joins: a literal whose text begins with "+" is the
    // next item, not a join.
    if (!z.token.IsDelimiter('+')) break;
  }
  Unread(z);
  return length;
}

int EvalStringArgument(Interpreter& z, char* result) {
  int length = EvalString(z, result);
  ExpectCurrent(z, ')');
  Scan(z);
  return length;
}

int CompareStrings(const char* a, int lengthA, const char* b, int lengthB) {
  int n = lengthA < lengthB ? lengthA : lengthB;
  int c = std::memcmp(a, b, size_t(n));
  if (c != 0) return c;
  return lengthA - lengthB;
}

}  // namespace zantic
