/*
 * Turns an error number into a message and a place in the program text, then either enters the
 * program's trap or reports and ends the run. RaiseError is the hub: it takes the position from
 * the current token, has ComputePosition fill in line, column and offset, and copies the text from
 * ErrorMessage into z.error. Control leaves it by exception, StatementRestart for a trapped error
 * and ProcessExit for a reported one. A report written to the console also leaves its position
 * behind, from which ReportedSourceLine later draws the source line and caret.
 */
#include "interpreter/core/errors.h"

#include <cstdio>
#include <cstring>

#include "interpreter/core/control_flow.h"
#include "interpreter/core/interpreter.h"
#include "platform/terminal_presenter.h"
#include "interpreter/core/reentry.h"
#include "interpreter/core/bios_calls.h"
#include "interpreter/portfolio/portfolio_services.h"
#include "interpreter/portfolio/system_integration.h"
#include "platform/host_keyboard.h"
#include "platform/host_signals.h"

namespace zantic {

namespace {

struct ErrorText {
  int number;
  const char* text;
};

// The numbers with a message of their own; every other number of 0..76 has
// its own number, written in decimal, as its message.
constexpr ErrorText kErrorTexts[] = {
    {1, "NEXT without FOR"},
    {2, "Syntax Error"},
    {3, "RETURN without GOSUB"},
    {4, "Out of DATA"},
    {5, "Illegal Function Call"},
    {6, "Overflow"},
    {7, "Out of Memory"},
    {8, "Undefined Line Number"},
    {9, "Subscript Out of Range"},
    {10, "Duplicate Definition"},
    {11, "Division by Zero"},
    {13, "Type Mismatch"},
    {14, "Out of String Space"},
    {15, "String Too Long"},
    {18, "Undefined User Function"},
    {19, "No RESUME"},
    {20, "RESUME without Error"},
    {22, "Missing Operand"},
    {26, "FOR without NEXT"},
    {29, "WHILE without WEND"},
    {30, "WEND without WHILE"},
    {31, "Array Undefined"},
    {32, "Not A Variable"},
    {33, "Too Many Line Numbers"},
    {34, "Duplicate Line Number"},
    {35, "Too Many Nested FORs"},
    {36, "Too Many Nexted GOSUBs"},
    {37, "Name/Line Number Too Long"},
    {38, "BREAK"},
    {39, "Portfolio Only"},
    {40, "Not A Lotus File"},
    {41, "Too Many Nested WHILEs"},
    {42, "UNTIL without REPEAT"},
    {43, "Too many Nested REPEATs"},
    {44, "Too Many Variables"},
    {51, "Internal Error"},
    {52, "Bad File Number"},
    {53, "File Not Found"},
    {54, "Bad File Mode"},
    {55, "File Already Open"},
    {61, "Disk Full"},
    {62, "Input Past End"},
    {73, "Advanced Feature"},
    {76, "Path Not Found"},
};

// Starting from 0, each number must exceed the one before, which rules out duplicates and an entry
// for 0; a misplaced line in the table fails the build.
constexpr bool TextsAscendAndFitTheTable() {
  int previous = 0;
  for (const ErrorText& e : kErrorTexts) {
    if (e.number <= previous || e.number > kHighestErrorNumber) return false;
    previous = e.number;
  }
  return true;
}
static_assert(TextsAscendAndFitTheTable());

constexpr const char* kExpectedText = " expected";

// Where a Portfolio report's message window stands (from 0).
constexpr int kReportRow = 3;
constexpr int kReportColumn = 3;

}  // namespace

// The result is either a static text or numberBuffer itself, so it may live no longer than the
// caller's buffer, which needs 12 bytes: "-2147483648" and its final zero.
const char* ErrorMessage(int n, char* numberBuffer) {
  if (n == kExpectedError) return kExpectedText;
  for (const ErrorText& e : kErrorTexts) {
    if (e.number == n) return e.text;
  }
  std::snprintf(numberBuffer, 12, "%d", n);
  return numberBuffer;
}

const char* ErrorMessageText(const Interpreter& z) { return z.error.message; }

void ComputePosition(Interpreter& z, uint16_t position) {
  uint16_t start = z.program.start;
  uint16_t line = 1;
  uint16_t lineStart = start;
  if (position >= start) {
    for (uint16_t p = start; p != position; ++p) {
      if (z.ds[p] == '\r') {
        ++line;
        lineStart = uint16_t(p + 1);
      }
    }
  }
  z.error.currentLine = line;
  z.error.column = uint16_t(position - lineStart);
  z.error.textOffset = uint16_t(position - start);
}

std::string ReportedSourceLine(const Interpreter& z) {
  if (!z.error.reported || z.program.start == kNoPosition) return "";
  uint16_t start = z.program.start;
  uint16_t end = uint16_t(start + z.program.length);
  uint16_t at = z.error.reportedPosition;
  // at may equal end, so an error at the very end of the text still gets its line and caret.
  if (at < start || at > end) return "";
  uint16_t from = at;
  while (from > start && z.ds[from - 1] != '\r' && z.ds[from - 1] != '\n') --from;
  uint16_t to = at;
  while (to < end && z.ds[to] != '\r' && z.ds[to] != '\n' && z.ds[to] != 0) ++to;
  std::string line = "  ";
  std::string caret = "  ";
  for (uint16_t p = from; p < to; ++p) {
    uint8_t c = z.ds[p];
    if (c == '\t') {
      line += '\t';
    } else {
      const Utf8Glyph& glyph = Cp437Glyph(c);
      line.append(glyph.bytes, glyph.length);
    }
    // Tabs are repeated in the caret line, so the caret lands under the right character whatever
    // the terminal's tab width.
    if (p < at) caret += c == '\t' ? '\t' : ' ';
  }
  return line + "\n" + caret + "^\n";
}

[[noreturn]] void RaiseError(Interpreter& z, int n) {
  RestoreVideoMode(z);
  // The throw below skips the rest of a running LPRINT statement, so its flag is cleared here.
  z.output.lprintMode = false;
  z.textPosition = z.token.start;
  if (z.run.evalPosition != kNoPosition) {
    // An error in evaluated text counts at the EVAL statement.
    z.textPosition = z.run.evalPosition;
    // Cleared so that a later error is not placed at this EVAL.
    z.run.evalPosition = kNoPosition;
  }
  ComputePosition(z, z.textPosition);
  if (z.output.screenColumnCount != 0) {
    z.console.LineEnd();
    z.output.screenColumnCount = 0;
  }
  char numberBuffer[16];
  // -1 without a character (ERROR -1) is reported by its number, as the
  // numbers beyond the table are.
  bool expected = n == kExpectedError && z.error.expectedChar != 0;
  z.error.number = int16_t(n);
  z.error.line = z.error.currentLine;
  // Copied, since the message may lie in the local numberBuffer and ERMSG$ reads it after this
  // call is gone.
  std::snprintf(z.error.message, sizeof z.error.message, "%s",
                expected || n != kExpectedError ? ErrorMessage(n, numberBuffer) : "-1");

  if (z.error.trapOn && z.error.handlerActive == 0) {
    // Set before the jump: if JumpToLine raises an error itself, the nested call finds the handler
    // active and reports instead of entering the trap again.
    z.error.handlerActive = 1;
    z.textPosition = z.error.trapPosition;
    JumpToLine(z);
    throw StatementRestart{};
  }

  char report[160];
  if (!z.run.portfolioMode || z.run.editorMode) {
    if (expected) {
      std::snprintf(report, sizeof report, "%c expected in %d at %d : %u", z.error.expectedChar,
                    z.error.currentLine, z.error.column, unsigned(z.error.textOffset));
    } else {
      std::snprintf(report, sizeof report, "%s in %d at %d : %u", z.error.message, z.error.currentLine,
                    z.error.column, unsigned(z.error.textOffset));
    }
    z.console.Write(report);
    z.error.reported = true;
    z.error.reportedPosition = z.textPosition;
  } else {
    int length;
    if (expected) {
      length = std::snprintf(report, sizeof report, "%c expected in %d", z.error.expectedChar, z.error.currentLine);
    } else {
      length = std::snprintf(report, sizeof report, "%s in %d", z.error.message, z.error.currentLine);
    }
    // snprintf returns the length the full text would have had; a cut report holds 159 characters.
    if (length >= int(sizeof report)) length = int(sizeof report) - 1;
    // The window waits for a key. When piped keys are used up, or Ctrl-C is
    // pressed, the report ends the run as it would after the key: never an
    // error raised inside the report.
    try {
      ShowMessageWindow(z, kReportRow, kReportColumn, report, length);
    } catch (const InputExhausted&) {
    } catch (const BreakWhileWaiting&) {
      // A stop signal ends the run with 128 plus its number, so signal 2 gives status 130.
      if (int signal = StopSignal()) throw ProcessExit{128 + signal};
      TakeBreak();
    }
    if (z.run.rememberedFileStart) ErrorHandOff(z);
  }
  throw ProcessExit{1};
}

}  // namespace zantic
