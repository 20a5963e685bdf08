// The trace build's screen panes and its running account of the
// interpreter's work: the program pane (the program's own output), the trace
// pane (start-up steps, statements, expressions, tokens), the status row with
// the trace speed and level, which keys change while the program runs, and
// the line pane with the statement about to run.
#pragma once

#include <cstdint>
#include <string>

namespace zantic {

struct Interpreter;

// The panes on the 80 x 25 text screen, rows and columns from 0.
namespace pane {
constexpr int kProgramLeft = 0, kProgramRight = 44, kTop = 0, kBottom = 21;
constexpr int kDividerColumn = 45;
constexpr int kTraceLeft = 46, kTraceRight = 79;
constexpr int kStatusRow = 22;
constexpr int kLineTop = 23, kLineBottom = 24, kLineRight = 79;
constexpr int kSpeedColumn = 4, kLevelColumn = 19;
// The line pane shows at most this many characters of the text.
constexpr int kLineCopy = 78;
}  // namespace pane

// Box characters of code page 437.
constexpr uint8_t kVerticalLine = 0xB3;
constexpr uint8_t kHorizontalLine = 0xC4;
constexpr uint8_t kJunction = 0xC1;

// The trace state; it lives for the whole run and changes only through the
// keys of the status row.
struct TraceState {
  bool panes = false;   // the trace build: the screen is split into panes
  int level = 0;        // 1..3 (A, B, C), 3 at start; 0 without the panes
                        // (zantic), so that no message is ever written
  char speed = '4';     // '0'..'9', '*' while paused
  uint16_t delay = 1000;  // milliseconds after each trace line: speed x 250
  char savedSpeed = '4';
  int column = 1, row = 1;  // the trace cursor in the trace pane, from 1
  // Each trace line is also written to standard error (the host's log, when
  // standard output is no terminal).
  bool logToStandardError = false;
  std::string logLine;     // the trace line being written, UTF-8
  size_t logColumn = 0;    // its length in characters
  std::string logPending;  // whole lines not yet written out
  // The scan for line numbers and DATA reads tokens unreported.
  bool quietTokens = false;
  // The line pane's last current line: the text position it was counted to.
  uint16_t lineStart = 0, linePosition = 0;
  int lineNumber = 1;
};

// The levels of the messages.
constexpr int kStartLevel = 1;       // start-up steps and statements
constexpr int kExpressionLevel = 2;  // each expression evaluation
constexpr int kTokenLevel = 3;       // each token

// Sets the start values (speed '0'..'9', level 1..3) before the run.
void SetTraceStart(TraceState& trace, char speed, int level);

// Clears the screen and draws the layout; the program pane becomes the
// current text window.
void DrawPaneLayout(Interpreter& z);

// The trace output operation: one piece of a trace line at `level`, which
// `endsLine` closes (the status row is served then).
void TraceOutput(Interpreter& z, int level, const char* text, bool endsLine);
// A whole trace line.
inline void TraceLine(Interpreter& z, int level, const char* text) { TraceOutput(z, level, text, true); }

// The token the tokenizer has just read, at level 3.
void TraceToken(Interpreter& z);
// "Command : " and the keyword, before a statement's dispatch.
void TraceCommand(Interpreter& z);
// The statement about to run, in the line pane.
void ServeLinePane(Interpreter& z);

// Writes out the log lines kept back (at the end of the run).
void FlushTraceLog(TraceState& trace);

// The class name of a TokenType, "" for any other.
const char* TokenClassName(uint8_t type);

}  // namespace zantic
