/*
 * Turns a stream of bytes from a file descriptor into PC key codes for the machine, at most one
 * key per call. Feed takes its bytes from NextByte, which returns either a byte or a negative code
 * for nothing there, end of input or a stop, and KeyForByte adds the scan code. Await first sleeps
 * in WaitReadableFor and then runs Feed without waiting. A byte read too far after a CR is kept in
 * pending_ and served before the descriptor is read again.
 */
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/host_keyboard.h"
#include "platform/host_signals.h"

namespace zantic {

namespace {

// Scan codes of the keys a byte can stand for (US layout, unshifted row).
uint8_t ScanCodeFor(uint8_t byte) {
  static const char kRows[][16] = {
      "1234567890-=", "qwertyuiop[]", "asdfghjkl;'`", "\\zxcvbnm,./",
  };
  // Scan codes run on along a row, so the position is added to the row's first code: 's' is at
  // position 1 of the third row, 0x1E + 1 = 0x1F.
  static const uint8_t kFirst[] = {0x02, 0x10, 0x1E, 0x2B};
  if (byte >= 'A' && byte <= 'Z') byte = uint8_t(byte - 'A' + 'a');
  for (int row = 0; row < 4; ++row) {
    for (int i = 0; kRows[row][i]; ++i) {
      if (uint8_t(kRows[row][i]) == byte) return uint8_t(kFirst[row] + i);
    }
  }
  switch (byte) {
    case 13: return 0x1C;
    case 8: return 0x0E;
    case 9: return 0x0F;
    case 27: return 0x01;
    case ' ': return 0x39;
    // Shifted punctuation such as '!' is in no row and gets scan code 0; only capital letters are
    // folded to their key.
    default: return 0;
  }
}

class PipeKeyboard final : public HostKeyboard {
 public:
  explicit PipeKeyboard(int fd) : fd_(fd) {}

  FeedResult Feed(Machine& machine, bool wait) override {
    // Nothing is read while the machine still holds a key, so unread input stays in the
    // descriptor.
    if (machine.KeyWaiting()) return FeedResult::kReady;
    for (;;) {
      int byte = NextByte(wait);
      if (byte == kNone) return FeedResult::kReady;
      // A call that does not wait hides the end of input; Await finds it through ended_.
      if (byte == kEnd) return wait ? FeedResult::kEnd : FeedResult::kReady;
      if (byte == kBreak) return FeedResult::kBreak;
      if (byte == '\r') {
        // A CR directly before an LF is dropped; a lone CR is Enter itself.
        int next = NextByte(true);
        // The end of input after a CR still yields Enter, and a later call reports the end.
        if (next == '\n' || next < 0) {
          if (next == kBreak) return FeedResult::kBreak;
          byte = '\n';
        } else {
          pending_ = next;
        }
      }
      machine.PushKey(KeyForByte(uint8_t(byte == '\n' ? '\r' : byte)));
      return FeedResult::kReady;
    }
  }

  FeedResult Await(Machine& machine, int milliseconds) override {
    if (machine.KeyWaiting()) return FeedResult::kReady;
    // After the end of input, -1 turns this into a plain sleep, since a descriptor at its end
    // would count as readable at once.
    if (pending_ < 0 && !WaitReadableFor(ended_ ? -1 : fd_, milliseconds)) return FeedResult::kBreak;
    if (Feed(machine, false) == FeedResult::kBreak) return FeedResult::kBreak;
    if (!machine.KeyWaiting() && ended_ && pending_ < 0) return FeedResult::kEnd;
    return FeedResult::kReady;
  }

 private:
  // Negative, so that they cannot be mistaken for a byte, 0 to 255.
  static constexpr int kNone = -1, kEnd = -2, kBreak = -3;

  int NextByte(bool wait) {
    if (pending_ >= 0) {
      int byte = pending_;
      pending_ = -1;
      return byte;
    }
    if (ended_) return kEnd;
    // The stop signals are held off between the look at the flags and the
    // wait, so that one arriving in between ends the wait instead of being
    // missed until the next key.
    sigset_t stops, previous;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGHUP);
    sigaddset(&stops, SIGQUIT);
    for (;;) {
      sigprocmask(SIG_BLOCK, &stops, &previous);
      if (BreakPending() || StopSignal()) {
        sigprocmask(SIG_SETMASK, &previous, nullptr);
        return kBreak;
      }
      struct pollfd p = {fd_, POLLIN, 0};
      struct timespec now = {0, 0};
      int ready = ::ppoll(&p, 1, wait ? nullptr : &now, &previous);
      sigprocmask(SIG_SETMASK, &previous, nullptr);
      if (ready < 0) {
        // A signal ended the wait: the next round looks at the flags again.
        if (errno == EINTR) continue;
        ended_ = true;
        return kEnd;
      }
      if (ready == 0) return kNone;
      uint8_t byte;
      ssize_t n = ::read(fd_, &byte, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ended_ = true;
        return kEnd;
      }
      return byte;
    }
  }

  int fd_;
  int pending_ = -1;
  bool ended_ = false;
};

}  // namespace

// False only means that a stop was seen; a timeout and readable input both give true.
bool WaitReadableFor(int fd, int milliseconds) {
  sigset_t stops, previous;
  sigemptyset(&stops);
  for (int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&stops, number);
  sigprocmask(SIG_BLOCK, &stops, &previous);
  bool stopped = BreakPending() || StopSignal() != 0;
  if (!stopped) {
    struct pollfd p = {fd, POLLIN, 0};
    // 1500 ms becomes 1 s and 500,000,000 ns.
    struct timespec timeout = {milliseconds / 1000, (milliseconds % 1000) * 1'000'000L};
    ::ppoll(fd >= 0 ? &p : nullptr, fd >= 0 ? 1 : 0, &timeout, &previous);
  }
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  return !(stopped || BreakPending() || StopSignal() != 0);
}

// The character keeps its case while the scan code ignores it: 'a' gives 0x1E61 and 'A' gives
// 0x1E41.
uint16_t KeyForByte(uint8_t byte) { return uint16_t(ScanCodeFor(byte) << 8 | byte); }

std::unique_ptr<HostKeyboard> MakePipeKeyboard(int fd) { return std::make_unique<PipeKeyboard>(fd); }

}  // namespace zantic
