#include "interpreter/portfolio/portfolio_services.h"

#include <cstring>

#include "interpreter/core/errors.h"
#include "interpreter/core/interpreter.h"

namespace zantic {

void RequirePortfolio(Interpreter& z) {
  if (!z.run.portfolioMode) RaiseError(z, err::kPortfolioOnly);
}

void CallService(Interpreter& z, uint8_t vector, Registers& registers) {
  if (registers.ds == 0) registers.ds = kDataSegment;
  z.machine.Interrupt(vector, registers);
}

void ShowMessageWindow(Interpreter& z, const char* text, int length) {
  if (length < 0) length = 0;
  if (length > dseg::kMessageBufferSize - 1) length = dseg::kMessageBufferSize - 1;
  std::memcpy(z.ds + dseg::kMessageBuffer, text, size_t(length));
  z.ds[dseg::kMessageBuffer + length] = 0;
  Registers r;
  r.set_ah(0x14);
  r.dx = 0x0303;  // row 3, column 3
  r.si = dseg::kMessageBuffer;
  r.cx = uint16_t(length);
  CallService(z, kScreenServices, r);
}

bool BreakRequested(Interpreter& z) {
  Registers r;
  r.set_ah(0x2F);
  CallService(z, kMachineServices, r);
  return r.al() == 32;
}

void RequestSwitchOff(Interpreter& z) {
  Registers r;
  r.set_ah(0x2D);
  CallService(z, kMachineServices, r);
}

}  // namespace zantic
