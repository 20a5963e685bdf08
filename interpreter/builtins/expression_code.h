// Compiled numeric expressions: a numeric expression that has been read once
// is kept, per text position, as a short postfix code of constants, variable
// and array element reads, operators and the mathematical functions. The
// next evaluation at that position runs the code instead of reading the
// tokens again. The code computes exactly what the reading computes, one
// rounding to a Real per operation; it holds only what cannot raise an error
// nor change anything, and wherever a value would raise one (a division by
// zero, a subscript out of range, SQR of a negative number, nesting too deep)
// it gives up before anything has changed, so that the expression is read
// from its start as always and the error comes from there, at its position.
// The code belongs to the token cache's generation it was made in: a write
// into the program text, a new program, or cleared variables drop it.
#pragma once

#include <cstdint>
#include <vector>

#include "interpreter/core/numeric.h"

namespace zantic {

struct Interpreter;

// One step of a code.
enum class StepKind : uint8_t {
  kConstant,       // push value
  kVariable,       // push the scalar at `entry`
  kElement,        // pop the subscript; push the element of the array at `entry`
  kElement2,       // pop two subscripts; push the element
  kNegate,         // the sign before an operand
  kNot,            // NOT
  kBinary,         // pop b, pop a, push a op b
  kVariableConstant,  // push (the scalar at `entry`) op value
  kVariableVariable,  // push (the scalar at `entry`) op (the scalar at `entry2`)
  kFunction,       // replace the top by the function `code` of it
};

struct ExpressionStep {
  StepKind kind;
  uint8_t code;      // the Operator of kBinary and the fused forms; the TokenCode of kFunction
  uint16_t entry;    // a VariableTable entry's offset
  uint16_t entry2;
  uint16_t slot;     // the entry's slot (an array's element count)
  Real value;
};

struct ExpressionRecord {
  uint32_t firstStep = 0;
  uint16_t stepCount = 0;
  uint16_t nesting = 0;       // the deepest expression level inside, relative to the first
  uint32_t variableGeneration = 0;
  uint16_t endKey = 0;        // the token cache entry of the token that ends the expression
  // False: no code can be made, the expression is read by the evaluator;
  // the record keeps only where it ends.
  bool compiled = true;
};

// Every code of the current token cache generation. A cache entry names its
// record by number (index + 1; kNoExpressionCode where none can be made).
constexpr uint32_t kNoExpressionCode = 0xFFFFFFFF;
struct ExpressionCodes {
  uint32_t generation = 0;
  std::vector<ExpressionRecord> records;
  std::vector<ExpressionStep> steps;
};

// The value of the numeric expression at TextPosition by its code, leaving
// the token and TextPosition as reading it would; false (nothing changed)
// when there is no code for it or the code gives up.
bool RunExpressionCode(Interpreter& z, Real& value);
// The same for the code of record `index` of the current generation, known
// to be valid (a decoded statement keeps the numbers of its expressions).
bool RunExpressionRecord(Interpreter& z, uint32_t index, Real& value);

// Where the token that ends the expression at `position` begins, when the
// expression has a record of the current generation, and whether it has a
// code; false otherwise (and `unmakeable` true when it can have none).
bool ExpressionCodeEnd(const Interpreter& z, uint16_t position, uint16_t& end, uint32_t& index, bool& compiled,
                       bool& unmakeable);

// After the expression that began at `position` was read without error:
// makes its code for the next time, unless it has one or cannot have one.
void NoteExpressionRead(Interpreter& z, uint16_t position);

}  // namespace zantic
