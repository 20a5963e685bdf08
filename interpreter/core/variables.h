// Variables, arrays and assignment: the VariableTable of 131 entries in the
// data segment, hashed by first letter with five slots a letter, and the two
// references through which expressions and statements reach a variable.
#pragma once

#include <array>
#include <cstdint>

#include "interpreter/core/limits.h"
#include "interpreter/core/numeric.h"

namespace zantic {

struct Interpreter;

enum class VariableKind : uint8_t {
  kUserFunction = 14,
  kNumber = 15,  // also the kind of a free entry
  kNumberArray = 16,
  kString = 17,
  kStringArray = 18,
};

// One entry in the data segment, 16 bytes: kind, name (8 characters and a
// terminator), row length, value. VARPTR of a scalar points at its value.
namespace ventry {
constexpr uint16_t kSize = 16;
constexpr uint16_t kKind = 0;
constexpr uint16_t kName = 1;
constexpr uint16_t kRowLength = 10;
constexpr uint16_t kValue = 12;
}  // namespace ventry

// What the table keeps beside the entries: the capacity of each string
// buffer as it was made, and each array's element count.
struct VariableTable {
  uint16_t stringSize = kDefaultStringSize;  // SSIZE
  uint32_t generation = 1;  // moves on at every clearing: remembered slots are dropped
  // Expressions being evaluated one inside another (parentheses, arguments,
  // string operands, user function calls): counted so that a function that
  // calls itself ends in an error instead of exhausting the host stack.
  uint16_t nesting = 0;
  std::array<uint16_t, kVariableCount> capacity{};
  std::array<uint32_t, kVariableCount> elements{};
};

// A string's storage: its buffer offset and its capacity in bytes (the
// terminator included).
struct StringLocation {
  uint16_t offset;
  uint16_t capacity;
};

// The entry of `name` (length characters): its slot and whether it exists.
// Raises 37 for a name of more than 8 characters and 44 for a full table.
int FindVariable(Interpreter& z, const char* name, int length, bool& found);

// The location of a numeric value for the current Variable token: a scalar
// (made when new), an array element (subscripts read) or a user function's
// result (the function called).
// The common case, a scalar whose slot the token cache holds, is inline
// (interpreter.h); NumericRefSlow does the rest.
inline uint16_t NumericRef(Interpreter& z);
uint16_t NumericRefSlow(Interpreter& z);
// The string buffer for the current Variable$ token (or string array element).
// The common case, a string scalar whose slot the token cache holds, is
// inline (interpreter.h); StringRefSlow does the rest.
inline StringLocation StringRef(Interpreter& z);
StringLocation StringRefSlow(Interpreter& z);

// A Real in the data segment (inline: interpreter.h).
inline Real ReadReal(const Interpreter& z, uint16_t offset);
inline void WriteReal(Interpreter& z, uint16_t offset, Real value);
// Copies a string into a variable's buffer; error 15 when it does not fit.
void StoreString(Interpreter& z, StringLocation target, const char* text, int length);
int StringLength(const Interpreter& z, uint16_t offset);

// Frees every entry (start and RUN).
void ClearVariables(Interpreter& z);
void SetStringSize(Interpreter& z, int size);

}  // namespace zantic
