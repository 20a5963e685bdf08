// The host's keys, pushed into the BIOS keyboard buffer of the machine.
//
// From a terminal the keys are decoded into PC character and scan codes. From
// a pipe or a file every byte is a key and a line feed is Enter (a CR just
// before an LF is dropped); piped keys are not typed ahead: one reaches the
// BIOS buffer only when the program reads or tests the keyboard and the buffer
// is empty, so the buffer flushes of INPUT and WAIT drop nothing of a script.
#pragma once

#include <memory>

#include "platform/machine.h"

namespace zantic {

enum class FeedResult {
  kReady,  // the BIOS buffer holds a key (or, without waiting, may hold none)
  kEnd,    // no key can come any more: piped input is used up
  kBreak,  // the user pressed Ctrl-C (or a stop signal came) while waiting
};

class HostKeyboard {
 public:
  virtual ~HostKeyboard() = default;
  // Brings host keys into the BIOS buffer. With wait, blocks until the buffer
  // holds a key, the input has ended, or a break arrives.
  virtual FeedResult Feed(Machine& machine, bool wait) = 0;
  // Waits up to `milliseconds` for a key (an idle INKEY$ loop), returning as
  // soon as one is in the BIOS buffer: kReady. kEnd when the input has ended
  // (the time is waited all the same, so that a loop does not spin), kBreak
  // when a break or stop signal came.
  virtual FeedResult Await(Machine& machine, int milliseconds) {
    (void)milliseconds;
    return Feed(machine, false);
  }
};

// Waits up to `milliseconds` until fd is readable (fd < 0: only the time),
// ending early on a break or stop signal; false when one came.
bool WaitReadableFor(int fd, int milliseconds);

// Keys from a pipe or a file: each byte a key.
std::unique_ptr<HostKeyboard> MakePipeKeyboard(int fd);

// Keys from a terminal (raw mode while the keyboard lives, shared with the
// terminal presenter when both stand on the same tty).
std::unique_ptr<HostKeyboard> MakeTerminalKeyboard(int fd);

// The PC key code (scan code high, character low) of a piped byte.
uint16_t KeyForByte(uint8_t byte);

}  // namespace zantic

namespace zantic {

// Thrown by the keyboard services when a read must wait and no key can come
// any more (piped input used up); the interpreter raises error 62 for it.
struct InputExhausted {};
// Thrown by the keyboard services when Ctrl-C (or a stop signal) arrives while
// a read waits for a key.
struct BreakWhileWaiting {};

}  // namespace zantic
