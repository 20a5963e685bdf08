// CHAIN and RUN: the program file name replaced, then the chain or run
// restart point of the main loop, which loads and scans the new program.
#include <string>

#include "interpreter/builtins/eval_string.h"
#include "interpreter/core/interpreter.h"
#include "interpreter/core/program_text.h"
#include "interpreter/core/reentry.h"
#include "interpreter/core/statements.h"

namespace zantic {

namespace {

// The string expression becomes the program file name; the loader completes
// it with ".BAS" when it has no ".".
void TakeProgramName(Interpreter& z) {
  char name[kStringWorkingSize];
  int length = EvalString(z, name);
  z.program.fileName.assign(name, size_t(length));
}

}  // namespace

// CHAIN file$: variables, SSIZE, open files and the trace switch stay.
void ExecChain(Interpreter& z) {
  TakeProgramName(z);
  throw ChainRestart{};
}

// RUN file$: everything of the old program is released; ISRUN becomes true.
void ExecRun(Interpreter& z) {
  TakeProgramName(z);
  z.run.runFlag = -1;
  throw RunRestart{};
}

}  // namespace zantic
