// File input and output: the FileTable of ten slots, file numbers, OPEN and
// CLOSE.
#pragma once

namespace zantic {

struct Interpreter;

// Empties the ten slots without closing what they hold (RUN).
void ResetFileSlots(Interpreter& z);

}  // namespace zantic
