// Output: PRINT (also "?"), LPRINT and WRITE, which share one routine that
// sends each item to its destination right after evaluating it; NUMFMT, the
// number format of every number turned into text; and the printer statements
// PRINTER, FORMFEED and LPCHR$(. The executors are declared in statements.h.
//
// The output counters and settings live in OutputState (interpreter.h):
// NumberFormat, PrinterColumn (LPOS(), PrinterEcho (PRINTER), ScreenColumnCount
// (read by the error report) and the LPRINT mode flag.
#pragma once

#include <cstddef>

namespace zantic {

struct Interpreter;

// Writes bytes to PrinterChannel unchanged; PrinterColumn grows by their count.
// Without a printer device on the host the bytes are dropped, the count still
// grows.
void WriteToPrinter(Interpreter& z, const char* bytes, size_t length);

// The printer's line end, line feed then carriage return; PrinterColumn := 0.
void PrinterLineEnd(Interpreter& z);

}  // namespace zantic
