#include "interpreter/core/bios_calls.h"

#include "interpreter/core/errors.h"
#include "interpreter/core/interpreter.h"
#include "platform/bios_services.h"

namespace zantic {

uint8_t VideoMode(Interpreter& z) {
  Registers r;
  r.set_ah(0x0F);
  z.machine.Interrupt(0x10, r);
  return r.al();
}

void SetVideoMode(Interpreter& z, uint8_t mode) {
  Registers r;
  r.set_ah(0x00);
  r.set_al(mode);
  z.machine.Interrupt(0x10, r);
}

void RestoreVideoMode(Interpreter& z) {
  if (VideoMode(z) != z.run.savedVideoMode) SetVideoMode(z, z.run.savedVideoMode);
}

void SetCursorPosition(Interpreter& z, int row, int column) {
  Registers r;
  r.set_ah(0x02);
  r.set_bh(0);
  r.set_dh(uint8_t(row));
  r.set_dl(uint8_t(column));
  z.machine.Interrupt(0x10, r);
}

uint16_t ReadKey(Interpreter& z) {
  z.console.Flush();
  Registers r;
  r.set_ah(0x00);
  try {
    z.machine.Interrupt(0x16, r);
  } catch (const InputExhausted&) {
    RaiseError(z, err::kInputPastEnd);
  }
  return r.ax;
}

bool KeyAvailable(Interpreter& z) {
  Registers r;
  r.set_ah(0x01);
  z.machine.Interrupt(0x16, r);
  return (r.flags & Registers::kZeroFlag) == 0;
}

void FlushKeyboard(Interpreter& z) { z.machine.FlushKeys(); }

}  // namespace zantic
