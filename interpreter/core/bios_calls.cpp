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

bool ReadKeyUnlessEnded(Interpreter& z, uint16_t* key) {
  z.console.Flush();
  Registers r;
  r.set_ah(0x00);
  try {
    z.machine.Interrupt(0x16, r);
  } catch (const InputExhausted&) {
    return false;
  }
  *key = r.ax;
  return true;
}

uint16_t ReadKey(Interpreter& z) {
  uint16_t key = 0;
  if (!ReadKeyUnlessEnded(z, &key)) RaiseError(z, err::kInputPastEnd);
  return key;
}

namespace {

// An INKEY$ or INSTAT loop that finds no key and does next to nothing else
// (at most this many statements from one poll to the next) is idle: after a
// run of such polls each one waits a little for a key, so an idle program
// costs no CPU and still takes a key the moment it comes. A loop with more
// work between its polls is never slowed.
constexpr uint16_t kIdleStatementsBetweenPolls = 2;
constexpr uint32_t kIdlePollsBeforeWaiting = 64;
constexpr int kIdleWaitMilliseconds = 10;
// Idle polls go on this long after piped input has ended before error 62
// "Input Past End" ends the loop: no key can come any more.
constexpr std::chrono::milliseconds kIdlePollingPastEnd{1000};

}  // namespace

bool KeyAvailable(Interpreter& z) {
  Registers r;
  r.set_ah(0x01);
  z.machine.Interrupt(0x16, r);
  return (r.flags & Registers::kZeroFlag) == 0;
}

bool ProgramKeyAvailable(Interpreter& z) {
  KeyPolling& k = z.keyPolling;
  if (KeyAvailable(z)) {
    k.idleRun = 0;
    return true;
  }
  uint16_t statements = uint16_t(z.run.statementCounter - k.lastCounter);
  k.lastCounter = z.run.statementCounter;
  if (statements > kIdleStatementsBetweenPolls) {
    k.idleRun = 0;
    k.pastEnd = false;
    return false;
  }
  if (++k.idleRun < kIdlePollsBeforeWaiting || z.host.keyboard == nullptr) return false;
  z.console.Flush();
  switch (z.host.keyboard->Await(z.machine, kIdleWaitMilliseconds)) {
    case FeedResult::kBreak:
      throw BreakWhileWaiting{};
    case FeedResult::kEnd: {
      auto now = std::chrono::steady_clock::now();
      if (!k.pastEnd) {
        k.pastEnd = true;
        k.pastEndSince = now;
      } else if (now - k.pastEndSince >= kIdlePollingPastEnd) {
        k.pastEnd = false;
        RaiseError(z, err::kInputPastEnd);
      }
      return false;
    }
    case FeedResult::kReady:
      break;
  }
  return KeyAvailable(z);
}

void FlushKeyboard(Interpreter& z) { z.machine.FlushKeys(); }

}  // namespace zantic
