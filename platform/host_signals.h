// Ctrl-C and the stop signals. The handlers only raise flags; the interpreter
// looks at them between statements and while it waits, and ends or breaks
// the run from there, so the terminal is always restored on the way out.
#pragma once

#include <atomic>

namespace zantic {

// Installs the handlers for SIGINT, SIGTERM, SIGHUP and SIGQUIT.
void InstallSignalHandlers();

// The flags the handlers raise, read between statements.
namespace signal_flags {
extern std::atomic<int> breakCount;
extern std::atomic<int> stopSignal;
}  // namespace signal_flags

// Ctrl-C (SIGINT) was pressed since the flag was last taken.
inline bool BreakPending() { return signal_flags::breakCount.load(std::memory_order_relaxed) != 0; }
bool TakeBreak();
// A signal that ends the process (SIGTERM, SIGHUP) arrived: its number, or 0.
inline int StopSignal() { return signal_flags::stopSignal.load(std::memory_order_relaxed); }
// Raises the stop flag as if signal `number` had arrived (the stream output
// does so for SIGPIPE when its reader went away); a flag already up stays.
void RaiseStopSignal(int number);

// A second stop signal or Ctrl-C arrived before the first was taken: the
// exit status the run must end with now (130 or 128 + signal), or 0. The run
// has half a second to end by itself, its output written, before the process
// is ended without it.
int InsistedStatus();
// The run has taken the flags and is ending by itself: from now on an
// insisting signal leaves it ten seconds, not half a second, to write out
// its output and files.
void EndingByItself();

// A function run with the stop signals (also from the signal handler itself on
// a stop that could not wait, so it must be async-signal-safe): the terminal presenter
// registers its restore here.
void SetEmergencyRestore(void (*restore)());

}  // namespace zantic
