#include "interpreter/builtins/functions.h"

#include "interpreter/core/errors.h"
#include "interpreter/core/interpreter.h"

namespace zantic {

Real CallNumericFunction(Interpreter& z) { RaiseError(z, err::kSyntax); }

}  // namespace zantic
