// String expressions: operands joined with "+", each built in a working
// buffer and appended to the caller's result buffer of kStringWorkingSize.
#pragma once

#include "interpreter/core/limits.h"

namespace zantic {

struct Interpreter;

// Reads a string expression into `result` (kStringWorkingSize bytes, zero
// terminated) and returns its length; the token that ended it is un-read.
// Raises 15 when the result grows beyond SSIZE.
int EvalString(Interpreter& z, char* result);

// The string argument of a one-argument string function: the expression,
// then ")" on the current token, then past it.
int EvalStringArgument(Interpreter& z, char* result);

// Compares two strings byte by byte as unsigned values: <0, 0 or >0.
int CompareStrings(const char* a, int lengthA, const char* b, int lengthB);

}  // namespace zantic
