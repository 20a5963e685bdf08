#include "interpreter/core/error_trap.h"

#include "interpreter/builtins/eval_number.h"
#include "interpreter/core/control_flow.h"
#include "interpreter/core/errors.h"
#include "interpreter/core/interpreter.h"
#include "interpreter/core/numeric.h"
#include "interpreter/core/statements.h"

namespace zantic {

void ExecOnErrorGoto(Interpreter& z) {
  Scan(z);
  if (z.token.type != TokenType::kCommand || z.token.code != tc::kGoto) RaiseError(z, err::kSyntax);
  z.error.trapOn = true;
  z.error.trapPosition = z.textPosition;
  // Only this one token of the target is consumed: a plain line number.
  Scan(z);
  if (z.token.length == 1 && z.token.text[0] == '0') z.error.trapOn = false;
}

// ERROR n
void ExecError(Interpreter& z) {
  // ERR holds a signed 16-bit number: the number raised is taken to that
  // size, so that ERR, ERMSG$ and the report agree. Numbers beyond the table
  // have no message; they are reported by number like the table's numbers
  // without a text of their own, and so is -1, which names no character.
  int n = TruncInt(EvalNumber(z));
  if (n == kExpectedError) z.error.expectedChar = 0;
  RaiseError(z, n);
}

// RESUME target
void ExecResume(Interpreter& z) {
  if (z.error.handlerActive == 0) RaiseError(z, err::kResumeWithoutError);
  --z.error.handlerActive;
  JumpToLine(z);
}

}  // namespace zantic
