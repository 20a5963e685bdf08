// Ctrl-C and the stop signals. The handlers only raise flags; the interpreter
// looks at them between statements and while it waits, and ends or breaks
// the run from there, so the terminal is always restored on the way out.
#pragma once

namespace zantic {

// Installs the handlers for SIGINT, SIGTERM, SIGHUP and SIGQUIT.
void InstallSignalHandlers();

// Ctrl-C (SIGINT) was pressed since the flag was last taken.
bool BreakPending();
bool TakeBreak();
// A signal that ends the process (SIGTERM, SIGHUP) arrived: its number, or 0.
int StopSignal();

// A function run with the stop signals (also from the signal handler itself on
// a second signal, so it must be async-signal-safe): the terminal presenter
// registers its restore here.
void SetEmergencyRestore(void (*restore)());

}  // namespace zantic
