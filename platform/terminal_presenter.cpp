#include "platform/terminal_presenter.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/host_signals.h"
#include "platform/video_modes.h"

namespace zantic {

namespace {

// ---------------------------------------------------------------------------
// Code page 437.

// The characters of code page 437 as the PC's screen draws them: the control
// positions show their glyphs (the teletype acts on BEL, BS, TAB, LF and CR
// before a glyph is ever drawn), 00h is a blank and FFh a no-break space.
constexpr char32_t kCp437[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  // 28
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  // 38
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  // 48
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  // 58
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 68
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  // 78
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

constexpr Utf8Glyph EncodeUtf8(char32_t c) {
  if (c < 0x80) return Utf8Glyph{{char(c), 0, 0}, 1};
  if (c < 0x800) return Utf8Glyph{{char(0xC0 | (c >> 6)), char(0x80 | (c & 0x3F)), 0}, 2};
  return Utf8Glyph{{char(0xE0 | (c >> 12)), char(0x80 | ((c >> 6) & 0x3F)), char(0x80 | (c & 0x3F))}, 3};
}

constexpr std::array<Utf8Glyph, 256> MakeGlyphs() {
  std::array<Utf8Glyph, 256> glyphs{};
  for (int i = 0; i < 256; ++i) glyphs[i] = EncodeUtf8(kCp437[i]);
  return glyphs;
}

constexpr std::array<Utf8Glyph, 256> kGlyphs = MakeGlyphs();

constexpr bool AllInTheBasicPlaneAndPrintable() {
  for (char32_t c : kCp437) {
    if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || c > 0xFFFF) return false;
    if (c >= 0xD800 && c <= 0xDFFF) return false;
  }
  return true;
}
static_assert(AllInTheBasicPlaneAndPrintable(), "every glyph is one printable BMP character");
static_assert(kGlyphs[0xDB].length == 3 && kGlyphs['A'].length == 1 && kGlyphs[0x9C].length == 2);

// The teletype's controls, which a typed character must never become.
constexpr bool IsTeletypeControl(int byte) {
  return byte == 7 || byte == 8 || byte == 9 || byte == 10 || byte == 13 || byte == 27;
}

// ---------------------------------------------------------------------------
// Raw mode, shared between holders and reachable from the signal handler.
//
// This is the one piece of process-wide state of the host console: a signal
// handler and an atexit() function take no argument, so what they restore has
// to be found without one. It is plain data, set up before it is armed.

constexpr int kMaxTerminals = 2;  // standard input and standard output may be two ttys
constexpr int kMaxHolders = 4;    // a presenter and a keyboard, and room for a second pair

struct Holder {
  int fd;
  bool output;
  bool active;
};

struct RawTerminal {
  bool used;
  dev_t device;
  struct termios saved;
  Holder holders[kMaxHolders];
  int restoreFd;
  volatile sig_atomic_t armed;  // saved and restoreFd are complete
};

struct RawModeRegistry {
  RawTerminal terminals[kMaxTerminals];
  int tailFd;
  char tail[kEmergencyTailMax];
  volatile sig_atomic_t tailLength;
  bool hooksInstalled;
  Presenter* finishAtExit;  // the live terminal presenter, finished by exit()
  volatile sig_atomic_t resumed;  // back from a stop: raw again, to be repainted
};

constinit RawModeRegistry rawModes{};

bool SetTermios(int fd, const struct termios& settings) {
  while (::tcsetattr(fd, TCSANOW, &settings) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

// Async-signal-safe: only write() and tcsetattr().
void RestoreTerminalsNow() {
  if (rawModes.tailLength > 0 && rawModes.tailFd >= 0) {
    ssize_t ignored = ::write(rawModes.tailFd, rawModes.tail, size_t(rawModes.tailLength));
    (void)ignored;
    rawModes.tailLength = 0;
  }
  for (RawTerminal& terminal : rawModes.terminals) {
    if (!terminal.armed) continue;
    ::tcsetattr(terminal.restoreFd, TCSANOW, &terminal.saved);
    terminal.armed = 0;
  }
}

void RestoreAtExit() {
  if (Presenter* presenter = rawModes.finishAtExit) {
    rawModes.finishAtExit = nullptr;
    presenter->Finish(true);
  }
  RestoreTerminalsNow();
}

struct termios RawSettings(const RawTerminal& terminal);

// Async-signal-safe: the raw settings again on every terminal that holds them.
void ReapplyRawNow() {
  for (RawTerminal& terminal : rawModes.terminals) {
    if (!terminal.armed) continue;
    struct termios raw = RawSettings(terminal);
    ::tcsetattr(terminal.restoreFd, TCSANOW, &raw);
  }
}

void InstallStopHandlers();

// SIGTSTP: the terminal is given back as the shell gave it (with the screen's
// tail: plain colours, a cursor, a fresh line), the process stops, and when it
// goes on (SIGCONT) the terminal is made raw again and the presenter told to
// repaint.
void OnTerminalStop(int) {
  int savedErrno = errno;
  if (rawModes.tailLength > 0 && rawModes.tailFd >= 0) {
    ssize_t ignored = ::write(rawModes.tailFd, rawModes.tail, size_t(rawModes.tailLength));
    (void)ignored;
  }
  for (RawTerminal& terminal : rawModes.terminals) {
    if (terminal.armed) ::tcsetattr(terminal.restoreFd, TCSANOW, &terminal.saved);
  }
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTSTP, &action, nullptr);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  ::raise(SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);  // the stop happens here
  // Going on.
  InstallStopHandlers();
  ReapplyRawNow();
  rawModes.resumed = 1;
  errno = savedErrno;
}

// SIGCONT also after a stop the handler did not see (SIGSTOP).
void OnContinue(int) {
  int savedErrno = errno;
  ReapplyRawNow();
  rawModes.resumed = 1;
  errno = savedErrno;
}

void InstallStopHandlers() {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  action.sa_handler = OnTerminalStop;
  sigaction(SIGTSTP, &action, nullptr);
  action.sa_handler = OnContinue;
  sigaction(SIGCONT, &action, nullptr);
}

void InstallRestoreHooks() {
  if (rawModes.hooksInstalled) return;
  rawModes.hooksInstalled = true;
  SetEmergencyRestore(RestoreTerminalsNow);
  std::atexit(RestoreAtExit);
  InstallStopHandlers();
}

// Raw as the console needs it: keys one at a time and unechoed, Ctrl-S, Ctrl-Q,
// Ctrl-V, Ctrl-Z and Ctrl-\ delivered as keys, CR kept CR; Ctrl-C still raises
// SIGINT, which becomes the break flag, without the line discipline's flush
// (NOFLSH): output written before the Ctrl-C and not yet shown by the
// terminal is not thrown away, so the screen the presenter believes drawn is
// the one drawn. Output processing is turned off only for a presenter, so
// that an LF moves down without returning.
struct termios RawSettings(const RawTerminal& terminal) {
  struct termios raw = terminal.saved;
  raw.c_iflag &= ~tcflag_t(IXON | INLCR | ICRNL | IGNCR);
  raw.c_lflag &= ~tcflag_t(ICANON | ECHO | ECHONL | IEXTEN);
  raw.c_lflag |= ISIG | NOFLSH;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  raw.c_cc[VQUIT] = _POSIX_VDISABLE;
  raw.c_cc[VSUSP] = _POSIX_VDISABLE;
  for (const Holder& holder : terminal.holders) {
    if (holder.active && holder.output) raw.c_oflag &= ~tcflag_t(OPOST);
  }
  return raw;
}

void ApplyRaw(RawTerminal& terminal) {
  for (const Holder& holder : terminal.holders) {
    if (!holder.active) continue;
    SetTermios(holder.fd, RawSettings(terminal));
    terminal.restoreFd = holder.fd;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    terminal.armed = 1;
    return;
  }
}

// ---------------------------------------------------------------------------
// The presenter.

constexpr uint8_t kDefaultAttribute = 0x07;
constexpr uint16_t kBlankCell = uint16_t(kDefaultAttribute << 8 | ' ');
constexpr int kMaxCells = 80 * 25;  // the larger of the two machines' screens
static_assert(kMaxCells >= 40 * 8);
// A long-running program shows its progress at this pace even when it never
// waits for a key (a repaint costs a compare of the screen and a few bytes).
constexpr long kProgressIntervalNs = 30'000'000;
// Output is gathered and written in few calls: a full repaint of the larger
// screen (2000 cells of up to 3 bytes, with placements and colours) takes a
// couple of these.
constexpr size_t kOutputBufferSize = 16384;

// CGA colour numbers (blue, green, red bits) to ANSI (red, green, blue bits).
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};
// The 16 colours of the text attributes, for the nearest colour of a pixel.
constexpr uint32_t kCgaRgb[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                                  0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// The graphics view: each terminal cell a Unicode braille character of 2 x 4
// dots (U+2800 + the dot bits below), a dot lit where the pixel is not the
// background colour. A screen larger than the terminal is shown shrunk by a
// whole factor (a dot lit when any pixel of its block is); past kMaxShrink a
// line says that the terminal is too small.
constexpr int kMaxShrink = 4;
// A graphics screen that keeps changing is drawn at most this often.
constexpr long kGraphicsFrameMs = 40;

long MillisecondsSince(const struct timespec& then) {
  struct timespec now;
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return (now.tv_sec - then.tv_sec) * 1000L + (now.tv_nsec - then.tv_nsec) / 1'000'000L;
}
constexpr uint8_t kBrailleDot[4][2] = {{0x01, 0x08}, {0x02, 0x10}, {0x04, 0x20}, {0x40, 0x80}};
// A graphics cell as drawn: the dots, and the attribute of their colour.
constexpr uint16_t kBlankGraphicsCell = uint16_t(kDefaultAttribute << 8);

// The text attribute (colour on black) nearest to a pixel's colour; never
// black, so a lit dot shows.
uint8_t NearestAttribute(uint32_t rgb) {
  int best = 7;
  long bestDistance = -1;
  for (int i = 1; i < 16; ++i) {
    long dr = long((rgb >> 16) & 0xFF) - long((kCgaRgb[i] >> 16) & 0xFF);
    long dg = long((rgb >> 8) & 0xFF) - long((kCgaRgb[i] >> 8) & 0xFF);
    long db = long(rgb & 0xFF) - long(kCgaRgb[i] & 0xFF);
    long distance = dr * dr + dg * dg + db * db;
    if (bestDistance < 0 || distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  return uint8_t(best);
}

class TerminalPresenter final : public Presenter {
 public:
  TerminalPresenter(int fd, const Machine& machine, bool canPlaceCursor)
      : fd_(fd),
        machine_(machine),
        raw_(fd, true),
        rows_(machine.ScreenRows()),
        columns_(machine.ScreenColumns()),
        streamOnly_(!canPlaceCursor) {
    streamColumn_ = std::min(machine.CursorColumn(), columns_ - 1);
    shadow_.fill(kBlankCell);
    if (raw_.held() && rawModes.finishAtExit == nullptr) rawModes.finishAtExit = this;
  }
  ~TerminalPresenter() override {
    Finish(false);
    if (rawModes.finishAtExit == this) rawModes.finishAtExit = nullptr;
  }

  void Bytes(const uint8_t* data, size_t length) override {
    if (screenMode_) {
      // The screen memory holds the bytes already; only the bell is heard.
      if (std::memchr(data, 7, length) != nullptr) Put('\a');
      dirty_ = true;
      if (IntervalPassed()) Flush();
      return;
    }
    for (size_t i = 0; i < length; ++i) StreamByte(data[i]);
    if (finished_ || IntervalPassed()) {
      StreamCursor();
      WriteOut();
    }
  }

  void LineEnd() override {
    if (screenMode_) {
      dirty_ = true;
      if (IntervalPassed()) Flush();
      return;
    }
    Put("\r\n", 2);
    streamColumn_ = 0;
    if (finished_ || IntervalPassed()) WriteOut();
  }

  void ScreenChanged() override {
    if (finished_ || streamOnly_) return;
    if (!screenMode_) {
      screenMode_ = true;
      fullRepaint_ = true;
    }
    dirty_ = true;
    if (IntervalPassed()) Flush();
  }

  void Flush() override {
    TakeResume();
    // Always compared, since a program may have POKEd the screen memory; a
    // graphics screen that changes all the time at the frame pace only.
    if (screenMode_) {
      if (graphics_.shown && !fullRepaint_ && MillisecondsSince(graphics_.lastFrame) < kGraphicsFrameMs &&
          SameGraphicsScreen()) {
        if (GraphicsChanged()) graphics_.held = true;
      } else {
        Repaint();
      }
    } else {
      StreamCursor();
    }
    WriteOut();
  }

  // Back from a stop (SIGTSTP, then SIGCONT): the terminal is raw again and
  // its contents are whatever the shell left, so the screen is drawn afresh.
  void Resumed() override {
    fullRepaint_ = screenMode_;
    Flush();
  }

  void Tick() override {
    if (IntervalPassed() || FrameDueMs() == 0) Flush();
  }

  void Finish(bool leaveOnNewLine) override {
    if (finished_) return;
    if (screenMode_) {
      Repaint();
      if (leaveOnNewLine || graphics_.shown) {
        LeaveScreen();
      } else {
        // Under the editor the cursor stays where the program left it: the
        // editor reads the error's position from the text before it.
        int row = machine_.CursorRow() - originRow_, column = machine_.CursorColumn() - originColumn_;
        if (row >= 0 && column >= 0 && row < terminalRows_ && column < terminalColumns_ &&
            (row != hostRow_ || column != hostColumn_)) {
          PlaceCursor(row, column);
        }
        if (!hostCursorVisible_) {
          Put("\x1b[?25h");
          hostCursorVisible_ = true;
        }
      }
    } else {
      if (leaveOnNewLine && machine_.CursorColumn() != 0) {
        Put("\r\n", 2);
        streamColumn_ = 0;
      }
      if (!hostCursorVisible_) {
        Put("\x1b[?25h");
        hostCursorVisible_ = true;
      }
    }
    WriteOut();
    SetEmergencyTail(fd_, nullptr, 0);
    raw_.Release();
    finished_ = true;
    if (cut_) {
      char note[160];
      int n = std::snprintf(note, sizeof note,
                            "zantic: the terminal (%d x %d) was smaller than the screen (%d x %d): part of it was not shown\n",
                            terminalColumns_, terminalRows_, columns_, rows_);
      if (n > 0) {
        ssize_t ignored = ::write(STDERR_FILENO, note, std::min(size_t(n), sizeof note - 1));
        (void)ignored;
      }
    }
    screenMode_ = false;  // anything written later streams through
    if (rawModes.finishAtExit == this) rawModes.finishAtExit = nullptr;
  }

 private:
  // While streaming, the cursor shape of the BIOS hides and shows the
  // terminal's cursor.
  void StreamCursor() {
    if (finished_ || streamOnly_) return;
    bool visible = !CursorHidden();
    if (visible == hostCursorVisible_) return;
    Put(visible ? "\x1b[?25h" : "\x1b[?25l");
    hostCursorVisible_ = visible;
  }

  void TakeResume() {
    if (rawModes.resumed == 0) return;
    rawModes.resumed = 0;
    if (screenMode_) fullRepaint_ = true;
  }

  // Streaming: the terminal's cursor follows the emulated one line by line.
  // The emulated screen wraps at its own width, so the wrap is written out,
  // whatever the terminal's width.
  void StreamByte(uint8_t byte) {
    switch (byte) {
      case 7:
        Put('\a');
        return;
      case '\b':
        if (streamColumn_ > 0) {
          Put('\b');
          --streamColumn_;
        }
        return;
      case '\t':
        do StreamGlyph(' ');
        while (streamColumn_ % 8 != 0);
        return;
      case '\n':
        Put('\n');  // down only: output processing is off
        return;
      case '\r':
        Put('\r');
        streamColumn_ = 0;
        return;
      default:
        StreamGlyph(byte);
        return;
    }
  }

  void StreamGlyph(uint8_t byte) {
    const Utf8Glyph& glyph = kGlyphs[byte];
    Put(glyph.bytes, glyph.length);
    if (++streamColumn_ >= columns_) {
      Put("\r\n", 2);
      streamColumn_ = 0;
    }
  }

  // Screen mode: draws the cells that differ from what the terminal shows.
  void Repaint() {
    UpdateTerminalSize();
    DisplayGeometry display = CurrentDisplay(machine_);
    if (display.graphics != graphics_.shown ||
        (display.graphics && (display.width != graphics_.width || display.height != graphics_.height))) {
      // Text and graphics, or two graphics modes: the terminal starts afresh.
      graphics_.shown = display.graphics;
      graphics_.width = display.width;
      graphics_.height = display.height;
      fullRepaint_ = true;
    }
    if (fullRepaint_) {
      Put("\x1b[0m\x1b[H\x1b[2J");
      hostAttribute_ = kDefaultAttribute;
      hostRow_ = 0;
      hostColumn_ = 0;
      shadow_.fill(kBlankCell);
      graphics_.shadow.assign(graphics_.shadow.size(), kBlankGraphicsCell);
      graphics_.messageShown = false;
      fullRepaint_ = false;
      UpdateEmergencyTail();
    }
    if (display.graphics) {
      RepaintGraphics(display);
      dirty_ = false;
      return;
    }
    int rows = std::min(rows_, terminalRows_);
    int columns = std::min(columns_, terminalColumns_);
    if (rows < rows_ || columns < columns_) {
      cut_ = true;
      if (Pan(rows, columns)) {
        Put("\x1b[0m\x1b[H\x1b[2J");
        hostAttribute_ = kDefaultAttribute;
        hostRow_ = 0;
        hostColumn_ = 0;
        shadow_.fill(kBlankCell);
      }
    } else {
      originRow_ = originColumn_ = 0;
    }
    const uint8_t* screen = machine_.image() + Machine::Linear(kTextScreenSegment, 0);
    for (int row = 0; row < rows; ++row) {
      for (int column = 0; column < columns; ++column) {
        int index = (originRow_ + row) * columns_ + originColumn_ + column;
        uint16_t cell = uint16_t(screen[index * 2] | screen[index * 2 + 1] << 8);
        if (cell == shadow_[index]) continue;
        if (hostCursorVisible_) {
          Put("\x1b[?25l");  // no cursor flickering across the repaint
          hostCursorVisible_ = false;
        }
        if (row != hostRow_ || column != hostColumn_) PlaceCursor(row, column);
        SetAttribute(uint8_t(cell >> 8));
        const Utf8Glyph& glyph = kGlyphs[cell & 0xFF];
        Put(glyph.bytes, glyph.length);
        shadow_[index] = cell;
        // After the last column the terminal waits to wrap: place anew.
        hostColumn_ = column + 1 < terminalColumns_ ? column + 1 : -1;
      }
    }
    ShowCursor(rows, columns);
    dirty_ = false;
  }

  // A terminal smaller than the screen shows the part of it that holds the
  // cursor: the view moves only when the cursor leaves it. True when it moved.
  bool Pan(int rows, int columns) {
    int row = std::clamp(machine_.CursorRow(), 0, rows_ - 1);
    int column = std::clamp(machine_.CursorColumn(), 0, columns_ - 1);
    int originRow = std::clamp(originRow_, 0, rows_ - rows);
    int originColumn = std::clamp(originColumn_, 0, columns_ - columns);
    if (row < originRow) originRow = row;
    if (row >= originRow + rows) originRow = row - rows + 1;
    if (column < originColumn) originColumn = column;
    if (column >= originColumn + columns) originColumn = column - columns + 1;
    bool moved = originRow != originRow_ || originColumn != originColumn_;
    originRow_ = originRow;
    originColumn_ = originColumn;
    return moved;
  }

  // The bytes that hold the current graphics screen.
  std::pair<const uint8_t*, size_t> GraphicsMemory() const {
    switch (CurrentVideoMode(machine_).memory) {
      case VideoMemory::kPortfolio:
        return {machine_.image() + Machine::Linear(kPortfolioGraphicsSegment, 0), size_t(kPortfolioGraphicsBytes)};
      case VideoMemory::kCga4:
      case VideoMemory::kCga2:
        return {machine_.image() + Machine::Linear(kTextScreenSegment, 0), size_t(0x4000)};
      case VideoMemory::kLinear256:
        return {machine_.image() + Machine::Linear(0xA000, 0), size_t(64000)};
      case VideoMemory::kHost:
        return {machine_.HostFrame().data(), machine_.HostFrame().size()};
      case VideoMemory::kText:
        break;
    }
    return {nullptr, 0};
  }

  // The graphics screen shown is still the current one (no change of mode).
  bool SameGraphicsScreen() const {
    DisplayGeometry display = CurrentDisplay(machine_);
    return display.graphics && display.width == graphics_.width && display.height == graphics_.height;
  }

  // True when the graphics memory differs from what was last drawn.
  bool GraphicsChanged() const {
    auto [bytes, length] = GraphicsMemory();
    return length != graphics_.drawn.size() || (length != 0 && std::memcmp(bytes, graphics_.drawn.data(), length) != 0);
  }

  // The graphics screen as braille cells, drawn where they changed.
  void RepaintGraphics(const DisplayGeometry& display) {
    graphics_.held = false;
    ::clock_gettime(CLOCK_MONOTONIC, &graphics_.lastFrame);
    if (!GraphicsChanged() && !graphics_.shadow.empty() && !graphics_.messageShown) return;
    {
      auto [bytes, length] = GraphicsMemory();
      graphics_.drawn.assign(bytes, bytes + length);
    }
    HideHostCursor();
    int shrink = 1;
    while (shrink <= kMaxShrink && ((display.width + 2 * shrink - 1) / (2 * shrink) > terminalColumns_ ||
                                    (display.height + 4 * shrink - 1) / (4 * shrink) > terminalRows_)) {
      ++shrink;
    }
    if (shrink > kMaxShrink) {
      cut_ = true;
      graphics_.cellRows = 1;
      if (graphics_.messageShown) return;
      graphics_.messageShown = true;
      PlaceCursor(0, 0);
      SetAttribute(kDefaultAttribute);
      Put("[graphics screen: the terminal is too small]");
      hostColumn_ = -1;
      return;
    }
    const int cellColumns = (display.width + 2 * shrink - 1) / (2 * shrink);
    const int cellRows = (display.height + 4 * shrink - 1) / (4 * shrink);
    graphics_.cellRows = cellRows;
    if (graphics_.shadow.size() != size_t(cellColumns * cellRows) || graphics_.shrink != shrink) {
      // A new layout on a cleared terminal.
      if (!graphics_.shadow.empty()) {
        Put("\x1b[0m\x1b[H\x1b[2J");
        hostAttribute_ = kDefaultAttribute;
        hostRow_ = hostColumn_ = 0;
      }
      graphics_.shadow.assign(size_t(cellColumns * cellRows), kBlankGraphicsCell);
      graphics_.shrink = shrink;
      UpdateEmergencyTail();
    }
    // The colours of the mode: the background's, and the attribute of each.
    const bool portfolio = machine_.IsPortfolio();
    const int colours = std::clamp(display.colours, 2, 256);
    uint32_t rgb[256];
    uint8_t attribute[256];
    for (int i = 0; i < colours; ++i) {
      rgb[i] = PaletteColour(machine_, i);
      attribute[i] = colours == 2 ? kDefaultAttribute : NearestAttribute(rgb[i]);
    }
    const uint8_t* lcd = machine_.image() + Machine::Linear(kPortfolioGraphicsSegment, 0);
    auto pixel = [&](int x, int y) -> int {
      if (portfolio) return (lcd[y * kPortfolioRowBytes + x / 8] >> (7 - x % 8)) & 1;
      int index = ReadScreenPixel(machine_, x, y);
      return index < colours ? index : 0;
    };
    for (int row = 0; row < cellRows; ++row) {
      for (int column = 0; column < cellColumns; ++column) {
        uint8_t dots = 0;
        int colour = 0;
        int votes = 0;
        for (int dy = 0; dy < 4; ++dy) {
          for (int dx = 0; dx < 2; ++dx) {
            int x0 = (column * 2 + dx) * shrink, y0 = (row * 4 + dy) * shrink;
            for (int y = y0; y < std::min(y0 + shrink, display.height); ++y) {
              for (int x = x0; x < std::min(x0 + shrink, display.width); ++x) {
                int index = pixel(x, y);
                if (index == 0 || rgb[index] == rgb[0]) continue;
                dots |= kBrailleDot[dy][dx];
                // The cell's colour: a simple majority vote of its lit pixels.
                if (index == colour) {
                  ++votes;
                } else if (--votes < 0) {
                  colour = index;
                  votes = 1;
                }
              }
            }
          }
        }
        uint16_t cell = uint16_t((dots ? attribute[colour] : kDefaultAttribute) << 8 | dots);
        uint16_t& shown = graphics_.shadow[size_t(row * cellColumns + column)];
        if (cell == shown) continue;
        if (row != hostRow_ || column != hostColumn_) PlaceCursor(row, column);
        SetAttribute(uint8_t(cell >> 8));
        if (dots == 0) {
          Put(' ');
        } else {
          char glyph[3] = {char(0xE2), char(0xA0 | (dots >> 6)), char(0x80 | (dots & 0x3F))};
          Put(glyph, 3);
        }
        shown = cell;
        hostColumn_ = column + 1 < terminalColumns_ ? column + 1 : -1;
      }
    }
  }

  void HideHostCursor() {
    if (hostCursorVisible_) {
      Put("\x1b[?25l");
      hostCursorVisible_ = false;
    }
  }

  // No cursor shows when the shape's start line has bit 5 set (the BIOS's
  // hidden cursor) or lies below its end line (the Portfolio services' cursor
  // mode 0 sets CX 0807h for that).
  bool CursorHidden() const {
    const uint8_t start = machine_.Read8(kBiosDataSegment, bda::kCursorShape + 1);
    const uint8_t end = machine_.Read8(kBiosDataSegment, bda::kCursorShape);
    return (start & 0x20) != 0 || (start & 0x1F) > (end & 0x1F);
  }

  void ShowCursor(int rows, int columns) {
    int row = machine_.CursorRow() - originRow_;
    int column = machine_.CursorColumn() - originColumn_;
    if (CursorHidden() || row < 0 || column < 0 || row >= rows || column >= columns) {
      if (hostCursorVisible_) {
        Put("\x1b[?25l");
        hostCursorVisible_ = false;
      }
      return;
    }
    if (row != hostRow_ || column != hostColumn_) PlaceCursor(row, column);
    if (!hostCursorVisible_) {
      Put("\x1b[?25h");
      hostCursorVisible_ = true;
    }
  }

  // The final screen stays; the shell goes on at the start of the line below
  // what the program left (or on the cursor's own line when that is empty).
  void LeaveScreen() {
    if (graphics_.shown) {
      // Below the picture.
      SetAttribute(kDefaultAttribute);
      int below = std::min(graphics_.cellRows, terminalRows_);
      if (below < terminalRows_) {
        PlaceCursor(below, 0);
      } else {
        PlaceCursor(terminalRows_ - 1, 0);
        Put("\r\n", 2);
      }
      Put("\x1b[?25h");
      hostCursorVisible_ = true;
      return;
    }
    int rows = std::min(rows_, terminalRows_);
    int contentEnd = -1;
    for (int row = 0; row < rows; ++row) {
      if (!RowIsBlank(originRow_ + row)) contentEnd = row;
    }
    int cursorRow = std::clamp(machine_.CursorRow() - originRow_, 0, rows - 1);
    int target = (machine_.CursorColumn() == 0 && cursorRow > contentEnd) ? cursorRow
                                                                            : std::max(contentEnd, cursorRow) + 1;
    SetAttribute(kDefaultAttribute);
    if (target < terminalRows_) {
      PlaceCursor(target, 0);
    } else {
      PlaceCursor(terminalRows_ - 1, 0);
      Put("\r\n", 2);
    }
    if (!hostCursorVisible_) {
      Put("\x1b[?25h");
      hostCursorVisible_ = true;
    }
  }

  bool RowIsBlank(int row) const {
    const uint8_t* screen = machine_.image() + Machine::Linear(kTextScreenSegment, 0);
    for (int column = 0; column < columns_; ++column) {
      int index = row * columns_ + column;
      uint8_t character = screen[index * 2];
      uint8_t background = (screen[index * 2 + 1] >> 4) & 7;
      bool blank = character == ' ' || character == 0 || character == 0xFF;
      if (!blank || background != 0) return false;
    }
    return true;
  }

  void PlaceCursor(int row, int column) {
    Put("\x1b[");
    PutNumber(row + 1);
    Put(';');
    PutNumber(column + 1);
    Put('H');
    hostRow_ = row;
    hostColumn_ = column;
  }

  // The terminal's own colours stand for the PC's light grey on black, so the
  // screen looks as the streamed output did; the blink bit is ignored.
  void SetAttribute(uint8_t attribute) {
    if (attribute == hostAttribute_) return;
    hostAttribute_ = attribute;
    int foreground = attribute & 0x0F;
    int background = (attribute >> 4) & 0x07;
    Put("\x1b[0");
    if (foreground != 7) {
      Put(';');
      PutNumber((foreground & 8 ? 90 : 30) + kAnsiColour[foreground & 7]);
    }
    if (background != 0) {
      Put(';');
      PutNumber(40 + kAnsiColour[background]);
    }
    Put('m');
  }

  void UpdateTerminalSize() {
    struct winsize size {};
    int rows = rows_, columns = columns_;
    if (::ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
      rows = size.ws_row;
      columns = size.ws_col;
    }
    if (rows != terminalRows_ || columns != terminalColumns_) {
      if (terminalRows_ != 0) fullRepaint_ = true;  // resized: draw it all again
      terminalRows_ = rows;
      terminalColumns_ = columns;
    }
  }

  // What a second stop signal writes before it restores the settings: cancel
  // any half-written sequence, plain colours, a cursor, and a fresh line below
  // the emulated screen.
  void UpdateEmergencyTail() {
    if (!raw_.held()) return;
    char tail[kEmergencyTailMax];
    size_t length = 0;
    auto add = [&](const char* text) {
      while (*text && length < sizeof(tail)) tail[length++] = *text++;
    };
    add("\x18\x1b[0m\x1b[?25h\x1b[");
    char digits[8];
    int n = 0;
    int bottom = std::min(graphics_.shown ? graphics_.cellRows : rows_, terminalRows_);
    for (int value = bottom; value > 0 || n == 0; value /= 10) digits[n++] = char('0' + value % 10);
    while (n > 0 && length < sizeof(tail)) tail[length++] = digits[--n];
    add(";1H\r\n");
    SetEmergencyTail(fd_, tail, length);
  }

  bool IntervalPassed() {
    struct timespec now;
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    long elapsed = (now.tv_sec - lastShown_.tv_sec) * 1'000'000'000L + (now.tv_nsec - lastShown_.tv_nsec);
    return elapsed >= kProgressIntervalNs || elapsed < 0;
  }

  void Put(char c) {
    if (used_ == sizeof(buffer_)) WriteBuffer();
    buffer_[used_++] = c;
  }
  void Put(const char* text, size_t length) {
    if (length > sizeof(buffer_) - used_) WriteBuffer();
    std::memcpy(buffer_ + used_, text, length);  // every piece is far below the buffer's size
    used_ += length;
  }
  template <size_t N>
  void Put(const char (&text)[N]) {
    Put(text, N - 1);
  }
  void PutNumber(int value) {
    char digits[12];
    int n = 0;
    do {
      digits[n++] = char('0' + value % 10);
      value /= 10;
    } while (value > 0 && n < int(sizeof(digits)));
    while (n > 0) Put(digits[--n]);
  }

  void WriteOut() {
    WriteBuffer();
    ::clock_gettime(CLOCK_MONOTONIC, &lastShown_);
  }

  void WriteBuffer() {
    const char* data = buffer_;
    size_t length = used_;
    used_ = 0;
    while (length > 0) {
      ssize_t n = ::write(fd_, data, length);
      if (n < 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
          struct pollfd p = {fd_, POLLOUT, 0};
          if (::poll(&p, 1, -1) >= 0 || errno == EINTR) continue;
        }
        return;  // the terminal is gone: the program runs on
      }
      data += n;
      length -= size_t(n);
    }
  }

  int fd_;
  const Machine& machine_;
  RawModeHold raw_;
  const int rows_;
  const int columns_;
  const bool streamOnly_;  // a terminal without cursor placement
  bool screenMode_ = false;
  bool fullRepaint_ = false;
  bool dirty_ = false;
  bool finished_ = false;
  int streamColumn_ = 0;
  // What the terminal shows, in screen mode.
  std::array<uint16_t, kMaxCells> shadow_;
  int hostRow_ = -1;
  int hostColumn_ = -1;
  uint8_t hostAttribute_ = kDefaultAttribute;
  bool hostCursorVisible_ = true;
  int terminalRows_ = 0;
  int terminalColumns_ = 0;
  // The screen's cell at the terminal's top-left while a small terminal pans.
  int originRow_ = 0;
  int originColumn_ = 0;
  bool cut_ = false;  // some of the screen did not fit the terminal
  // The graphics view, while a graphics mode is shown.
  struct GraphicsView {
    bool shown = false;
    int width = 0;
    int height = 0;
    int shrink = 0;
    int cellRows = 0;
    bool messageShown = false;
    std::vector<uint16_t> shadow;  // what each braille cell shows
    std::vector<uint8_t> drawn;    // the graphics memory as last drawn
    bool held = false;             // a change waits for the next frame
    struct timespec lastFrame = {0, 0};
  } graphics_;

 public:
  // Milliseconds until a held graphics frame is due, -1 without one.
  long FrameDueMs() const {
    if (!graphics_.held || finished_) return -1;
    return std::max(0L, kGraphicsFrameMs - MillisecondsSince(graphics_.lastFrame));
  }
  void DrawHeldFrame() {
    if (graphics_.held && FrameDueMs() == 0) Flush();
  }

 private:
  struct timespec lastShown_ = {0, 0};
  char buffer_[kOutputBufferSize];
  size_t used_ = 0;
};

}  // namespace

const Utf8Glyph& Cp437Glyph(uint8_t byte) { return kGlyphs[byte]; }

char32_t Cp437ToUnicode(uint8_t byte) { return kCp437[byte]; }

int UnicodeToCp437(char32_t character) {
  if (character >= 0x20 && character < 0x7F) return int(character);
  for (int byte = 1; byte < 256; ++byte) {
    if (byte >= 0x20 && byte < 0x7F) continue;
    if (kCp437[byte] == character && !IsTeletypeControl(byte)) return byte;
  }
  return -1;
}

RawModeHold::RawModeHold(int fd, bool output) {
  if (fd < 0 || !::isatty(fd)) return;
  struct stat status;
  if (::fstat(fd, &status) != 0) return;
  RawTerminal* terminal = nullptr;
  for (RawTerminal& candidate : rawModes.terminals) {
    if (candidate.used && candidate.device == status.st_rdev) terminal = &candidate;
  }
  if (terminal == nullptr) {
    for (RawTerminal& candidate : rawModes.terminals) {
      if (!candidate.used) {
        terminal = &candidate;
        break;
      }
    }
    if (terminal == nullptr) return;
    if (::tcgetattr(fd, &terminal->saved) != 0) return;
    terminal->used = true;
    terminal->device = status.st_rdev;
    for (Holder& holder : terminal->holders) holder.active = false;
  }
  for (int user = 0; user < kMaxHolders; ++user) {
    Holder& holder = terminal->holders[user];
    if (holder.active) continue;
    holder = Holder{fd, output, true};
    slot_ = int(terminal - rawModes.terminals);
    user_ = user;
    InstallRestoreHooks();
    ApplyRaw(*terminal);
    return;
  }
}

RawModeHold::~RawModeHold() { Release(); }

void RawModeHold::Release() {
  if (slot_ < 0) return;
  RawTerminal& terminal = rawModes.terminals[slot_];
  Holder& holder = terminal.holders[user_];
  holder.active = false;
  slot_ = -1;
  user_ = -1;
  for (const Holder& other : terminal.holders) {
    if (other.active) {
      ApplyRaw(terminal);  // the others keep what they need
      return;
    }
  }
  terminal.armed = 0;
  SetTermios(holder.fd, terminal.saved);
  terminal.used = false;
}

void SetEmergencyTail(int fd, const char* text, size_t length) {
  rawModes.tailLength = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (text == nullptr) return;
  length = std::min(length, sizeof(rawModes.tail));
  std::memcpy(rawModes.tail, text, length);
  rawModes.tailFd = fd;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  rawModes.tailLength = sig_atomic_t(length);
}

namespace {

// The compiled terminfo entry of `term`, read from the usual places; empty
// when there is none.
std::string ReadTerminfo(const std::string& term) {
  std::vector<std::string> folders;
  if (const char* own = std::getenv("TERMINFO")) folders.emplace_back(own);
  if (const char* home = std::getenv("HOME")) folders.push_back(std::string(home) + "/.terminfo");
  if (const char* list = std::getenv("TERMINFO_DIRS")) {
    std::string dirs = list;
    for (size_t start = 0; start <= dirs.size();) {
      size_t end = dirs.find(':', start);
      if (end == std::string::npos) end = dirs.size();
      if (end > start) folders.push_back(dirs.substr(start, end - start));
      start = end + 1;
    }
  }
  for (const char* system : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"}) folders.emplace_back(system);
  char hex[3];
  std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(term[0]));
  for (const std::string& folder : folders) {
    for (const std::string& sub : {std::string(1, term[0]), std::string(hex)}) {
      std::FILE* file = std::fopen((folder + "/" + sub + "/" + term).c_str(), "rb");
      if (file == nullptr) continue;
      std::string bytes;
      char chunk[4096];
      size_t n;
      while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0 && bytes.size() < 65536) bytes.append(chunk, n);
      std::fclose(file);
      return bytes;
    }
  }
  return {};
}

}  // namespace

bool TerminalCanPlaceCursor(const char* term) {
  if (term == nullptr || *term == 0) return true;  // unknown: taken as ANSI
  std::string name = term;
  if (name == "dumb") return false;
  if (name.find('/') != std::string::npos || name == "." || name == "..") return true;
  std::string entry = ReadTerminfo(name);
  if (entry.size() < 12) return true;  // no entry here: taken as ANSI
  auto u16 = [&](size_t at) { return at + 1 < entry.size() ? unsigned(uint8_t(entry[at])) | unsigned(uint8_t(entry[at + 1])) << 8 : 0xFFFFu; };
  unsigned magic = u16(0);
  if (magic != 0432 && magic != 01036) return true;
  size_t numberSize = magic == 01036 ? 4 : 2;
  size_t names = u16(2), bools = u16(4), numbers = u16(6), strings = u16(8);
  constexpr size_t kCursorAddress = 10;  // "cup", the string capability of cursor placement
  if (strings <= kCursorAddress) return false;
  size_t at = 12 + names + bools;
  at += at % 2;
  at += numbers * numberSize + kCursorAddress * 2;
  unsigned offset = u16(at);
  return offset < 0xFFFE;  // absent (-1) or cancelled (-2): no placement
}

void ServiceTerminalResume() {
  auto* presenter = static_cast<TerminalPresenter*>(rawModes.finishAtExit);
  if (rawModes.resumed != 0) {
    if (presenter != nullptr) {
      presenter->Resumed();
    } else {
      rawModes.resumed = 0;
    }
  }
  if (presenter != nullptr) presenter->DrawHeldFrame();
}

long TerminalFrameDueMs() {
  auto* presenter = static_cast<TerminalPresenter*>(rawModes.finishAtExit);
  return presenter != nullptr ? presenter->FrameDueMs() : -1;
}

std::unique_ptr<Presenter> MakeTerminalPresenter(int fd, const Machine& machine, bool canPlaceCursor) {
  return std::make_unique<TerminalPresenter>(fd, machine, canPlaceCursor);
}

}  // namespace zantic
