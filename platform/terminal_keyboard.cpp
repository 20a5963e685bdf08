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
#include "platform/host_signals.h"
#include "platform/terminal_presenter.h"

namespace zantic {

namespace {

// ---------------------------------------------------------------------------
// The PC's key codes.

struct AsciiKey {
  uint8_t scan;
  bool shifted;  // typed with Shift on a US keyboard
};

// Scan codes of the printable characters on a US keyboard: one string per row
// of keys, unshifted and shifted, with the scan code of its first key.
struct KeyRow {
  const char* plain;
  const char* shifted;
  uint8_t firstScan;
};
constexpr KeyRow kKeyRows[] = {
    {"1234567890-=", "!@#$%^&*()_+", 0x02},
    {"qwertyuiop[]", "QWERTYUIOP{}", 0x10},
    {"asdfghjkl;'`", "ASDFGHJKL:\"~", 0x1E},
    {"\\zxcvbnm,./", "|ZXCVBNM<>?", 0x2B},
};
constexpr uint8_t kSpaceScan = 0x39;

constexpr std::array<AsciiKey, 128> MakeAsciiKeys() {
  std::array<AsciiKey, 128> keys{};
  for (const KeyRow& row : kKeyRows) {
    for (int i = 0; row.plain[i] != 0; ++i) {
      keys[size_t(row.plain[i])] = AsciiKey{uint8_t(row.firstScan + i), false};
      keys[size_t(row.shifted[i])] = AsciiKey{uint8_t(row.firstScan + i), true};
    }
  }
  keys[' '] = AsciiKey{kSpaceScan, false};
  return keys;
}
constexpr std::array<AsciiKey, 128> kAsciiKeys = MakeAsciiKeys();

constexpr bool EveryPrintableHasAKey() {
  for (int c = 0x20; c < 0x7F; ++c) {
    if (kAsciiKeys[size_t(c)].scan == 0) return false;
  }
  return true;
}
static_assert(EveryPrintableHasAKey(), "each printable ASCII character has its key");
static_assert(kAsciiKeys['a'].scan == 0x1E && kAsciiKeys['Z'].scan == 0x2C && kAsciiKeys['!'].scan == 0x02);

// The special keys: the code alone and with Shift, Ctrl and Alt (0 where the
// PC has no code of its own for the combination: the plain code is used).
struct SpecialKey {
  TermKeySym sym;
  uint16_t plain, shift, ctrl, alt;
};
constexpr SpecialKey kSpecialKeys[] = {
    {TERMKEY_SYM_ENTER, 0x1C0D, 0, 0x1C0A, 0},
    {TERMKEY_SYM_BACKSPACE, 0x0E08, 0, 0x0E7F, 0},
    {TERMKEY_SYM_DEL, 0x0E08, 0, 0x0E7F, 0},  // what most terminals send for Backspace
    {TERMKEY_SYM_TAB, 0x0F09, 0x0F00, 0, 0},
    {TERMKEY_SYM_ESCAPE, 0x011B, 0, 0, 0},
    {TERMKEY_SYM_SPACE, 0x3920, 0, 0, 0},
    {TERMKEY_SYM_UP, 0x4800, 0, 0, 0},
    {TERMKEY_SYM_DOWN, 0x5000, 0, 0, 0},
    {TERMKEY_SYM_LEFT, 0x4B00, 0, 0x7300, 0},
    {TERMKEY_SYM_RIGHT, 0x4D00, 0, 0x7400, 0},
    {TERMKEY_SYM_HOME, 0x4700, 0, 0x7700, 0},
    {TERMKEY_SYM_FIND, 0x4700, 0, 0x7700, 0},  // ESC [ 1 ~ : Home on many terminals
    {TERMKEY_SYM_END, 0x4F00, 0, 0x7500, 0},
    {TERMKEY_SYM_SELECT, 0x4F00, 0, 0x7500, 0},  // ESC [ 4 ~ : End on many terminals
    {TERMKEY_SYM_PAGEUP, 0x4900, 0, 0x8400, 0},
    {TERMKEY_SYM_PAGEDOWN, 0x5100, 0, 0x7600, 0},
    {TERMKEY_SYM_INSERT, 0x5200, 0, 0, 0},
    {TERMKEY_SYM_DELETE, 0x5300, 0, 0, 0},
};

// Function keys F1..F12: scan codes alone, with Shift, Ctrl and Alt.
struct FunctionKeyScans {
  uint8_t plain, shift, ctrl, alt;
};
constexpr FunctionKeyScans FunctionKey(int number) {
  return number <= 10 ? FunctionKeyScans{uint8_t(0x3B + number - 1), uint8_t(0x54 + number - 1),
                                         uint8_t(0x5E + number - 1), uint8_t(0x68 + number - 1)}
                      : FunctionKeyScans{uint8_t(0x85 + number - 11), uint8_t(0x87 + number - 11),
                                         uint8_t(0x89 + number - 11), uint8_t(0x8B + number - 11)};
}
static_assert(FunctionKey(1).plain == 0x3B && FunctionKey(10).plain == 0x44 && FunctionKey(10).alt == 0x71);
static_assert(FunctionKey(12).plain == 0x86 && FunctionKey(12).alt == 0x8C);
constexpr int kFunctionKeys = 12;
// Terminals that number the modified function keys on (F13 = Shift-F1,
// F25 = Ctrl-F1, F37 = Ctrl-Shift-F1, F49 = Alt-F1).
constexpr int kHighestFunctionNumber = 5 * kFunctionKeys;

// Alt with a digit or - or = : the PC's codes 78h..83h.
constexpr char kAltDigitRow[] = "1234567890-=";
constexpr uint8_t kAltDigitFirstScan = 0x78;

// Bits of the shift-flag byte at 0040:0017 that tell held keys.
constexpr uint8_t kLeftShiftFlag = 0x02;
constexpr uint8_t kCtrlFlag = 0x04;
constexpr uint8_t kAltFlag = 0x08;
constexpr uint8_t kHeldFlags = 0x0F;

struct PcKey {
  uint16_t code;  // 0: the PC has no such key, nothing is pushed
  uint8_t held;   // shift-flag bits for the key
};

uint8_t HeldFlags(int modifiers) {
  uint8_t held = 0;
  if (modifiers & TERMKEY_KEYMOD_SHIFT) held |= kLeftShiftFlag;
  if (modifiers & TERMKEY_KEYMOD_CTRL) held |= kCtrlFlag;
  if (modifiers & TERMKEY_KEYMOD_ALT) held |= kAltFlag;
  return held;
}

uint16_t Modified(uint16_t plain, uint16_t shift, uint16_t ctrl, uint16_t alt, int modifiers) {
  uint16_t code = 0;
  if (modifiers & TERMKEY_KEYMOD_ALT) code = alt;
  else if (modifiers & TERMKEY_KEYMOD_CTRL) code = ctrl;
  else if (modifiers & TERMKEY_KEYMOD_SHIFT) code = shift;
  return code != 0 ? code : plain;
}

PcKey DecodeCharacter(long codepoint, int modifiers) {
  int mods = modifiers & (TERMKEY_KEYMOD_CTRL | TERMKEY_KEYMOD_ALT);
  if (codepoint < 0x80 && codepoint >= 0x20) {
    AsciiKey key = kAsciiKeys[size_t(codepoint)];
    uint8_t held = HeldFlags(modifiers) | (key.shifted ? kLeftShiftFlag : 0);
    if (mods == 0) return {uint16_t(key.scan << 8 | codepoint), held};
    if (mods == TERMKEY_KEYMOD_CTRL) {
      // Ctrl-H is what many terminals send for Backspace.
      if (codepoint == 'h') return {0x0E08, 0};
      if (codepoint >= 'a' && codepoint <= 'z') return {uint16_t(key.scan << 8 | (codepoint & 0x1F)), held};
      if (codepoint >= 0x40 && codepoint <= 0x5F) return {uint16_t(key.scan << 8 | (codepoint & 0x1F)), held};
      return {0, 0};
    }
    if (mods == TERMKEY_KEYMOD_ALT) {
      if ((codepoint >= 'a' && codepoint <= 'z') || (codepoint >= 'A' && codepoint <= 'Z')) {
        return {uint16_t(key.scan << 8), held};
      }
      for (int i = 0; kAltDigitRow[i] != 0; ++i) {
        if (kAltDigitRow[i] == codepoint) return {uint16_t((kAltDigitFirstScan + i) << 8), held};
      }
    }
    return {0, 0};
  }
  if (mods != 0 || codepoint < 0) return {0, 0};
  // Beyond ASCII: the byte of code page 437 that shows the character, typed
  // as the PC's Alt-number entry gives it (no scan code).
  int byte = UnicodeToCp437(char32_t(codepoint));
  if (byte < 0) return {0, 0};
  return {uint16_t(byte), 0};
}

PcKey DecodeKey(const TermKeyKey& key) {
  switch (key.type) {
    case TERMKEY_TYPE_UNICODE:
      return DecodeCharacter(key.code.codepoint, key.modifiers);
    case TERMKEY_TYPE_FUNCTION: {
      int number = key.code.number;
      if (number < 1 || number > kHighestFunctionNumber) return {0, 0};
      int modifiers = key.modifiers;
      static constexpr int kNumberedModifiers[] = {
          0, TERMKEY_KEYMOD_SHIFT, TERMKEY_KEYMOD_CTRL, TERMKEY_KEYMOD_CTRL | TERMKEY_KEYMOD_SHIFT,
          TERMKEY_KEYMOD_ALT};
      modifiers |= kNumberedModifiers[(number - 1) / kFunctionKeys];
      FunctionKeyScans scans = FunctionKey((number - 1) % kFunctionKeys + 1);
      uint16_t code = Modified(uint16_t(scans.plain << 8), uint16_t(scans.shift << 8), uint16_t(scans.ctrl << 8),
                               uint16_t(scans.alt << 8), modifiers);
      return {code, HeldFlags(modifiers)};
    }
    case TERMKEY_TYPE_KEYSYM:
      for (const SpecialKey& special : kSpecialKeys) {
        if (special.sym == key.code.sym) {
          return {Modified(special.plain, special.shift, special.ctrl, special.alt, key.modifiers),
                  HeldFlags(key.modifiers)};
        }
      }
      return {0, 0};
    default:
      return {0, 0};  // mouse, reports and unknown sequences are no keys
  }
}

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
    PcKey pc = DecodeKey(key);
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
    ServiceTerminalResume();  // back from a stop while waiting: the screen again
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
