#include "interpreter/builtins/files.h"

#include "interpreter/core/interpreter.h"

namespace zantic {

void ResetFileSlots(Interpreter& z) { (void)z; }

}  // namespace zantic
