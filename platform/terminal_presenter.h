// The `terminal` presenter: the emulated screen shown on a host terminal, and
// the raw mode that it shares with the terminal keyboard.
//
// A program that only prints streams through: each byte of code page 437 is
// written as its UTF-8 glyph, CR, LF and BS move the cursor, BEL rings, so the
// terminal keeps its own scrolling and history. Once the program places the
// cursor or clears the screen, the emulated screen (80 x 25, or 40 x 8 on a
// Portfolio) is shown as a whole at the top-left of the terminal and from then
// on repainted where it changed. A graphics mode is shown as Unicode braille
// cells of 2 x 4 pixels (the Portfolio's 240 x 64 screen in 120 x 16 cells),
// in the nearest of the 16 text colours, shrunk by a whole factor when the
// terminal is too small, and repainted where it changed; a change between
// text and graphics draws the terminal afresh. At the end the terminal is given back sane,
// also after a second stop signal or an exit() that skipped the presenter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/console.h"
#include "platform/machine.h"

namespace zantic {

// Shows the machine's screen on the terminal `fd` (standard output). Puts the
// terminal in raw mode while the presenter lives (no echo, no line editing, no
// output processing; Ctrl-C still raises SIGINT).
// A terminal that cannot place its cursor (TERM=dumb, see below) gets the
// stream form only: the text streams through as UTF-8 and no escape sequence
// is ever written (no screen view, no graphics, no cursor shape).
std::unique_ptr<Presenter> MakeTerminalPresenter(int fd, const Machine& machine, bool canPlaceCursor = true);

// Whether a terminal of type `term` (the TERM variable) can place its cursor
// as the screen view needs: false for "dumb" and for a terminfo entry without
// cursor addressing; an unset TERM or a type without an entry here is taken
// as an ANSI terminal.
bool TerminalCanPlaceCursor(const char* term);

// After a stop and SIGCONT the terminal is raw again at once; the live
// terminal presenter repaints when it next flushes, or here: the terminal
// keyboard calls this when its wait for a key was interrupted or timed out.
// A changing graphics screen is drawn at most at the presenter's frame pace;
// a frame held back is due in TerminalFrameDueMs() milliseconds (-1: none),
// which the keyboard's waits take as their longest sleep.
void ServiceTerminalResume();
long TerminalFrameDueMs();

// Code page 437 as the PC's screen shows it: the glyphs of the control
// positions too (01h is a smiling face, 7Fh a house), 00h a blank. Every entry
// is the UTF-8 form of one character of the Basic Multilingual Plane.
struct Utf8Glyph {
  char bytes[3];
  uint8_t length;
};
const Utf8Glyph& Cp437Glyph(uint8_t byte);
char32_t Cp437ToUnicode(uint8_t byte);
// The code page 437 byte that shows `character`, or -1 when the page has none.
// The positions that the teletype takes as controls (BEL, BS, TAB, LF, CR and
// ESC) are never answered, so a typed arrow glyph does not become a control.
int UnicodeToCp437(char32_t character);

// Raw mode of one terminal while a holder lives. The presenter (output) and
// the terminal keyboard (input) may stand on the same tty through different
// descriptors: the first holder of a tty saves its settings, the last one
// gives them back, and an output holder also turns output processing off.
// A descriptor that is not a terminal is left alone.
class RawModeHold {
 public:
  RawModeHold(int fd, bool output);
  ~RawModeHold();
  RawModeHold(const RawModeHold&) = delete;
  RawModeHold& operator=(const RawModeHold&) = delete;

  void Release();
  bool held() const { return slot_ >= 0; }

 private:
  int slot_ = -1;
  int user_ = -1;
};

// Bytes written to the output terminal when the process leaves by a signal
// while a terminal is raw (the presenter keeps it describing where the host
// cursor should go). At most kEmergencyTailMax bytes, room for a cancel, the
// colour and cursor resets and one placement; longer text is cut.
constexpr size_t kEmergencyTailMax = 48;
void SetEmergencyTail(int fd, const char* text, size_t length);

}  // namespace zantic
