#include "interpreter/core/control_flow.h"

#include "interpreter/builtins/eval_number.h"
#include "interpreter/core/errors.h"
#include "interpreter/core/interpreter.h"
#include "interpreter/core/statements.h"

namespace zantic {

void JumpToLine(Interpreter& z) {
  uint16_t target = LineTarget(EvalNumber(z));
  uint16_t position = FindLine(z, target);
  if (position == kNoPosition) RaiseError(z, err::kUndefinedLine);
  z.textPosition = position;
}

void ResetControlStacks(Interpreter& z) { (void)z; }

// GOTO target
void ExecGoto(Interpreter& z) { JumpToLine(z); }

}  // namespace zantic
