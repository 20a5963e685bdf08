// The Portfolio services answered inside the interpreter's own process: the
// handlers of 60h and 61h over its console, keyboard, clock and speaker, so
// that Portfolio programs run standalone (the Portfolio machine, or -E on a
// PC, where the Portfolio's 40 x 8 screen is the top-left corner).
#pragma once

#include <functional>

#include "platform/console.h"
#include "platform/host_clock.h"
#include "platform/host_keyboard.h"
#include "platform/machine.h"
#include "platform/speaker.h"

namespace zantic {

struct InProcessDevices {
  Console* console = nullptr;
  HostKeyboard* keyboard = nullptr;
  const HostClock* clock = nullptr;
  Speaker* speaker = nullptr;
  // Nobody sees the screen (standard output is not a terminal): the text of
  // each message window is also written to standard error as one line.
  bool announceMessages = false;
  // Called before such a line is written, so that whatever else the process
  // keeps for standard error (the trace build's log) goes out first, in order.
  std::function<void()> beforeAnnounce;
};

// Puts the handlers on vectors 60h and 61h of the machine's dispatcher and
// VersionText in its ROM. The devices must outlive the machine's use of them.
void InstallInProcessServices(Machine& machine, const InProcessDevices& devices);

}  // namespace zantic
