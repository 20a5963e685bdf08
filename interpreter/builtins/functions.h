// The built-in functions: numeric ones (TokenType Function, 176..243) and
// string ones (TokenType Function$, 120..150), each dispatched by TokenCode.
#pragma once

#include "interpreter/core/numeric.h"

namespace zantic {

struct Interpreter;

// Entered with the function's keyword as the current token; reads its own
// arguments and returns with the token after its last argument current.
Real CallNumericFunction(Interpreter& z);

// Entered with the function's keyword as the current token; writes the
// result into `out` (kStringWorkingSize bytes, zero terminated) and returns
// its length, with TextPosition just past the function's last token.
int CallStringFunction(Interpreter& z, char* out);

}  // namespace zantic
