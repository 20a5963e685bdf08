/*
 * Runs the host terminal for the editor: it reads raw bytes from the input, lets libtermkey decode
 * them, maps the keys to PC key codes and hands the screen to the painter. Signal handlers set
 * flags, which ReadKey, Show and Pause look at when they can act on them. The settings found at
 * construction serve three users: Raw derives its mode from them, Suspend puts them back, and the
 * fault handler restores a copy.
 */
#include "editor/terminal_io.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termkey.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/terminal_presenter.h"

namespace zantic {

namespace {

// Zero means no stop signal. The handler stores the signal's number and nothing sets it back, so a
// stop stays requested.
std::atomic<int> stopSignal{0};
std::atomic<int> windowChanged{0};

// The terminal's settings as zte found them, for a fault that ends zte
// without its way out: the handler gives them back before the process goes.
struct termios faultRestore;
std::atomic<int> faultFd{-1};

// Gives the terminal back, then restores the default action and raises the same signal again, so
// that the process ends with the status of the real fault.
void OnFault(int number) {
  int fd = faultFd.load();
  if (fd >= 0) {
    ::tcsetattr(fd, TCSANOW, &faultRestore);
    static const char kSane[] = "\x1b[0m\x1b[?25h\r\n";
    ssize_t written = ::write(fd, kSane, sizeof kSane - 1);
    (void)written;
  }
  ::signal(number, SIG_DFL);
  ::raise(number);
}

void OnStop(int number) { stopSignal.store(number); }
void OnWindowChange(int) { windowChanged.store(1); }

// Scan codes of the letters, for the Alt keys.
constexpr uint8_t kLetterScans[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                                      0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
static_assert(kLetterScans['x' - 'a'] == 0x2D && kLetterScans['r' - 'a'] == 0x13);

struct SpecialKey {
  TermKeySym sym;
  int plain, ctrl;
};
constexpr SpecialKey kSpecialKeys[] = {
    {TERMKEY_SYM_ENTER, pc_key::kEnter, pc_key::kEnter},
    {TERMKEY_SYM_BACKSPACE, pc_key::kBackspace, pc_key::kBackspace},
    {TERMKEY_SYM_DEL, pc_key::kBackspace, pc_key::kBackspace},
    {TERMKEY_SYM_TAB, pc_key::kTab, pc_key::kTab},
    {TERMKEY_SYM_ESCAPE, pc_key::kEscape, pc_key::kEscape},
    {TERMKEY_SYM_SPACE, 0x3920, 0x3920},
    {TERMKEY_SYM_UP, pc_key::kUp, pc_key::kUp},
    {TERMKEY_SYM_DOWN, pc_key::kDown, pc_key::kDown},
    {TERMKEY_SYM_LEFT, pc_key::kLeft, pc_key::kCtrlLeft},
    {TERMKEY_SYM_RIGHT, pc_key::kRight, pc_key::kCtrlRight},
    {TERMKEY_SYM_HOME, pc_key::kHome, pc_key::kCtrlHome},
    {TERMKEY_SYM_FIND, pc_key::kHome, pc_key::kCtrlHome},
    {TERMKEY_SYM_END, pc_key::kEnd, pc_key::kCtrlEnd},
    {TERMKEY_SYM_SELECT, pc_key::kEnd, pc_key::kCtrlEnd},
    {TERMKEY_SYM_PAGEUP, pc_key::kPageUp, pc_key::kCtrlPageUp},
    {TERMKEY_SYM_PAGEDOWN, pc_key::kPageDown, pc_key::kCtrlPageDown},
    {TERMKEY_SYM_INSERT, pc_key::kInsert, pc_key::kInsert},
    {TERMKEY_SYM_DELETE, pc_key::kDelete, pc_key::kDelete},
};

// The PC key of a decoded key, 0 when the PC has none.
int PcKeyOf(const TermKeyKey& key) {
  bool ctrl = key.modifiers & TERMKEY_KEYMOD_CTRL;
  bool alt = key.modifiers & TERMKEY_KEYMOD_ALT;
  switch (key.type) {
    case TERMKEY_TYPE_UNICODE: {
      long c = key.code.codepoint;
      // Alt is tested before Ctrl, so both together count as Alt. The c < 128 test keeps isalpha
      // within its range. Alt-X takes entry 23, 0x2D; anything but a letter gives 0.
      if (alt) return c < 128 && std::isalpha(int(c)) ? pc_key::Extended(kLetterScans[std::tolower(int(c)) - 'a']) : 0;
      if (ctrl) {
        if (c == 'h' || c == 'H') return pc_key::kBackspace;
        if (c == 'i' || c == 'I') return pc_key::kTab;
        if (c == 'm' || c == 'M') return pc_key::kEnter;
        if (c == '[') return pc_key::kEscape;
        // Ctrl keeps the low five bits: K, 0x4B, becomes 0x0B. Ctrl-@ comes out as 0 and so counts
        // as no key.
        if ((c >= 'a' && c <= 'z') || (c >= '@' && c <= '_')) return int(c) & 0x1F;
        return 0;
      }
      if (c >= 0x20 && c < 0x7F) return int(c);
      int byte = UnicodeToCp437(char32_t(c));
      return byte > 0 ? byte : 0;
    }
    case TERMKEY_TYPE_FUNCTION:
      if (key.code.number >= 1 && key.code.number <= 10 && !ctrl && !alt && !(key.modifiers & TERMKEY_KEYMOD_SHIFT)) {
        return pc_key::Extended(0x3B + key.code.number - 1);
      }
      return 0;
    case TERMKEY_TYPE_KEYSYM:
      for (const SpecialKey& special : kSpecialKeys) {
        if (special.sym == key.code.sym) return ctrl ? special.ctrl : special.plain;
      }
      return 0;
    default:
      return 0;
  }
}

long NowMilliseconds() {
  struct timespec now;
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000L + now.tv_nsec / 1'000'000L;
}

}  // namespace

void InstallZteSignals() {
  // The flags stay zero, without SA_RESTART, so a signal makes a blocked read return EINTR and
  // ReadKey gets to test its flags.
  struct sigaction action {};
  action.sa_handler = OnStop;
  sigemptyset(&action.sa_mask);
  for (int number : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) ::sigaction(number, &action, nullptr);
  action.sa_handler = OnWindowChange;
  ::sigaction(SIGWINCH, &action, nullptr);
  action.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &action, nullptr);
  action.sa_handler = OnFault;
  for (int number : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) ::sigaction(number, &action, nullptr);
}

bool ZteStopRequested() { return stopSignal.load() != 0; }

HostTerminal::HostTerminal(int inputFd, int outputFd) : inputFd_(inputFd), outputFd_(outputFd), painter_(outputFd) {
  haveSettings_ = ::tcgetattr(inputFd_, &saved_) == 0;
  if (haveSettings_) {
    // The copy must be complete before faultFd is set: a descriptor there tells OnFault that
    // faultRestore can be used.
    faultRestore = saved_;
    faultFd.store(inputFd_);
  }
  Raw();
  const char* type = std::getenv("TERM");
  // The abstract form is bound to no descriptor; ReadKey reads the bytes itself and pushes them
  // in.
  termkey_ = termkey_new_abstract(type != nullptr ? type : "", TERMKEY_FLAG_UTF8 | TERMKEY_FLAG_CONVERTKP);
}

HostTerminal::~HostTerminal() {
  if (termkey_ != nullptr) termkey_destroy(termkey_);
  Suspend();
  // Cleared after Suspend, so that a fault during the restore still finds the settings.
  faultFd.store(-1);
}

bool HostTerminal::Raw() {
  if (!haveSettings_) return false;
  struct termios raw = saved_;
  // Each call starts from saved_, so repeated calls give the same mode. Without ICRNL, Enter
  // arrives as CR and stays distinct from Ctrl-J.
  raw.c_iflag &= ~tcflag_t(IXON | IXOFF | INLCR | ICRNL | IGNCR | ISTRIP);
  raw.c_lflag &= ~tcflag_t(ICANON | ECHO | ECHONL | IEXTEN | ISIG);
  raw.c_oflag &= ~tcflag_t(OPOST);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  // TCSAFLUSH throws away input not yet read. Suspend uses TCSADRAIN, which waits for the output
  // but leaves unread input for the child.
  return ::tcsetattr(inputFd_, TCSAFLUSH, &raw) == 0;
}

void HostTerminal::Suspend() {
  if (haveSettings_) ::tcsetattr(inputFd_, TCSADRAIN, &saved_);
}

void HostTerminal::Resume() {
  Raw();
  painter_.Invalidate();
}

void HostTerminal::Show() {
  // The exchange reads and clears in one step: a resize that comes after it sets the flag again
  // for the next Show.
  if (windowChanged.exchange(0) != 0) painter_.Invalidate();
  painter_.Paint(screen_);
}

void HostTerminal::Finish() { painter_.Finish(screen_); }

void HostTerminal::WindowSize(int& rows, int& columns) const {
  rows = kScreenRows;
  columns = kScreenColumns;
  struct winsize size {};
  if (::ioctl(outputFd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    rows = size.ws_row;
    columns = size.ws_col;
  }
}

std::string HostTerminal::TakeBufferedBytes() {
  std::string bytes;
  if (termkey_ == nullptr) return bytes;
  // libtermkey has no way to hand back raw bytes: the keys it holds are
  // re-encoded as the plain characters they were.
  TermKeyKey key;
  // The forced call turns an unfinished sequence into keys instead of asking for more bytes, so
  // the loop empties the buffer. Keys without a plain character, such as arrows, are dropped.
  while (termkey_getkey_force(termkey_, &key) == TERMKEY_RES_KEY) {
    if (key.type == TERMKEY_TYPE_UNICODE && !(key.modifiers & (TERMKEY_KEYMOD_CTRL | TERMKEY_KEYMOD_ALT))) {
      bytes += key.utf8;
    } else if (key.type == TERMKEY_TYPE_KEYSYM && key.code.sym == TERMKEY_SYM_ENTER) {
      bytes += '\r';
    }
  }
  return bytes;
}

bool HostTerminal::KeyWaiting() {
  // Zero stands for no pending key, which works because ReadKey skips keys that map to 0. The test
  // below needs kNoKey and kEndOfKeys to be negative.
  if (pendingKey_ == 0) {
    int key = ReadKey(0);
    if (key >= 0) pendingKey_ = key;
  }
  return pendingKey_ != 0;
}

int HostTerminal::ReadKey(int milliseconds) {
  if (pendingKey_ != 0) {
    int key = pendingKey_;
    pendingKey_ = 0;
    return key;
  }
  // A negative time means no deadline. The deadline is fixed once, so keys without a PC code do
  // not lengthen the wait.
  long deadline = milliseconds >= 0 ? NowMilliseconds() + milliseconds : -1;
  if (termkey_ == nullptr) return kEndOfKeys;
  bool ended = false;
  for (;;) {
    if (ZteStopRequested()) return kEndOfKeys;
    TermKeyKey key;
    TermKeyResult result = ended ? termkey_getkey_force(termkey_, &key) : termkey_getkey(termkey_, &key);
    if (result == TERMKEY_RES_KEY) {
      int pc = PcKeyOf(key);
      if (pc != 0) return pc;
      continue;
    }
    if (ended) return kEndOfKeys;
    long wait = -1;
    if (result == TERMKEY_RES_AGAIN) wait = termkey_get_waittime(termkey_);
    if (deadline >= 0) {
      long left = std::max(0L, deadline - NowMilliseconds());
      // The shorter wait wins: 50 ms for an unfinished sequence with 20 ms left polls for 20. With
      // neither limit, -1 lets poll block.
      wait = wait < 0 ? left : std::min(wait, left);
    }
    if (windowChanged.load() != 0) Show();
    struct pollfd p = {inputFd_, POLLIN, 0};
    int ready = ::poll(&p, 1, int(wait));
    if (ready < 0) {
      if (errno == EINTR) continue;
      ended = true;
      continue;
    }
    if (ready == 0) {
      if (result == TERMKEY_RES_AGAIN) {
        // Silence settles an unfinished sequence: a lone Esc byte may begin an arrow key, and
        // becomes Escape when nothing follows in time.
        if (termkey_getkey_force(termkey_, &key) == TERMKEY_RES_KEY) {
          int pc = PcKeyOf(key);
          if (pc != 0) return pc;
        }
      }
      if (deadline >= 0 && NowMilliseconds() >= deadline) return kNoKey;
      continue;
    }
    char bytes[256];
    // Never reads more than libtermkey has room for, so that the push can take every byte.
    size_t room = std::min(sizeof bytes, termkey_get_buffer_remaining(termkey_));
    ssize_t n = ::read(inputFd_, bytes, room);
    if (n > 0) {
      termkey_push_bytes(termkey_, bytes, size_t(n));
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      // The loop goes on with forced decoding, so keys already buffered are still delivered before
      // kEndOfKeys.
      ended = true;  // the terminal has gone
    }
  }
}

void HostTerminal::Pause(int milliseconds) {
  long until = NowMilliseconds() + milliseconds;
  for (;;) {
    // Worked out afresh each round, because a signal can cut nanosleep short. A resize resumes the
    // rest of the pause; a stop ends it.
    long left = until - NowMilliseconds();
    if (left <= 0 || ZteStopRequested()) return;
    struct timespec pause = {left / 1000, (left % 1000) * 1'000'000L};
    ::nanosleep(&pause, nullptr);
  }
}

}  // namespace zantic
