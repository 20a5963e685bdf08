// DATA, READ and RESTORE: the items are read straight from the DATA lines
// with the tokenizer and the evaluator when READ runs.
#include "interpreter/builtins/eval_number.h"
#include "interpreter/core/errors.h"
#include "interpreter/core/interpreter.h"
#include "interpreter/core/statements.h"
#include "interpreter/core/variables.h"

namespace zantic {

namespace {

bool IsItem(const Token& t) {
  return t.type == TokenType::kNumber || t.type == TokenType::kQuote || t.Is('-');
}

}  // namespace

// DATA ...: skipped when executed.
void ExecData(Interpreter& z) { SkipLine(z); }

// READ variable [, variable ...]
void ExecRead(Interpreter& z) {
  for (;;) {
    Scan(z);
    bool stringTarget = z.token.type == TokenType::kVariableString;
    // The target is resolved while textPosition still stands in the READ statement; the location
    // found is held while the item is read elsewhere in the text.
    StringLocation text{};
    uint16_t number = 0;
    if (stringTarget) {
      text = StringRef(z);
    } else {
      number = NumericRef(z);
    }
    uint16_t statement = z.textPosition;
    if (z.program.readPointer == kNoPosition) RaiseError(z, err::kOutOfData);
    // Scan reads at textPosition, so it is lent to the DATA line and put back from statement once
    // the item has been stored.
    z.textPosition = z.program.readPointer;
    Scan(z);
    // After an earlier item the pointer rests on the comma behind it: with DATA 1,2 the second
    // item is reached from ",2".
    if (z.token.IsDelimiter(',')) Scan(z);
    if (!IsItem(z.token)) {
      z.program.readPointer = z.textPosition;
      uint16_t next = NextDataAfter(z, z.program.readPointer);
      z.program.readPointer = next;
      z.textPosition = next;
      Scan(z);
    }
    Unread(z);
    if (stringTarget) {
      Scan(z);
      int length = z.token.length;
      if (length > kTokenTextCapacity) RaiseError(z, err::kStringTooLong);
      StoreString(z, text, z.token.text, length);
    } else {
      WriteReal(z, number, EvalNumber(z));
    }
    // Moved on only after the store, so an error in the item leaves the pointer in front of it.
    z.program.readPointer = z.textPosition;
    z.textPosition = statement;
    Scan(z);
    if (!z.token.IsDelimiter(',')) {
      Unread(z);
      return;
    }
  }
}

// RESTORE [line]
void ExecRestore(Interpreter& z) {
  Scan(z);
  if ((z.token.type == TokenType::kDelimiter && z.token.code == tc::kLineEnd) || z.token.code == tc::kColon ||
      z.token.type == TokenType::kEndOfText) {
    Unread(z);
    z.program.readPointer = z.program.firstData;
    return;
  }
  Unread(z);
  uint16_t n = uint16_t(uint32_t(TruncLong(EvalNumber(z))) & 0xFFFF);
  if (n == 0) RaiseError(z, err::kUndefinedLine);
  uint16_t data = FindDataOfLine(z, n);
  if (data == kNoPosition) RaiseError(z, err::kUndefinedLine);
  z.program.readPointer = data;
}

}  // namespace zantic

