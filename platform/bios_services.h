// The native BIOS and DOS services of the emulated machine: video (10h),
// equipment (11h), keyboard (16h), time of day (1Ah) and a useful subset of
// DOS (21h). They answer the interpreter's own calls, CALL INTERRUPT and INT
// instructions of machine code alike.
#pragma once

#include "platform/console.h"
#include "platform/host_clock.h"
#include "platform/host_keyboard.h"
#include "platform/machine.h"

namespace zantic {

struct BiosDevices {
  Console* console = nullptr;
  HostKeyboard* keyboard = nullptr;
  const HostClock* clock = nullptr;
  // The DOS version the machine reports (int 21h/30h): 3.30 on a PC, 2.11 on
  // a Portfolio.
  uint8_t dosMajor = 3;
  uint8_t dosMinor = 30;
};

// Registers the handlers on the machine's dispatcher. The devices must
// outlive the machine's use of them.
void InstallBiosServices(Machine& machine, const BiosDevices& devices);

// Waits for a key and takes it from the BIOS buffer (int 16h/00h): throws
// InputExhausted at the end of piped input and BreakWhileWaiting on Ctrl-C.
uint16_t WaitForKey(Machine& machine, HostKeyboard& keyboard);

// DOS buffered keyboard input (int 21h/0Ah) into `buffer` (at most
// maxCharacters before Enter), echoed and edited on the console; returns the
// count. The Enter itself is not echoed: the caller writes the line end.
int ReadLine(Machine& machine, HostKeyboard& keyboard, Console& console, char* buffer, int maxCharacters);

}  // namespace zantic
