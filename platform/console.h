// The console: the emulated text screen (character/attribute memory at
// B800:0000 and the BIOS cursor) and the presenter that shows it on the host.
//
// Output is written through the console as a DOS program writes to the screen:
// bytes with teletype meaning (CR, LF, BS, BEL and TAB move the cursor, every
// other byte is a glyph of code page 437) and the screen line end. The screen
// memory and the cursor are always kept, whatever the presenter, so that
// CSRLIN, POS(, SCRSAVE and the editor read the truth.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/machine.h"

namespace zantic {

// How the screen reaches the host. Two stand at start: `stream` when standard
// output is not a terminal, `terminal` when it is.
class Presenter {
 public:
  virtual ~Presenter() = default;
  // Bytes the program wrote, exactly as written.
  virtual void Bytes(const uint8_t* data, size_t length) = 0;
  // The screen line end (CR LF on the emulated screen).
  virtual void LineEnd() = 0;
  // The screen memory or the cursor changed other than by streaming output
  // (cursor placement, clearing, scrolling a window, cells written directly).
  virtual void ScreenChanged() {}
  // Make everything written so far visible.
  virtual void Flush() {}
  // The process went on after a stop (SIGTSTP, then SIGCONT): show the
  // screen again.
  virtual void Resumed() {}
  // Called now and then while the program runs (every 64 statements): a
  // presenter that shows progress may flush here.
  virtual void Tick() {}
  // The interpreter ends: give the host its terminal back. cursorColumn is the
  // emulated cursor's column; leaveOnNewLine asks for the host cursor to be left
  // at the start of a line.
  virtual void Finish(bool leaveOnNewLine) { (void)leaveOnNewLine; Flush(); }
  // The errno of the first write that failed (EPIPE: the reader went away),
  // or 0. Output after a failed write is dropped.
  virtual int WriteError() const { return 0; }
};

// What the stream presenter writes: the program's bytes exactly, or code page
// 437 as UTF-8 (the teletype's controls BEL, BS, TAB, LF, CR and ESC stay bytes).
enum class StreamForm : uint8_t { kExact, kUtf8 };

// Writes the bytes of the program to a file descriptor (standard output); a
// screen line end is one LF byte. No escape sequences ever. A write into a
// closed pipe raises the stop flag of SIGPIPE, so the run ends at once.
std::unique_ptr<Presenter> MakeStreamPresenter(int fd, StreamForm form = StreamForm::kExact);

class Console {
 public:
  Console(Machine& machine, std::unique_ptr<Presenter> presenter);

  // Teletype output of one byte or many.
  void Write(uint8_t byte);
  void Write(const char* text, size_t length);
  void Write(const char* text);
  // The screen line end: cursor to the start of the next line (scrolling at
  // the bottom); one LF on a stream.
  void LineEnd();

  // Cursor of page 0, rows and columns from 0.
  int Row() const { return machine_.CursorRow(); }
  int Column() const { return machine_.CursorColumn(); }
  void SetCursor(int row, int column);

  // A cell of the screen memory.
  uint8_t CharAt(int row, int column) const;
  uint8_t AttributeAt(int row, int column) const;
  void PutCell(int row, int column, uint8_t character, uint8_t attribute);

  // Clear the whole screen and home the cursor.
  void Clear();

  // The current text window, rows and columns from 0, both ends included:
  // teletype output wraps, returns and scrolls inside it. The whole screen
  // until one is set (the trace build's panes are windows).
  struct Window {
    int top, left, bottom, right;
  };
  void SetWindow(const Window& window);
  void SetWholeScreenWindow() { windowed_ = false; }
  Window CurrentWindow() const;
  // Clear the current window and put the cursor at its top-left.
  void ClearWindow();
  // Teletype output into the screen memory alone: no byte reaches a stream,
  // a terminal shows the screen as it changed.
  void Draw(const char* text, size_t length);
  // Scroll the window rows top..bottom, columns left..right up by `lines`
  // (0 clears it), filling with `attribute`, as int 10h/06h does.
  void ScrollUp(int top, int left, int bottom, int right, int lines, uint8_t attribute);

  int Rows() const { return machine_.ScreenRows(); }
  int Columns() const { return machine_.ScreenColumns(); }

  void Flush() { presenter_->Flush(); }
  void Tick() { presenter_->Tick(); }
  void Finish(bool leaveOnNewLine) { presenter_->Finish(leaveOnNewLine); }
  Presenter& presenter() { return *presenter_; }
  Machine& machine() { return machine_; }

 private:
  bool CellsShown() const;
  void Teletype(uint8_t byte);  // moves the cursor and fills the screen memory
  void Advance();
  void NewLine();

  Machine& machine_;
  std::unique_ptr<Presenter> presenter_;
  bool windowed_ = false;
  Window window_{};
};

}  // namespace zantic
