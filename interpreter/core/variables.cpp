/*
 * Resolves the current token to a place in the data segment and runs the statements that define,
 * assign, dimension and swap variables. FindVariable picks a table slot, TakeSlot claims it, and
 * the two Slow references turn it into an offset that the executors read or write. Evaluating a
 * subscript, argument or right-hand side scans further tokens, so the slot or location is worked
 * out from z.token first. Kind, name, row length and value sit in z.ds; capacities and element
 * counts sit in z.variables under the same slot number. ClearVariables resets both.
 */
#include "interpreter/core/variables.h"

#include <cstring>

#include "interpreter/builtins/eval_number.h"
#include "interpreter/builtins/eval_string.h"
#include "interpreter/core/errors.h"
#include "interpreter/core/interpreter.h"
#include "interpreter/core/statements.h"

namespace zantic {

namespace {

inline char Upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - ('a' - 'A')) : c; }

uint16_t EntryOffset(int slot) { return uint16_t(dseg::kVariableTable + slot * ventry::kSize); }

VariableKind KindOf(const Interpreter& z, int slot) {
  return VariableKind(z.ds[EntryOffset(slot) + ventry::kKind]);
}

// Words are stored low byte first, and the offset of the high byte wraps within 16 bits.
uint16_t Read16(const Interpreter& z, uint16_t offset) { return uint16_t(z.ds[offset] | z.ds[uint16_t(offset + 1)] << 8); }
void Write16(Interpreter& z, uint16_t offset, uint16_t value) {
  z.ds[offset] = uint8_t(value & 0xFF);
  z.ds[uint16_t(offset + 1)] = uint8_t(value >> 8);
}

uint16_t ValueWord(const Interpreter& z, int slot) { return Read16(z, uint16_t(EntryOffset(slot) + ventry::kValue)); }

bool NameEquals(const Interpreter& z, int slot, const char* name, int length) {
  const uint8_t* stored = z.ds + EntryOffset(slot) + ventry::kName;
  for (int i = 0; i < length; ++i) {
    if (Upper(char(stored[i])) != Upper(name[i])) return false;
  }
  // The stored name must end here too, or "AB" would match an entry named "ABC". A "(" is part of
  // the name, so A and A( are separate entries.
  return stored[length] == 0;
}

// Zeroing the entry first supplies the name's terminator and a zero value. The name must already
// have passed FindVariable's length check, since the copy itself has no bound.
void TakeSlot(Interpreter& z, int slot, VariableKind kind, const char* name, int length) {
  uint16_t entry = EntryOffset(slot);
  std::memset(z.ds + entry, 0, ventry::kSize);
  z.ds[entry + ventry::kKind] = uint8_t(kind);
  std::memcpy(z.ds + entry + ventry::kName, name, size_t(length));
  z.variables.capacity[size_t(slot)] = 0;
  z.variables.elements[size_t(slot)] = 0;
}

// The slot an earlier run of this statement found for the current token.
int CachedSlot(const Interpreter& z) {
  // A slot remembered before the last ClearVariables carries an older generation and counts as
  // unknown, so the name is looked up again.
  return z.token.slotGeneration == z.variables.generation ? z.token.slot : -1;
}

bool EndsWithParen(const Token& t) { return t.length > 0 && t.text[t.length - 1] == '('; }

// The subscripts after an array name (whose "(" the token holds): the element
// index within the array of the entry in `slot`.
uint32_t ReadSubscripts(Interpreter& z, int slot) {
  int64_t i = TruncLong(EvalNumber(z));
  int64_t j = 0;
  Scan(z);
  if (z.token.IsDelimiter(',')) {
    j = TruncLong(EvalNumber(z));
    Scan(z);
  }
  ExpectCurrent(z, ')');
  if (i < 0 || j < 0) RaiseError(z, err::kSubscript);
  // After DIM A(2,3) the row length is 4 and there are 12 elements, so A(1,2) gives 1 * 4 + 2 = 6.
  // With one subscript j stays 0 and the row length is 1, so the index is i itself.
  int64_t rowLength = Read16(z, uint16_t(EntryOffset(slot) + ventry::kRowLength));
  int64_t index = i * rowLength + j;
  if (index >= int64_t(z.variables.elements[size_t(slot)])) RaiseError(z, err::kSubscript);
  return uint32_t(index);
}

// Calls the user function in `slot`: parameters are the program's own global
// variables, the result goes to the one shared result location.
uint16_t CallUserFunction(Interpreter& z, int slot) {
  // Two places in the program text are read in turn through z.textPosition: the argument list at
  // the call and the parameter list in the DEF. Each is saved in its own local before the other is
  // resumed.
  uint16_t caller = z.textPosition;
  uint16_t definition = ValueWord(z, slot);
  // The definition starts right after the name token, so an "=" there means there are no
  // parameters and the caller's position stays untouched.
  if (z.ds[definition] != '=') {
    for (;;) {
      z.textPosition = definition;
      Scan(z);
      uint16_t parameter;
      if (EndsWithParen(z.token)) {
        // A parameter written with a parenthesis is an element or a call; the
        // call of the function itself calls it again before any expression
        // is read, so it is a level of nesting of its own.
        NestingLevel nested(z, z.variables.nesting);
        parameter = NumericRef(z);
      } else {
        parameter = NumericRef(z);
      }
      definition = z.textPosition;
      z.textPosition = caller;
      Real argument = EvalNumber(z);
      // The parameter is written before the next argument is evaluated. With parameters X and Y,
      // the arguments 1 and X therefore give Y the value 1. The old value of X is not put back
      // after the call.
      WriteReal(z, parameter, argument);
      caller = z.textPosition;
      // The separator in the call decides whether the loop goes on, and the definition must then
      // show the same one, so the two lists have to agree in length.
      if (z.ds[caller] == ',') {
        z.textPosition = uint16_t(caller + 1);
        caller = z.textPosition;
        z.textPosition = definition;
        Expect(z, ',');
        definition = z.textPosition;
        continue;
      }
      Expect(z, ')');
      caller = z.textPosition;
      z.textPosition = definition;
      Expect(z, ')');
      definition = z.textPosition;
      break;
    }
  }
  z.textPosition = definition;
  Expect(z, '=');
  Real result = EvalNumber(z);
  // Stored after the whole expression is evaluated, because calls nested in it use this same
  // location. The caller has to read the result before another call replaces it.
  WriteReal(z, dseg::kFunctionResult, result);
  z.textPosition = caller;
  return dseg::kFunctionResult;
}

}  // namespace



int StringLength(const Interpreter& z, uint16_t offset) {
  int n = 0;
  while (z.ds[uint16_t(offset + n)] != 0 && n < 0xFFFF) ++n;
  return n;
}

void StoreString(Interpreter& z, StringLocation target, const char* text, int length) {
  // The terminator needs a byte of its own, so a capacity of 11 takes at most 10 characters. The
  // refusal comes before the buffer is touched.
  if (length >= target.capacity) RaiseError(z, err::kStringTooLong);
  std::memmove(z.ds + target.offset, text, size_t(length));
  z.ds[uint16_t(target.offset + length)] = 0;
}

// Linear probing from the letter's first slot: with five slots a letter, C starts at 10, and a
// sixth C name moves on to slot 15 or beyond. The search stops at the first free entry, so freeing
// a single entry would hide names placed after it. When nothing matches, the free slot is returned
// unclaimed and the caller must take it.
int FindVariable(Interpreter& z, const char* name, int length, bool& found) {
  if (length > kMaxNameLength) RaiseError(z, err::kNameTooLong);
  int letter = Upper(name[0]) - 'A';
  if (letter < 0 || letter > 25) letter = 0;  // names always begin with a letter
  int slot = letter * kSlotsPerLetter;
  for (int probes = 0; probes < kVariableCount; ++probes) {
    uint16_t entry = EntryOffset(slot);
    if (z.ds[entry + ventry::kName] == 0) {
      found = false;
      return slot;
    }
    if (NameEquals(z, slot, name, length)) {
      found = true;
      return slot;
    }
    slot = slot + 1 == kVariableCount ? 0 : slot + 1;
  }
  RaiseError(z, err::kTooManyVariables);
}

uint16_t NumericRefSlow(Interpreter& z) {
  const Token& t = z.token;
  if (t.type != TokenType::kVariable) RaiseError(z, err::kSyntax);
  int slot = CachedSlot(z);
  if (slot < 0) {
    bool found;
    slot = FindVariable(z, t.text, t.length, found);
    if (!found) {
      if (EndsWithParen(t)) RaiseError(z, err::kArrayUndefined);
      TakeSlot(z, slot, VariableKind::kNumber, t.text, t.length);
    }
    // Remembered while z.token is still the variable's own token; reading subscripts or calling a
    // function scans past it.
    RememberSlot(z, slot);
  }
  switch (KindOf(z, slot)) {
    case VariableKind::kNumber:
      return uint16_t(EntryOffset(slot) + ventry::kValue);
    case VariableKind::kNumberArray: {
      uint32_t index = ReadSubscripts(z, slot);
      // The value word of an array holds its block's offset, and numbers take 4 bytes, so index 6
      // lies 24 bytes into the block.
      return uint16_t(ValueWord(z, slot) + index * 4);
    }
    case VariableKind::kUserFunction:
      return CallUserFunction(z, slot);
    default:
      RaiseError(z, err::kTypeMismatch);
  }
}

StringLocation StringRefSlow(Interpreter& z) {
  const Token& t = z.token;
  if (t.type != TokenType::kVariable && t.type != TokenType::kVariableString) RaiseError(z, err::kTypeMismatch);
  int slot = CachedSlot(z);
  bool found = slot >= 0;
  if (!found) slot = FindVariable(z, t.text, t.length, found);
  if (found) RememberSlot(z, slot);
  if (!found) {
    if (EndsWithParen(t)) RaiseError(z, err::kArrayUndefined);
    if (t.type != TokenType::kVariableString) RaiseError(z, err::kTypeMismatch);
    uint16_t capacity = uint16_t(z.variables.stringSize + 1);
    // The buffer is obtained before the slot is taken, so running out of string space leaves the
    // table entry free.
    uint16_t buffer = Allocate(z.heap, capacity);
    if (buffer == 0) RaiseError(z, err::kOutOfStringSpace);
    TakeSlot(z, slot, VariableKind::kString, t.text, t.length);
    Write16(z, uint16_t(EntryOffset(slot) + ventry::kValue), buffer);
    // Kept per variable because a later SSIZE changes stringSize but not buffers that already
    // exist.
    z.variables.capacity[size_t(slot)] = capacity;
    RememberSlot(z, slot);
    return {buffer, capacity};
  }
  switch (KindOf(z, slot)) {
    case VariableKind::kString:
      return {ValueWord(z, slot), z.variables.capacity[size_t(slot)]};
    case VariableKind::kStringArray: {
      uint32_t index = ReadSubscripts(z, slot);
      uint16_t capacity = z.variables.capacity[size_t(slot)];
      return {uint16_t(ValueWord(z, slot) + index * capacity), capacity};
    }
    default:
      RaiseError(z, err::kTypeMismatch);
  }
}

void ClearVariables(Interpreter& z) {
  for (int slot = 0; slot < kVariableCount; ++slot) {
    uint16_t entry = EntryOffset(slot);
    std::memset(z.ds + entry, 0, ventry::kSize);
    z.ds[entry + ventry::kKind] = uint8_t(VariableKind::kNumber);
  }
  z.variables.capacity.fill(0);
  z.variables.elements.fill(0);
  // Without this, a token could go on using a slot that now belongs to another name.
  ++z.variables.generation;
}

void SetStringSize(Interpreter& z, int size) { z.variables.stringSize = uint16_t(size); }

// name = expression (also after LET)
void ExecNumericAssignment(Interpreter& z) {
  // The caller must already have scanned the name. The target's subscripts are evaluated before
  // the right-hand side.
  uint16_t location = NumericRef(z);
  Expect(z, '=');
  WriteReal(z, location, EvalNumber(z));
}

// name$ = expression (also after LET)
void ExecStringAssignment(Interpreter& z) {
  StringLocation target = StringRef(z);
  Expect(z, '=');
  // The result is built apart from the target, so an expression that names the target still reads
  // its old contents.
  char value[kStringWorkingSize];
  int length = EvalString(z, value);
  StoreString(z, target, value, length);
}

// DIM name(m[, n]) [, name(m[, n]) ...]
void ExecDim(Interpreter& z) {
  for (;;) {
    Scan(z);
    const Token& t = z.token;
    if (t.type != TokenType::kVariable && t.type != TokenType::kVariableString) RaiseError(z, err::kNotAVariable);
    bool stringArray = t.type == TokenType::kVariableString;
    bool found;
    int slot = FindVariable(z, t.text, t.length, found);
    if (found) RaiseError(z, err::kDuplicateDefinition);
    // Claimed before the bounds are evaluated: a bound that creates a new variable could otherwise
    // land in this same free slot, and the token holding the name is about to be replaced.
    TakeSlot(z, slot, VariableKind::kNumber, t.text, t.length);
    int64_t m = TruncLong(EvalNumber(z));
    if (m <= 0) RaiseError(z, err::kIllegalFunctionCall);
    int64_t n = 0;
    Scan(z);
    if (z.token.IsDelimiter(',')) {
      n = TruncLong(EvalNumber(z));
      if (n < 0) RaiseError(z, err::kIllegalFunctionCall);
      Scan(z);
    }
    ExpectCurrent(z, ')');
    // Both bounds are below 2^31, so the count fits; the size is worked
    // out only for counts whose block can fit in 16 bits at all.
    int64_t count = (m + 1) * (n + 1);
    int64_t elementSize = stringArray ? z.variables.stringSize + 1 : 4;
    // A count too large for 16 bits gets a size that the next line refuses without calling
    // Allocate.
    int64_t size = count <= 0xFFFF ? count * elementSize : int64_t(0x10000);
    uint16_t block = size <= 0xFFFF ? Allocate(z.heap, uint32_t(size)) : 0;
    if (block == 0) RaiseError(z, err::kOutOfMemory);
    uint16_t entry = EntryOffset(slot);
    z.ds[entry + ventry::kKind] = uint8_t(stringArray ? VariableKind::kStringArray : VariableKind::kNumberArray);
    Write16(z, uint16_t(entry + ventry::kRowLength), uint16_t(n + 1));
    Write16(z, uint16_t(entry + ventry::kValue), block);
    z.variables.capacity[size_t(slot)] = uint16_t(elementSize);
    z.variables.elements[size_t(slot)] = uint32_t(count);
    Scan(z);
    // The token that ends the list belongs to whatever follows the statement, so it is handed
    // back.
    if (!z.token.IsDelimiter(',')) {
      Unread(z);
      return;
    }
  }
}

// SWAP a, b
void ExecSwap(Interpreter& z) {
  Scan(z);
  if (z.token.type == TokenType::kVariableString) {
    StringLocation a = StringRef(z);
    Expect(z, ',');
    Scan(z);
    if (z.token.type != TokenType::kVariableString) RaiseError(z, err::kTypeMismatch);
    StringLocation b = StringRef(z);
    char first[kStringWorkingSize];
    char second[kStringWorkingSize];
    int lengthA = StringLength(z, a.offset);
    int lengthB = StringLength(z, b.offset);
    if (lengthA >= kStringWorkingSize || lengthB >= kStringWorkingSize) RaiseError(z, err::kStringTooLong);
    // Buffers made under different SSIZE values differ in capacity: a string
    // that does not fit its new buffer is refused before anything changes.
    if (lengthA >= b.capacity || lengthB >= a.capacity) RaiseError(z, err::kStringTooLong);
    // Both strings are copied out before either buffer is written, since storing into a overwrites
    // the text b needs.
    std::memcpy(first, z.ds + a.offset, size_t(lengthA));
    std::memcpy(second, z.ds + b.offset, size_t(lengthB));
    StoreString(z, a, second, lengthB);
    StoreString(z, b, first, lengthA);
    return;
  }
  uint16_t a = NumericRef(z);
  Expect(z, ',');
  Scan(z);
  if (z.token.type != TokenType::kVariable) RaiseError(z, err::kTypeMismatch);
  uint16_t b = NumericRef(z);
  // Both values are read before the first write, or a's old value would be lost.
  Real va = ReadReal(z, a);
  Real vb = ReadReal(z, b);
  WriteReal(z, a, vb);
  WriteReal(z, b, va);
}

namespace {
void AddToVariable(Interpreter& z, Real amount) {
  Scan(z);
  // The location is resolved once for both the read and the write, so subscripts are evaluated a
  // single time.
  uint16_t location = NumericRef(z);
  Expect(z, ')');
  WriteReal(z, location, ReadReal(z, location) + amount);
}
}  // namespace

// INCR(name)
void ExecIncr(Interpreter& z) { AddToVariable(z, 1.0f); }

// DECR(name)
void ExecDecr(Interpreter& z) { AddToVariable(z, -1.0f); }

// SSIZE = n
void ExecSsize(Interpreter& z) {
  Expect(z, '=');
  int32_t n = TruncLong(EvalNumber(z));
  if (n < 1 || n > z.profile.maxStringSize) RaiseError(z, err::kIllegalFunctionCall);
  // Applies to strings and string arrays created from now on; existing ones keep their capacity.
  SetStringSize(z, n);
}

// DEF name[(param[, param ...])] = expression, and DEF SEG = n
void ExecDef(Interpreter& z) {
  Scan(z);
  const Token& t = z.token;
  if (t.type == TokenType::kCommand && t.code == tc::kSeg) {
    Expect(z, '=');
    z.access.memorySegment = uint16_t(TruncInt(EvalNumber(z)));
    return;
  }
  if (t.type != TokenType::kVariable && t.type != TokenType::kVariableString) RaiseError(z, err::kSyntax);
  bool found;
  int slot = FindVariable(z, t.text, t.length, found);
  if (found) RaiseError(z, err::kSyntax);
  TakeSlot(z, slot, VariableKind::kUserFunction, t.text, t.length);
  // Stores where the text continues after the name: at the first parameter, or at the "=" when
  // there is none. The rest of the line is skipped here and read at each call.
  Write16(z, uint16_t(EntryOffset(slot) + ventry::kValue), z.textPosition);
  SkipLine(z);
}

}  // namespace zantic
