// Keys from a terminal: escape sequences decoded by libtermkey into the PC's
// key codes (scan code high, character low) and pushed into the BIOS buffer.
// A real keyboard types ahead, so every key that is ready is taken at once.
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <termkey.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>

#include "platform/host_keyboard.h"
#include "platform/pc_keys.h"
#include "platform/host_signals.h"
#include "platform/terminal_presenter.h"

namespace zantic {

namespace {

static_assert(TERMKEY_KEYMOD_SHIFT == kKeyShift && TERMKEY_KEYMOD_CTRL == kKeyCtrl && TERMKEY_KEYMOD_ALT == kKeyAlt);

// The terminal's special keys by the PC key they are.
struct TerminalSpecialKey {
  TermKeySym sym;
  PcKeyName name;
};
constexpr TerminalSpecialKey kTerminalSpecialKeys[] = {
    {TERMKEY_SYM_ENTER, PcKeyName::kEnter},
    {TERMKEY_SYM_BACKSPACE, PcKeyName::kBackspace},
    {TERMKEY_SYM_DEL, PcKeyName::kBackspace},  // what most terminals send for Backspace
    {TERMKEY_SYM_TAB, PcKeyName::kTab},
    {TERMKEY_SYM_ESCAPE, PcKeyName::kEscape},
    {TERMKEY_SYM_SPACE, PcKeyName::kSpace},
    {TERMKEY_SYM_UP, PcKeyName::kUp},
    {TERMKEY_SYM_DOWN, PcKeyName::kDown},
    {TERMKEY_SYM_LEFT, PcKeyName::kLeft},
    {TERMKEY_SYM_RIGHT, PcKeyName::kRight},
    {TERMKEY_SYM_HOME, PcKeyName::kHome},
    {TERMKEY_SYM_FIND, PcKeyName::kHome},  // ESC [ 1 ~ : Home on many terminals
    {TERMKEY_SYM_END, PcKeyName::kEnd},
    {TERMKEY_SYM_SELECT, PcKeyName::kEnd},  // ESC [ 4 ~ : End on many terminals
    {TERMKEY_SYM_PAGEUP, PcKeyName::kPageUp},
    {TERMKEY_SYM_PAGEDOWN, PcKeyName::kPageDown},
    {TERMKEY_SYM_INSERT, PcKeyName::kInsert},
    {TERMKEY_SYM_DELETE, PcKeyName::kDelete},
};

// Terminals that number the modified function keys on (F13 = Shift-F1,
// F25 = Ctrl-F1, F37 = Ctrl-Shift-F1, F49 = Alt-F1).
constexpr int kFunctionKeys = 12;
constexpr int kHighestFunctionNumber = 5 * kFunctionKeys;

}  // namespace

PcKey DecodeTerminalKey(const TermKeyKey& key) {
  switch (key.type) {
    case TERMKEY_TYPE_UNICODE:
      return PcCharacterKey(key.code.codepoint, key.modifiers);
    case TERMKEY_TYPE_FUNCTION: {
      int number = key.code.number;
      if (number < 1 || number > kHighestFunctionNumber) return {0, 0};
      static constexpr int kNumberedModifiers[] = {0, kKeyShift, kKeyCtrl, kKeyCtrl | kKeyShift, kKeyAlt};
      return PcFunctionKey((number - 1) % kFunctionKeys + 1, key.modifiers | kNumberedModifiers[(number - 1) / kFunctionKeys]);
    }
    case TERMKEY_TYPE_KEYSYM:
      for (const TerminalSpecialKey& special : kTerminalSpecialKeys) {
        if (special.sym == key.code.sym) return PcSpecialKey(special.name, key.modifiers);
      }
      return {0, 0};
    default:
      return {0, 0};  // mouse, reports and unknown sequences are no keys
  }
}

namespace {

// ---------------------------------------------------------------------------
// The reader.

// Bytes read from the terminal at a time: libtermkey's buffer holds 256.
constexpr size_t kReadChunk = 256;

long MillisecondsSince(const struct timespec& then) {
  struct timespec now;
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return (now.tv_sec - then.tv_sec) * 1000L + (now.tv_nsec - then.tv_nsec) / 1'000'000L;
}

class TerminalKeyboard final : public HostKeyboard {
 public:
  TerminalKeyboard(int fd, TermKey* termkey) : fd_(fd), raw_(fd, false), termkey_(termkey) {}
  ~TerminalKeyboard() override { termkey_destroy(termkey_); }

  FeedResult Feed(Machine& machine, bool wait) override {
    for (;;) {
      if (wait && (BreakPending() || StopSignal())) return FeedResult::kBreak;
      TakeReadyKeys(machine);
      if (machine.KeyWaiting() || !wait) return FeedResult::kReady;
      if (ended_) return FeedResult::kEnd;
      if (!WaitReadable()) return FeedResult::kBreak;
    }
  }

  FeedResult Await(Machine& machine, int milliseconds) override {
    TakeReadyKeys(machine);
    if (machine.KeyWaiting()) return FeedResult::kReady;
    if (ended_) return WaitReadableFor(-1, milliseconds) ? FeedResult::kEnd : FeedResult::kBreak;
    if (!WaitReadable(milliseconds)) return FeedResult::kBreak;
    TakeReadyKeys(machine);
    return FeedResult::kReady;
  }

 private:
  // Pushes the keys that are ready, without blocking; stops when the BIOS
  // buffer is full and keeps the key that did not fit.
  void TakeReadyKeys(Machine& machine) {
    if (!PushHeldBack(machine) || !Drain(machine)) return;
    while (!ended_ && Readable()) {
      if (termkey_get_buffer_remaining(termkey_) == 0) {
        // A sequence as long as the whole buffer never ends (stray bytes
        // pasted at the terminal): it gives way, so the keys behind it come.
        TermKeyKey key;
        partial_ = false;
        if (termkey_getkey_force(termkey_, &key) == TERMKEY_RES_KEY && !Push(machine, key)) return;
      } else {
        ReadTyped();
      }
      if (!Drain(machine)) return;
    }
    if (partial_ && (ended_ || MillisecondsSince(partialSince_) >= termkey_get_waittime(termkey_))) {
      TermKeyKey key;
      partial_ = false;
      if (termkey_getkey_force(termkey_, &key) == TERMKEY_RES_KEY && !Push(machine, key)) return;
      Drain(machine);
    }
  }

  // Moves what the terminal has typed into libtermkey's buffer (the
  // terminal is readable, so the read does not block).
  void ReadTyped() {
    char bytes[kReadChunk];
    size_t room = std::min(sizeof bytes, termkey_get_buffer_remaining(termkey_));
    ssize_t n = ::read(fd_, bytes, room);
    if (n > 0) {
      termkey_push_bytes(termkey_, bytes, size_t(n));
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      ended_ = true;  // the terminal has gone (a closed pty reads EIO)
    }
  }

  // Takes the complete keys of libtermkey's buffer; false when the BIOS buffer
  // filled up.
  bool Drain(Machine& machine) {
    for (;;) {
      TermKeyKey key;
      TermKeyResult result = termkey_getkey(termkey_, &key);
      if (result == TERMKEY_RES_KEY) {
        partial_ = false;
        if (!Push(machine, key)) return false;
        continue;
      }
      if (result == TERMKEY_RES_AGAIN) {
        if (!partial_) {
          partial_ = true;
          ::clock_gettime(CLOCK_MONOTONIC, &partialSince_);
        }
      } else {
        partial_ = false;
        if (result == TERMKEY_RES_EOF) ended_ = true;
      }
      return true;
    }
  }

  bool Push(Machine& machine, const TermKeyKey& key) {
    PcKey pc = DecodeTerminalKey(key);
    if (pc.code == 0) return true;
    uint8_t flags = machine.Read8(kBiosDataSegment, bda::kShiftFlags);
    machine.Write8(kBiosDataSegment, bda::kShiftFlags, uint8_t((flags & ~kHeldFlags) | pc.held));
    if (machine.PushKey(pc.code)) return true;
    heldBack_ = pc.code;
    return false;
  }

  bool PushHeldBack(Machine& machine) {
    if (heldBack_ == 0) return true;
    if (!machine.PushKey(heldBack_)) return false;
    heldBack_ = 0;
    return true;
  }

  // Blocks until the terminal has bytes (or a lone ESC has waited as long as
  // the rest of a sequence could take, or atMost milliseconds passed); false when a break or stop signal
  // came. The signals are held off between the flag check and the wait, so
  // one arriving in between still ends the wait.
  bool WaitReadable(long atMost = -1) {
    sigset_t stops, previous;
    sigemptyset(&stops);
    for (int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&stops, number);
    ::pthread_sigmask(SIG_BLOCK, &stops, &previous);
    bool stopped = BreakPending() || StopSignal() != 0;
    if (!stopped) {
      struct timespec timeout = {0, 0};
      long left = atMost;
      // A graphics frame the presenter holds back is drawn when it is due.
      long frame = TerminalFrameDueMs();
      if (frame >= 0) left = left < 0 ? frame : std::min(left, frame);
      if (partial_) {
        long rest = std::max(0L, termkey_get_waittime(termkey_) - MillisecondsSince(partialSince_));
        left = left < 0 ? rest : std::min(left, rest);
      }
      timeout.tv_sec = left / 1000;
      timeout.tv_nsec = (left % 1000) * 1'000'000L;
      struct pollfd p = {fd_, POLLIN, 0};
      if (::ppoll(&p, 1, left >= 0 ? &timeout : nullptr, &previous) < 0 && errno != EINTR) ended_ = true;
    }
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    ServiceTerminalResume();  // back from a stop while waiting, or a frame due: the screen again
    return !(stopped || BreakPending() || StopSignal() != 0);
  }

  bool Readable() const {
    struct pollfd p = {fd_, POLLIN, 0};
    int ready;
    do ready = ::poll(&p, 1, 0);
    while (ready < 0 && errno == EINTR);
    return ready > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
  }

  int fd_;
  RawModeHold raw_;
  TermKey* termkey_;
  bool partial_ = false;  // libtermkey holds the start of a sequence
  struct timespec partialSince_ = {0, 0};
  bool ended_ = false;
  uint16_t heldBack_ = 0;  // a key that found the BIOS buffer full
};

}  // namespace

std::unique_ptr<HostKeyboard> MakeTerminalKeyboard(int fd) {
  // libtermkey only decodes the bytes that the keyboard reads itself: it
  // never touches the terminal, so the raw mode stays ours (shared with the
  // presenter) and the terminal is not switched to its application keypad
  // mode, which nothing could switch back after a hard exit. The terminal
  // then sends its keys in the normal forms, which libtermkey knows whatever
  // the terminal type; the type's own key table is used as well when there
  // is one (none when TERM is unset). Input is UTF-8, as the presenter's
  // output is.
  const char* type = std::getenv("TERM");
  TermKey* termkey = termkey_new_abstract(type != nullptr ? type : "", TERMKEY_FLAG_UTF8 | TERMKEY_FLAG_CONVERTKP);
  if (termkey == nullptr) return MakePipeKeyboard(fd);
  return std::make_unique<TerminalKeyboard>(fd, termkey);
}

}  // namespace zantic
