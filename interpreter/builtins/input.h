// INPUT and LINE INPUT: values into variables from the keyboard, one typed
// line per variable, or from an open file, field by field (the field rules
// are in input.cpp). The executors are declared in statements.h; a number is
// read from the text as VAL( reads it (LeadingNumber, numeric_functions.h).
#pragma once

namespace zantic {

struct Interpreter;

// A typed line holds up to 254 characters before the Enter key, as the DOS
// buffered input with its 255-byte buffer allowed.
constexpr int kMaxTypedLine = 254;

// One typed line as INPUT reads it: the keys typed ahead are dropped (the
// BIOS keyboard buffer emptied), the line is read with the DOS buffered input,
// which echoes and edits it, and the screen line end is written. `line` holds
// kMaxTypedLine + 1 bytes; the count of characters is returned (no
// terminator is written). Raises error 62 at the end of piped input.
int ReadKeyboardLine(Interpreter& z, char* line);

}  // namespace zantic
