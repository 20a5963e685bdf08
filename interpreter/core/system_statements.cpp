// The system statements: EVAL, RANDOMIZE, WAIT, the directory and file
// statements MKDIR, CHDIR, RMDIR and KILL, and SHELL.
#include <string_view>

#include "interpreter/builtins/eval_string.h"
#include "interpreter/core/bios_calls.h"
#include "interpreter/core/errors.h"
#include "interpreter/core/interpreter.h"
#include "interpreter/core/reentry.h"
#include "interpreter/core/statements.h"
#include "interpreter/core/variables.h"

namespace zantic {

namespace {

// Days from 1970-01-01 to the given date of the proleptic Gregorian calendar.
int64_t DaysSince1970(int year, int month, int day) {
  year -= month <= 2;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yearOfEra = year - era * 400;
  const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

int32_t SecondsOfDay(Interpreter& z) {
  Registers r;
  r.set_ah(0x2C);  // DOS time: CH hours, CL minutes, DH seconds
  z.machine.Interrupt(0x21, r);
  return int32_t(r.ch()) * 3600 + int32_t(r.cl()) * 60 + int32_t(r.dh());
}

// The machine's clock in seconds since 1970, from the DOS date and time
// (int 21h, functions 2Ah and 2Ch), as the time of the C library counted
// them. The date is read once more when midnight passed while it was read.
int64_t ClockSeconds(Interpreter& z) {
  Registers r;
  int32_t seconds = 0;
  for (int attempt = 0; attempt < 2; ++attempt) {
    int32_t before = SecondsOfDay(z);
    r = Registers{};
    r.set_ah(0x2A);  // DOS date: CX year, DH month, DL day
    z.machine.Interrupt(0x21, r);
    seconds = SecondsOfDay(z);
    if (seconds >= before) break;
  }
  return DaysSince1970(r.cx, r.dh(), r.dl()) * 86400 + seconds;
}

// Runs one directory or file operation on the string expression's name;
// any failure raises `error`.
void NamedOperation(Interpreter& z, DosOutcome (DosFileSystem::*operation)(std::string_view), int error) {
  char name[kStringWorkingSize];
  int length = EvalString(z, name);
  if ((z.host.dos->*operation)(std::string_view(name, size_t(length))) != DosOutcome::kOk) RaiseError(z, error);
}

}  // namespace

// EVAL name$: runs the variable's text as program text, then goes on after
// the statement. There is one saved position: an EVAL inside evaluated text
// replaces it. Each EVAL goes back to the main loop rather than calling it,
// so text that EVALs itself loops (Ctrl-C stops it) without growing a stack.
void ExecEval(Interpreter& z) {
  Scan(z);
  StringLocation text = StringRef(z);
  z.run.evalPosition = z.textPosition;
  // A string lives in the data segment, zero-terminated: the tokenizer reads
  // it in place and meets its end as EndOfText.
  z.textPosition = text.offset;
  throw StatementRestart{};
}

// RANDOMIZE: seeds RND and RAND( with the low 16 bits of the clock in seconds.
// A number after it is a token of its own, which the main loop skips.
void ExecRandomize(Interpreter& z) { z.randomState = uint32_t(ClockSeconds(z)) & 0xFFFF; }

// WAIT: one key, the keyboard buffer emptied, then the next token is dropped
// whatever it is (the line end or the colon after WAIT).
void ExecWait(Interpreter& z) {
  ReadKey(z);
  FlushKeyboard(z);
  Scan(z);
}

// MKDIR path$
void ExecMkdir(Interpreter& z) { NamedOperation(z, &DosFileSystem::MakeDirectory, err::kPathNotFound); }

// CHDIR path$
void ExecChdir(Interpreter& z) { NamedOperation(z, &DosFileSystem::ChangeDirectory, err::kPathNotFound); }

// RMDIR path$
void ExecRmdir(Interpreter& z) { NamedOperation(z, &DosFileSystem::RemoveDirectory, err::kPathNotFound); }

// KILL file$
void ExecKill(Interpreter& z) { NamedOperation(z, &DosFileSystem::DeleteFile, err::kFileNotFound); }

// SHELL: no command interpreter is started.
void ExecShell(Interpreter& z) { RaiseError(z, err::kAdvancedFeature); }

}  // namespace zantic
