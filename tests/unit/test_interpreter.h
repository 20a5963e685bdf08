// A whole interpreter over a PC machine, for unit tests that need one: the
// screen goes to a pipe the test can read, keys come from a string.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "interpreter/core/interpreter.h"
#include "platform/bios_services.h"
#include "platform/host_clock.h"

namespace zantic::testing {

struct TestInterpreter {
  // zantic's profile, or the trace build's (with its panes and trace off, so
  // that a test sees the profile's differences alone).
  explicit TestInterpreter(const Profile* profile = &kZanticProfile) : profile_(profile) {
    z.trace.panes = false;
    z.trace.level = 0;
  }

  const Profile* profile_;
  Machine machine{MachineKind::kPc};
  int devNull = ::open("/dev/null", O_WRONLY);
  Console console{machine, MakeStreamPresenter(devNull)};
  Host host = MakeHost();
  Interpreter z{host};

  ~TestInterpreter() { ::close(devNull); }

  Host MakeHost() {
    Host h;
    h.profile = profile_;
    h.machine = &machine;
    h.console = &console;
    return h;
  }

  // Puts `text` into the heap as the program text (two zero bytes after it)
  // and sets the program start and TextPosition to it.
  void Load(const std::string& text) {
    uint16_t block = Allocate(z.heap, uint32_t(text.size() + 5));
    std::memcpy(z.ds + block, text.data(), text.size());
    z.program.start = block;
    z.program.length = uint32_t(text.size());
    z.textPosition = block;
  }
  uint16_t Offset() const { return uint16_t(z.textPosition - z.program.start); }
};

}  // namespace zantic::testing
