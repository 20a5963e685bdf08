#include "interpreter/core/main_loop.h"

#include <cstdio>
#include <cstring>

#include "interpreter/builtins/eval_number.h"
#include "interpreter/builtins/files.h"
#include "interpreter/core/control_flow.h"
#include "interpreter/core/bios_calls.h"
#include "interpreter/core/errors.h"
#include "interpreter/core/interpreter.h"
#include "interpreter/core/numeric.h"
#include "interpreter/core/reentry.h"
#include "interpreter/core/statement_records.h"
#include "interpreter/core/statements.h"
#include "interpreter/core/variables.h"
#include "interpreter/portfolio/portfolio_services.h"
#include "interpreter/portfolio/system_integration.h"
#include "platform/host_keyboard.h"
#include "platform/host_signals.h"

namespace zantic {

// The notice keeps the line within the Portfolio's 40 columns.
const char kBanner[] = "ZANTIC ver 4.91  BASIC for Linux";

namespace {

bool SameIgnoringCase(const std::string& a, const char* b) {
  if (a.size() != std::strlen(b)) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'a' && c <= 'z') c = char(c - ('a' - 'A'));
    if (c != b[i]) return false;
  }
  return true;
}

// The dispatch table by TokenCode; codes no statement has stay empty.
constexpr auto MakeStatementTable() {
  std::array<Executor, 256> table{};
#define ZANTIC_TABLE_ROW(code, name) table[code] = &Exec##name;
  ZANTIC_STATEMENTS(ZANTIC_TABLE_ROW)
#undef ZANTIC_TABLE_ROW
  return table;
}
constexpr std::array<Executor, 256> kStatementTable = MakeStatementTable();
static_assert(kStatementTable[tc::kThen] == nullptr && kStatementTable[tc::kTo] == nullptr &&
              kStatementTable[tc::kStep] == nullptr && kStatementTable[tc::kSeg] == nullptr &&
              kStatementTable[tc::kUsing] == nullptr && kStatementTable[tc::kInterrupt] == nullptr &&
              kStatementTable[9] == nullptr && kStatementTable[10] == nullptr &&
              kStatementTable[24] == nullptr && kStatementTable[32] == nullptr && kStatementTable[73] == nullptr);

// Ctrl-C on a PC ends the run as DOS did: "^C" on the screen and the end of
// the process; a stop signal ends it too. Both leave the terminal restored.
void CheckHostBreak(Interpreter& z) {
  if (int status = InsistedStatus()) throw ProcessExit{status};
  if (int signal = StopSignal()) throw ProcessExit{128 + signal};
  if (!z.run.portfolioMode && TakeBreak()) {
    z.console.Write("^C", 2);
    z.console.LineEnd();
    throw ProcessExit{130};
  }
}

void Trace(Interpreter& z) {
  ComputePosition(z, z.textPosition);
  if (z.error.currentLine != z.run.lastTracedLine) {
    char text[16];
    int n = std::snprintf(text, sizeof text, "[%d]", z.error.currentLine);
    z.console.Write(text, size_t(n));
    z.run.lastTracedLine = z.error.currentLine;
  }
}

void DispatchCommand(Interpreter& z) {
  Executor exec = kStatementTable[z.token.code];
  if (exec == nullptr) RaiseError(z, err::kSyntax);
  exec(z);
}

// A pass read from the text: the line ends, colons and line numbers before
// the statement, then the statement by its executor.
void ReadStatement(Interpreter& z) {
  z.run.statementStart = z.textPosition;
  for (;;) {
    do {
      if (z.trace.panes) ServeLinePane(z);
      Scan(z);
    } while (z.token.code == tc::kLineEnd || z.token.code == tc::kColon);
    // A number (a line number) takes a pass of its own. With the trace off
    // nothing tells that pass from the next one, so the next one follows here.
    if (z.token.type != TokenType::kNumber || z.run.traceSwitch || z.trace.panes) break;
    z.run.statementStart = z.textPosition;
  }

  switch (z.token.type) {
    case TokenType::kEndOfText:
      if (z.run.evalPosition != kNoPosition) {
        z.textPosition = z.run.evalPosition;
        z.run.evalPosition = kNoPosition;
        return;
      }
      EndProgram(z);
    case TokenType::kDelimiter:
    case TokenType::kQuote:
    case TokenType::kFunctionString:
      if (z.token.code == tc::kMidS) {
        ExecMidAssignment(z);
        return;
      }
      RaiseError(z, err::kSyntax);
    case TokenType::kVariable:
      ExecNumericAssignment(z);
      return;
    case TokenType::kNumber:
      return;  // a line number
    case TokenType::kCommand:
      if (z.trace.panes) TraceCommand(z);
      DispatchCommand(z);
      return;
    case TokenType::kFunction:
      if (z.token.code == tc::kScreen) {
        ExecScreen(z);
        return;
      }
      if (z.token.code == tc::kShift && z.profile.shiftStatement) {
        ExecShiftAssignment(z);
        return;
      }
      // The trace build's one REG keyword: the statement REG n, v here.
      if (z.token.code == tc::kRegFunction && z.profile.regStatementIsFunction) {
        ExecReg(z);
        return;
      }
      RaiseError(z, err::kSyntax);
    case TokenType::kVariableString:
      ExecStringAssignment(z);
      return;
  }
}

// One pass of the main loop: one statement. A statement that ran before runs
// from its record where it has one, and the passes after it by theirs up to
// the next periodic check (a break or stop signal is seen there, at most 63
// passes later); the trace switch on, every pass is read.
void Pass(Interpreter& z) {
  uint16_t counter = z.run.statementCounter++;
  if (BreakPending() || StopSignal()) CheckHostBreak(z);
  if (counter % kBreakCheckInterval == 0) {
    z.console.Tick();
    if (z.host.statementLimit != 0 &&
        ++z.run.periodicChecks * kBreakCheckInterval > z.host.statementLimit) {
      throw ProcessExit{1};
    }
    if (z.run.portfolioMode && BreakRequested(z)) RaiseError(z, err::kBreak);
  }
  // The trace build reads every statement too: its panes show the reading.
  if (z.run.traceSwitch || z.trace.panes) {
    if (z.run.traceSwitch) Trace(z);
    ReadStatement(z);
    return;
  }
  // Passes by their records follow one another up to the next periodic check.
  int room = kBreakCheckInterval - int(counter % kBreakCheckInterval);
  if (RunStatementRecords(z, room) != 0) return;
  uint16_t position = z.textPosition;
  ReadStatement(z);
  if (!z.run.traceSwitch) NoteStatementRun(z, position);
}

// The passes of the main loop from the statement restart point on; a trapped
// error, EVAL and the hand-back of the keyboard services come back here.
[[noreturn]] void MainLoop(Interpreter& z) {
  for (;;) {
    try {
      for (;;) Pass(z);
    } catch (const StatementRestart&) {
    } catch (const InputExhausted&) {
      try {
        RaiseError(z, err::kInputPastEnd);
      } catch (const StatementRestart&) {
      }
    } catch (const BreakWhileWaiting&) {
      if (z.run.portfolioMode && !StopSignal() && !InsistedStatus()) {
        // On a Portfolio the break is error 38 where the program waited.
        TakeBreak();
        try {
          RaiseError(z, err::kBreak);
        } catch (const StatementRestart&) {
        }
        continue;
      }
      CheckHostBreak(z);
      throw ProcessExit{130};
    }
  }
}

void PrintLine(Interpreter& z, const char* text) {
  z.console.Write(text);
  z.console.LineEnd();
}

// The start-up before the run restart point: the machine looked at, the
// command line read, the banner. False for the usage message.
bool StartUp(Interpreter& z, const CommandLine& line) {
  z.run.statementCounter = 0;
  uint16_t vectorOffset = z.machine.Read16(0, 0x16 * 4);
  uint16_t vectorSegment = z.machine.Read16(0, 0x16 * 4 + 2);
  z.run.launcherMarker = z.host.launcherMarker ||
                         (z.machine.Read8(vectorSegment, uint16_t(vectorOffset + 3)) == 'R' &&
                          z.machine.Read8(vectorSegment, uint16_t(vectorOffset + 4)) == 'A');
  std::memset(z.error.message, 0, sizeof z.error.message);

  z.run.portfolioMode = z.machine.Read8(kRomSegment, kRomSignatureOffset) == 'D' &&
                        z.machine.Read8(kRomSegment, kRomSignatureOffset + 1) == 'I';
  if (line.trace) z.run.traceSwitch = true;
  if (line.portfolio) z.run.portfolioMode = true;
  if (line.editor) z.run.editorMode = z.run.portfolioMode = true;

  z.run.savedVideoMode = VideoMode(z);
  if (z.host.banner) PrintLine(z, z.profile.banner);
  if (z.run.portfolioMode && line.switchOff) RequestSwitchOff(z);

  std::string name = line.fileName;
  if (name.empty()) {
    // The built-in editor's current file, from the Portfolio's settings.
    name = RememberedProgramName(z);
    if (name.empty()) {
      PrintLine(z, "To use: ZANTIC <filename>");
      if (z.host.note) z.host.note("no program file was named (--help lists the switches and settings)");
      return false;
    }
    z.run.rememberedFileStart = true;
    PrintLine(z, ("Using " + name).c_str());
  }
  z.program.fileName = name;
  return true;
}

enum class Entry { kRun, kChain, kStatement };

void EnterRunRestart(Interpreter& z) {
  TraceLine(z, kStartLevel, "Initialize Symbol Table");
  z.run.startMark = Mark(z.heap);
  // The trace build sets SSIZE once, at process start.
  if (z.profile.runResetsStringSize) SetStringSize(z, kDefaultStringSize);
  ResetFileSlots(z);
  ClearVariables(z);
}

void EnterChainRestart(Interpreter& z) {
  // Nothing of the old program's text may be reached from the new run: an
  // EVAL in progress ends, and so does an ON ERROR trap (its target and any
  // handler in progress belong to the old text, which RUN has freed), also
  // so that an error while loading ends the process as it must.
  z.run.evalPosition = kNoPosition;
  z.error.trapOn = false;
  z.error.handlerActive = 0;
  std::string name = z.program.fileName;
  if (z.trace.panes) TraceLine(z, kStartLevel, ("Load File : " + name).c_str());
  bool fromCommandLine = z.run.commandLineFile;
  if (!LoadProgram(z, name.c_str())) {
    PrintLine(z, "File Not Found");
    // Under the program editor the screen is the editor's to read back:
    // nothing after the message there.
    if (z.host.describeMissing && z.host.note && !z.run.editorMode) {
      z.host.note(z.host.describeMissing(CompleteFileName(name).c_str(), fromCommandLine));
    }
    throw ProcessExit{1};
  }
  z.textPosition = z.program.start;
  z.trace.linePosition = 0;  // the line pane counts lines in the new text
  TraceLine(z, kStartLevel, "Scan for Labels and DATA");
  z.trace.quietTokens = true;
  ScanLineNumbers(z);
  z.trace.quietTokens = false;
  z.error.currentLine = 1;
  ResetControlStacks(z);
  TraceLine(z, kStartLevel, "Begin Program Execution...");
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  for (const std::string& argument : arguments) {
    if (SameIgnoringCase(argument, "-T")) {
      line.trace = true;
    } else if (SameIgnoringCase(argument, "-E")) {
      line.portfolio = true;
    } else if (SameIgnoringCase(argument, "-P")) {
      line.switchOff = true;
    } else if (SameIgnoringCase(argument, "-ZTE")) {
      line.editor = true;
    } else if (!argument.empty() && argument[0] != '-' && line.fileName.empty()) {
      line.fileName = argument;
    }
  }
  return line;
}

int RunInterpreter(Interpreter& z) {
  try {
    if (z.trace.panes) {
      DrawPaneLayout(z);
      TraceLine(z, kStartLevel, "Start Processing");
    }
    CommandLine line = ParseCommandLine(z.arguments);
    if (!z.profile.switchOffAndEditorSwitches) line.switchOff = line.editor = false;
    if (!StartUp(z, line)) return 1;
  } catch (const ProcessExit& exit) {
    return exit.status;
  }
  // The mark for RUN is taken once, before the first load, so everything
  // that belongs to a program lies after it.
  uint16_t firstMark = Mark(z.heap);
  Entry entry = Entry::kRun;
  for (;;) {
    try {
      if (entry == Entry::kRun) {
        Release(z.heap, firstMark);
        EnterRunRestart(z);
      }
      if (entry != Entry::kStatement) EnterChainRestart(z);
      entry = Entry::kStatement;
      MainLoop(z);
    } catch (const RunRestart&) {
      entry = Entry::kRun;
    } catch (const ChainRestart&) {
      entry = Entry::kChain;
    } catch (const ProcessExit& exit) {
      EndingByItself();
      if (z.host.atRunEnd) z.host.atRunEnd();
      try {
        RestoreVideoMode(z);
      } catch (...) {
      }
      return exit.status;
    }
  }
}

[[noreturn]] void ExitInterpreter(Interpreter& z, int status) {
  (void)z;
  throw ProcessExit{status};
}

[[noreturn]] void EndProgram(Interpreter& z) {
  if (!z.run.rememberedFileStart || !z.run.launcherMarker) ExitInterpreter(z, 0);
  // The trace build goes by what PRINT wrote since its line end.
  if (z.profile.panes ? z.output.screenColumnCount != 0 : z.console.Column() > 0) z.console.LineEnd();
  z.console.Write("Press a key...");
  z.console.Flush();
  // Any key will do; the end of piped keys and Ctrl-C count as that key.
  Registers r;
  r.set_ah(0x00);
  try {
    z.machine.Interrupt(0x16, r);
  } catch (const InputExhausted&) {
  } catch (const BreakWhileWaiting&) {
    if (int signal = StopSignal()) throw ProcessExit{128 + signal};
    TakeBreak();
  }
  FlushKeyboard(z);
  OpenBuiltInEditor(z);
  ExitInterpreter(z, 0);
}

// END and SYSTEM
void ExecEnd(Interpreter& z) { EndProgram(z); }

// TRON
void ExecTron(Interpreter& z) { z.run.traceSwitch = true; }

// TROFF
void ExecTroff(Interpreter& z) { z.run.traceSwitch = false; }

// REM ... and ' ...: the rest of the line is skipped.
void ExecRem(Interpreter& z) { SkipLine(z); }

// LET: nothing; the assignment that follows runs as a statement of its own.
void ExecLet(Interpreter& z) { (void)z; }

// EXITCODE n
void ExecExitcode(Interpreter& z) {
  Real value = EvalNumber(z);
  ExitInterpreter(z, int(uint32_t(TruncLong(value)) & 0xFF));
}

Executor StatementExecutor(uint8_t code) { return kStatementTable[code]; }

}  // namespace zantic
