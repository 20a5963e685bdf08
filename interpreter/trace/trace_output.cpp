#include "interpreter/trace/trace_output.h"

#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "interpreter/core/bios_calls.h"
#include "interpreter/core/interpreter.h"
#include "interpreter/core/reentry.h"
#include "platform/bios_services.h"
#include "platform/host_keyboard.h"
#include "platform/host_signals.h"
#include "platform/terminal_presenter.h"

namespace zantic {

namespace {

constexpr uint8_t kAttribute = 0x07;
constexpr uint8_t kEscape = 0x1B;
// Each step of the speed digit waits a quarter of a second.
constexpr uint16_t kDelayStep = 250;

constexpr Console::Window kProgramPane{pane::kTop, pane::kProgramLeft, pane::kBottom, pane::kProgramRight};
constexpr Console::Window kTracePane{pane::kTop, pane::kTraceLeft, pane::kBottom, pane::kTraceRight};
constexpr Console::Window kLinePane{pane::kLineTop, 0, pane::kLineBottom, pane::kLineRight};
constexpr int kTracePaneWidth = pane::kTraceRight - pane::kTraceLeft + 1;

struct ClassName {
  TokenType type;
  const char* name;
};
constexpr ClassName kClassNames[] = {
    {TokenType::kDelimiter, "Delimiter"}, {TokenType::kVariable, "Variable"},
    {TokenType::kNumber, "Number"},       {TokenType::kCommand, "Command"},
    {TokenType(5), "String"},             {TokenType::kQuote, "Quote"},
    {TokenType::kFunction, "Function"},   {TokenType::kVariableString, "Variable$"},
    {TokenType::kFunctionString, "Function$"},
};

// Where output goes while a pane other than the program pane is written:
// the program pane's cursor is noted and given back afterwards.
class ProgramPaneHold {
 public:
  explicit ProgramPaneHold(Console& console) : console_(console), row_(console.Row()), column_(console.Column()) {}
  ~ProgramPaneHold() {
    console_.SetWindow(kProgramPane);
    console_.SetCursor(row_, column_);
  }
  ProgramPaneHold(const ProgramPaneHold&) = delete;
  ProgramPaneHold& operator=(const ProgramPaneHold&) = delete;

 private:
  Console& console_;
  int row_, column_;
};

void PutText(Console& console, int row, int column, const char* text) {
  console.SetWindow(Console::Window{row, 0, row, pane::kLineRight});
  console.SetCursor(row, column);
  console.Draw(text, std::strlen(text));
}

void WriteStatus(Interpreter& z) {
  char speed[] = "Speed : ?";
  char level[] = "Level : ?";
  speed[8] = z.trace.speed;
  level[8] = char('@' + z.trace.level);
  PutText(z.console, pane::kStatusRow, pane::kSpeedColumn, speed);
  PutText(z.console, pane::kStatusRow, pane::kLevelColumn, level);
  z.console.presenter().ScreenChanged();
}

// Waits `milliseconds`, shown on the screen first; a break or stop signal
// ends the wait early, for the main loop to act on.
void Wait(Interpreter& z, uint16_t milliseconds) {
  FlushTraceLog(z.trace);
  z.console.Flush();
  struct timespec rest = {milliseconds / 1000, long(milliseconds % 1000) * 1'000'000L};
  while (::nanosleep(&rest, &rest) != 0) {
    if (errno != EINTR || BreakPending() || StopSignal()) return;
  }
}

// A key through the keyboard service, waiting for it; false when none can
// come (piped keys used up) or a break came first, which the main loop then
// takes.
bool WaitForKey(Interpreter& z, uint16_t& key) {
  FlushTraceLog(z.trace);
  z.console.Flush();
  Registers r;
  r.set_ah(0x00);
  try {
    z.machine.Interrupt(0x16, r);
  } catch (const InputExhausted&) {
    return false;
  } catch (const BreakWhileWaiting&) {
    return false;
  }
  key = r.ax;
  return true;
}

// Level C reports every token the tokenizer reads: the token cache, which
// would hand back tokens without reading them, stands aside meanwhile.
void SetLevel(Interpreter& z, int level) {
  bool tokensBefore = z.trace.level >= kTokenLevel;
  z.trace.level = level;
  bool tokensNow = level >= kTokenLevel;
  if (tokensBefore == tokensNow || z.program.start == kNoPosition) return;
  ResetTokenCache(z, z.program.start, z.program.length);
}

// The status row, served after each trace line: the speed and level shown,
// the delay, then one waiting key taken.
void ServeStatusRow(Interpreter& z) {
  TraceState& trace = z.trace;
  WriteStatus(z);
  if (trace.delay != 0) Wait(z, trace.delay);
  if (!KeyAvailable(z)) return;
  uint16_t key = 0;
  if (!WaitForKey(z, key)) return;
  uint8_t c = uint8_t(key & 0xFF);
  if (c == kEscape) throw ProcessExit{1};
  if (c == ' ') {
    trace.savedSpeed = trace.speed;
    trace.speed = '*';
  } else if (c == '0') {
    trace.speed = '0';
    trace.delay = 0;
  } else if (c >= '1' && c <= '9') {
    trace.speed = char(c);
    trace.delay = uint16_t((c - '0') * kDelayStep);
  } else if ((c >= 'A' && c <= 'C') || (c >= 'a' && c <= 'c')) {
    SetLevel(z, (c & 0x1F));
  }
  WriteStatus(z);
  if (trace.speed == '*') {
    WaitForKey(z, key);  // the key is dropped
    trace.speed = trace.savedSpeed;
  }
}

// The log is UTF-8 text, one line a trace line: characters of code page 437
// beyond ASCII, and the control characters a text may hold, as their glyphs.
void LogPiece(TraceState& trace, const char* text, size_t length) {
  if (!trace.logToStandardError) return;
  for (size_t i = 0; i < length; ++i) {
    uint8_t byte = uint8_t(text[i]);
    if (byte >= 0x20 && byte < 0x7F) {
      trace.logLine += char(byte);
    } else {
      const Utf8Glyph& glyph = Cp437Glyph(byte);
      trace.logLine.append(glyph.bytes, glyph.length);
    }
    ++trace.logColumn;
  }
}

// The log's lines are written out a few kilobytes at a time, and whenever
// the trace waits and at the end of the run.
constexpr size_t kLogChunk = 8192;

void WriteLogLine(TraceState& trace) {
  if (!trace.logToStandardError) return;
  trace.logLine += '\n';
  trace.logPending += trace.logLine;
  trace.logLine.clear();
  trace.logColumn = 0;
  if (trace.logPending.size() >= kLogChunk) FlushTraceLog(trace);
}

}  // namespace

void FlushTraceLog(TraceState& trace) {
  const char* data = trace.logPending.data();
  size_t length = trace.logPending.size();
  while (length > 0) {
    ssize_t n = ::write(STDERR_FILENO, data, length);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;  // no log: the run goes on
    }
    data += n;
    length -= size_t(n);
  }
  trace.logPending.clear();
}

namespace {

// The current line of a text position: one more than the carriage returns
// before it, counted from the last answer to the new position, forward or
// back, so that a loop costs only its own length.
int CurrentLine(Interpreter& z, uint16_t position) {
  TraceState& trace = z.trace;
  uint16_t start = z.program.start;
  if (position < start) return 1;
  if (trace.lineStart != start || trace.linePosition < start) {
    trace.lineStart = start;
    trace.linePosition = start;
    trace.lineNumber = 1;
  }
  for (uint16_t p = trace.linePosition; p < position; ++p) {
    if (z.ds[p] == '\r') ++trace.lineNumber;
  }
  for (uint16_t p = position; p < trace.linePosition; ++p) {
    if (z.ds[p] == '\r') --trace.lineNumber;
  }
  trace.linePosition = position;
  return trace.lineNumber;
}

}  // namespace

void SetTraceStart(TraceState& trace, char speed, int level) {
  trace.speed = trace.savedSpeed = speed;
  trace.delay = uint16_t((speed - '0') * kDelayStep);
  trace.level = level;
}

const char* TokenClassName(uint8_t type) {
  for (const ClassName& row : kClassNames) {
    if (uint8_t(row.type) == type) return row.name;
  }
  return "";
}

void DrawPaneLayout(Interpreter& z) {
  Console& console = z.console;
  console.SetWholeScreenWindow();
  console.Clear();
  for (int row = pane::kTop; row <= pane::kBottom; ++row) {
    console.PutCell(row, pane::kDividerColumn, kVerticalLine, kAttribute);
  }
  for (int column = 0; column <= pane::kLineRight; ++column) {
    console.PutCell(pane::kStatusRow, column, column == pane::kDividerColumn ? kJunction : kHorizontalLine,
                    kAttribute);
  }
  console.SetWindow(kProgramPane);
  console.SetCursor(pane::kTop, pane::kProgramLeft);
  z.trace.column = z.trace.row = 1;
}

void TraceOutput(Interpreter& z, int level, const char* text, bool endsLine) {
  TraceState& trace = z.trace;
  if (level > trace.level) return;
  Console& console = z.console;
  {
    ProgramPaneHold hold(console);
    console.SetWindow(kTracePane);
    console.SetCursor(pane::kTop + trace.row - 1, pane::kTraceLeft + trace.column - 1);
    if (text[0] == '\t') {
      // To the next multiple of 8 of the pane's columns; a stop beyond the
      // pane's edge is no place to go, and the cursor stays.
      int target = trace.column + 8 - trace.column % 8;
      if (target <= kTracePaneWidth) console.SetCursor(console.Row(), pane::kTraceLeft + target - 1);
      if (trace.logToStandardError) {
        size_t column = trace.logColumn + 1;
        size_t target = column + 8 - column % 8 - 1;
        trace.logLine.append(target - trace.logColumn, ' ');
        trace.logColumn = target;
      }
    } else if (text[0] == '\r') {
      console.Draw("EOL", 3);
      LogPiece(trace, "EOL", 3);
    } else {
      size_t length = std::strlen(text);
      console.Draw(text, length);
      LogPiece(trace, text, length);
    }
    if (endsLine) console.Draw("\n\r", 2);
    trace.row = console.Row() - pane::kTop + 1;
    trace.column = console.Column() - pane::kTraceLeft + 1;
    if (endsLine) {
      WriteLogLine(trace);
      ServeStatusRow(z);
    }
  }
}

void TraceToken(Interpreter& z) {
  if (z.trace.level < kTokenLevel || z.trace.quietTokens) return;
  const Token& t = z.token;
  char text[kTokenTextCapacity + 1];
  size_t length = t.length < kTokenTextCapacity ? t.length : kTokenTextCapacity;
  std::memcpy(text, t.text, length);
  text[length] = 0;
  char brackets[16];
  std::snprintf(brackets, sizeof brackets, "[%s]", TokenClassName(uint8_t(t.type)));
  TraceOutput(z, kTokenLevel, "  Token : ", false);
  TraceOutput(z, kTokenLevel, text, false);
  TraceOutput(z, kTokenLevel, "\t", false);
  TraceOutput(z, kTokenLevel, brackets, true);
}

void TraceCommand(Interpreter& z) {
  const Token& t = z.token;
  char text[32];
  size_t length = t.length < 16 ? t.length : 16;  // no keyword is longer
  std::memcpy(text, "Command : ", 10);
  std::memcpy(text + 10, t.text, length);
  text[10 + length] = 0;
  TraceLine(z, kStartLevel, text);
}

void ServeLinePane(Interpreter& z) {
  char copy[pane::kLineCopy + 1];
  int n = 0;
  const uint8_t* ds = z.ds;
  for (uint16_t p = z.textPosition; n < pane::kLineCopy && ds[p] != 0 && ds[p] != '\r'; ++p) copy[n++] = char(ds[p]);
  if (n == 0) return;
  copy[n] = 0;
  Console& console = z.console;
  ProgramPaneHold hold(console);
  console.SetWindow(kLinePane);
  // A line end on the pane's second row scrolls the previous display up.
  // (the scroll leaves the new bottom row clear, at its column 1).
  console.SetCursor(pane::kLineBottom, 0);
  console.Draw("\r\n", 2);
  char number[16];
  int length = 0;
  number[length++] = '[';
  char digits[12];
  int count = 0;
  for (int line = CurrentLine(z, z.textPosition); line > 0 || count == 0; line /= 10) digits[count++] = char('0' + line % 10);
  while (count > 0) number[length++] = digits[--count];
  number[length++] = ']';
  number[length++] = ' ';
  console.Draw(number, size_t(length));
  console.Draw(copy, size_t(n));
}

}  // namespace zantic
