#include "editor/emulation/standalone_services.h"

#include "platform/host_signals.h"

namespace zantic {

namespace {

// 60h/14h: a message window: the text at row DH, column DL.
void MessageWindow(Machine& machine, Console& console, const Registers& r) {
  console.SetCursor(r.dh(), r.dl());
  for (uint16_t i = 0; i < r.cx; ++i) console.Write(machine.Read8(r.ds, uint16_t(r.si + i)));
}

}  // namespace

void InstallStandaloneServices(Machine& machine, Console& console) {
  machine.SetHandler(0x60, [&console](Machine& m, Registers& r) {
    if (r.ah() == 0x14) MessageWindow(m, console, r);
  });
  machine.SetHandler(0x61, [](Machine&, Registers& r) {
    if (r.ah() == 0x2F) r.set_al(TakeBreak() ? 32 : 0);
  });
}

}  // namespace zantic
