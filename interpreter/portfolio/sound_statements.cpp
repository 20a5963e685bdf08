// The sound statements: CLICK, BEEP, ALARM, SOUND, DIAL and TICK. They do no
// sound work of their own: each hands its arguments to the machine services
// (61h) and the services play them. All six are Portfolio only, tested before
// any argument is read.
#include <cstring>

#include "interpreter/builtins/eval_number.h"
#include "interpreter/builtins/eval_string.h"
#include "interpreter/core/bios_calls.h"
#include "interpreter/core/interpreter.h"
#include "interpreter/core/numeric.h"
#include "interpreter/core/statements.h"
#include "interpreter/portfolio/portfolio_services.h"

namespace zantic {

namespace {

// The signal kinds of service 61h/15h.
enum class Signal : uint8_t { kClick = 0, kBeep = 1, kAlarm = 2 };

// CLICK, BEEP and ALARM share this routine. A key pressed during the signal
// (to end the alarm, say) is not left for the program: the keyboard buffer
// is emptied once the service returns.
void PlaySignal(Interpreter& z, Signal kind) {
  RequirePortfolio(z);
  Registers r;
  r.set_ah(0x15);
  r.set_al(uint8_t(kind));
  CallService(z, kMachineServices, r);
  FlushKeyboard(z);
}

uint16_t Word(Real value) { return uint16_t(TruncInt(value)); }

}  // namespace

// CLICK
void ExecClick(Interpreter& z) { PlaySignal(z, Signal::kClick); }

// BEEP
void ExecBeep(Interpreter& z) { PlaySignal(z, Signal::kBeep); }

// ALARM
void ExecAlarm(Interpreter& z) { PlaySignal(z, Signal::kAlarm); }

// SOUND note, length: the note code and the length in tens of milliseconds,
// passed unchanged.
void ExecSound(Interpreter& z) {
  RequirePortfolio(z);
  uint16_t note = Word(EvalNumber(z));
  Expect(z, ',');
  uint16_t length = Word(EvalNumber(z));
  Registers r;
  r.set_ah(0x16);
  r.dx = note;
  r.cx = length;
  CallService(z, kMachineServices, r);
}

// DIAL text$: the text's dialling digits played as tones, in turn.
void ExecDial(Interpreter& z) {
  RequirePortfolio(z);
  char text[kStringWorkingSize];
  int length = EvalString(z, text);
  std::memcpy(z.ds + kServiceTextArea, text, size_t(length));
  z.ds[kServiceTextArea + length] = 0;
  Registers r;
  r.set_ah(0x17);
  r.ds = kDataSegment;
  r.si = kServiceTextArea;
  r.cx = uint16_t(length);
  CallService(z, kMachineServices, r);
}

// TICK n: the tick setting, set (AL 1) to n.
void ExecTick(Interpreter& z) {
  RequirePortfolio(z);
  uint16_t value = Word(EvalNumber(z));
  Registers r;
  r.set_ah(0x1E);
  r.set_al(1);
  r.bx = value;
  CallService(z, kMachineServices, r);
}

}  // namespace zantic
