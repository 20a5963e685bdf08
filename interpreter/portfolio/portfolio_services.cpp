/*
 * Turns each Portfolio request into register values and a software interrupt, all through
 * CallService; message text is first copied into the data segment.
 */
#include "interpreter/portfolio/portfolio_services.h"

#include <cstring>

#include "interpreter/core/errors.h"
#include "interpreter/core/interpreter.h"

namespace zantic {

void RequirePortfolio(Interpreter& z) {
  if (!z.run.portfolioMode) RaiseError(z, err::kPortfolioOnly);
}

void CallService(Interpreter& z, uint8_t vector, Registers& registers) {
  // Zero counts as unset, so a caller cannot ask for segment 0 itself.
  if (registers.ds == 0) registers.ds = kDataSegment;
  z.machine.Interrupt(vector, registers);
}

static_assert(kServiceTextArea == dseg::kHeapLimit && kServiceTextArea + kStringWorkingSize <= dseg::kStackTop);

void ShowMessageWindow(Interpreter& z, int row, int column, const char* text, int length) {
  // A negative length would become a huge size_t in the copy below.
  if (length < 0) length = 0;
  if (length > kMaxStringSize) length = kMaxStringSize;
  std::memcpy(z.ds + kServiceTextArea, text, size_t(length));
  z.ds[kServiceTextArea + length] = 0;
  Registers r;
  r.set_ah(0x14);
  // Only the low byte is sent: ERRWIN's row 0 arrives here as -1 and goes out as 255.
  r.set_dh(uint8_t(row));
  r.set_dl(uint8_t(column));
  r.set_bh(0);
  r.ds = kDataSegment;
  r.si = kServiceTextArea;
  r.cx = uint16_t(length);
  CallService(z, kScreenServices, r);
}

bool BreakRequested(Interpreter& z) {
  Registers r;
  r.set_ah(0x2F);
  CallService(z, kMachineServices, r);
  // The service's answer comes back in the same registers, which CallService takes by reference.
  return r.al() == 32;
}

void RequestSwitchOff(Interpreter& z) {
  Registers r;
  r.set_ah(0x2D);
  CallService(z, kMachineServices, r);
}

}  // namespace zantic
