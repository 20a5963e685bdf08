#include "interpreter/builtins/functions.h"

#include "interpreter/core/errors.h"
#include "interpreter/core/interpreter.h"

namespace zantic {

int CallStringFunction(Interpreter& z, char* out) {
  (void)out;
  RaiseError(z, err::kSyntax);
}

}  // namespace zantic
