/*
 * Keeps an emulated text screen in machine memory, with its cursor in the BIOS data area, and
 * passes program output to a presenter that shows it on the host. Write and LineEnd first apply
 * the text to that screen and then hand the bytes or the line end to the presenter. Draw,
 * SetCursor and the clearing calls change the screen alone and report it through ScreenChanged.
 * The cursor is read back from the machine at each step instead of being cached here, so code that
 * moves it there is obeyed. The stream presenter defined here buffers the bytes for a file
 * descriptor and knows nothing of cursor or cells.
 */
#include "platform/console.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/host_signals.h"
#include "platform/terminal_presenter.h"

namespace zantic {

namespace {

constexpr uint8_t kDefaultAttribute = 0x07;

// Output waits in buffer_ until it fills, Flush is called or the object is destroyed. The first
// failed write sets writeError_, which turns all later writes into no-ops.
class StreamPresenter final : public Presenter {
 public:
  StreamPresenter(int fd, StreamForm form) : fd_(fd), form_(form) {}
  ~StreamPresenter() override { Flush(); }

  void Bytes(const uint8_t* data, size_t length) override {
    if (form_ == StreamForm::kUtf8) {
      for (size_t i = 0; i < length; ++i) Glyph(data[i]);
      return;
    }
    Put(data, length);
  }
  void LineEnd() override {
    static const uint8_t kLf = '\n';
    Put(&kLf, 1);
  }
  // used_ goes back to 0 even when the write failed, so later output still fits the buffer and is
  // dropped there.
  void Flush() override {
    WriteAll(buffer_, used_);
    used_ = 0;
  }
  int WriteError() const override { return writeError_; }

 private:
  void Glyph(uint8_t byte) {
    bool control = byte == 7 || byte == 8 || byte == 9 || byte == 10 || byte == 13 || byte == 27;
    // Printable ASCII and the six controls are the same single byte in UTF-8. Everything else,
    // including 0 and 7Fh, goes through the code page 437 table and may become several bytes.
    if ((byte >= 0x20 && byte < 0x7F) || control) {
      Put(&byte, 1);
      return;
    }
    const Utf8Glyph& glyph = Cp437Glyph(byte);
    Put(reinterpret_cast<const uint8_t*>(glyph.bytes), glyph.length);
  }

  void Put(const uint8_t* data, size_t length) {
    // Flushing before the copy keeps the order of the bytes. With 8190 bytes held, a 3-byte glyph
    // empties the buffer first and then starts it anew, so a glyph is not split between two
    // flushes.
    if (length > sizeof(buffer_) - used_) Flush();
    // Too large even for an empty buffer: the block goes out directly, which keeps its place
    // because the flush above has just run.
    if (length > sizeof(buffer_)) {
      WriteAll(data, length);
      return;
    }
    std::memcpy(buffer_ + used_, data, length);
    used_ += length;
  }

  void WriteAll(const uint8_t* data, size_t length) {
    while (length > 0 && writeError_ == 0) {
      ssize_t n = ::write(fd_, data, length);
      if (n < 0) {
        if (errno == EINTR) continue;
        // The output is lost from here on. A reader that went away ends the
        // run as SIGPIPE would; any other failure is told at the end.
        writeError_ = errno;
        if (errno == EPIPE) RaiseStopSignal(SIGPIPE);
        return;
      }
      // write may accept only part of the data, so the loop goes on with the remainder.
      data += n;
      length -= size_t(n);
    }
  }

  int fd_;
  StreamForm form_;
  int writeError_ = 0;
  uint8_t buffer_[8192];
  size_t used_ = 0;
};

}  // namespace

std::unique_ptr<Presenter> MakeStreamPresenter(int fd, StreamForm form) {
  return std::make_unique<StreamPresenter>(fd, form);
}

Console::Console(Machine& machine, std::unique_ptr<Presenter> presenter)
    : machine_(machine), presenter_(std::move(presenter)) {}

uint8_t Console::CharAt(int row, int column) const {
  // A cell is two bytes, character then attribute. On 80 columns, row 1 column 2 is cell 82:
  // character at offset 164, attribute at 165.
  return machine_.Read8(kTextScreenSegment, uint16_t((row * Columns() + column) * 2));
}

uint8_t Console::AttributeAt(int row, int column) const {
  return machine_.Read8(kTextScreenSegment, uint16_t((row * Columns() + column) * 2 + 1));
}

// In the CGA graphics modes the pixels fill B800 where the text cells were:
// text output then moves the cursor only and leaves the picture alone.
bool Console::CellsShown() const {
  if (machine_.IsPortfolio()) return true;  // its graphics memory lies at B000
  uint8_t mode = machine_.Read8(kBiosDataSegment, bda::kVideoMode);
  return mode < 4 || mode > 6;  // the CGA modes 4, 5 and 6
}

void Console::PutCell(int row, int column, uint8_t character, uint8_t attribute) {
  if (!CellsShown()) return;
  // Cells outside the screen are ignored, since their offset would land in another row or past the
  // screen.
  if (row < 0 || row >= Rows() || column < 0 || column >= Columns()) return;
  uint16_t offset = uint16_t((row * Columns() + column) * 2);
  machine_.Write8(kTextScreenSegment, offset, character);
  machine_.Write8(kTextScreenSegment, uint16_t(offset + 1), attribute);
}

void Console::SetCursor(int row, int column) {
  if (row < 0) row = 0;
  if (row >= Rows()) row = Rows() - 1;
  if (column < 0) column = 0;
  if (column >= Columns()) column = Columns() - 1;
  machine_.SetCursorInBda(row, column);
  presenter_->ScreenChanged();
}

// Changes memory only; telling the presenter is left to the caller.
void Console::ScrollUp(int top, int left, int bottom, int right, int lines, uint8_t attribute) {
  if (top < 0) top = 0;
  if (left < 0) left = 0;
  if (bottom >= Rows()) bottom = Rows() - 1;
  if (right >= Columns()) right = Columns() - 1;
  if (top > bottom || left > right || !CellsShown()) return;
  int height = bottom - top + 1;
  // Zero, negative or too many lines means the whole height: the copy loop then has no row to move
  // and the fill loop blanks them all.
  if (lines <= 0 || lines > height) lines = height;
  // The text screen lies whole inside the image: rows move as blocks.
  uint8_t* screen = machine_.image() + Machine::Linear(kTextScreenSegment, 0);
  size_t rowBytes = size_t(Columns()) * 2;
  size_t width = size_t(right - left + 1) * 2;
  // Going from the top down, each row is read before it is overwritten. For rows 0 to 24 and one
  // line, rows 1 to 24 move to 0 to 23 and row 24 is blanked.
  for (int row = top; row + lines <= bottom; ++row) {
    std::memmove(screen + size_t(row) * rowBytes + size_t(left) * 2,
                 screen + size_t(row + lines) * rowBytes + size_t(left) * 2, width);
  }
  for (int row = bottom - lines + 1; row <= bottom; ++row) {
    uint8_t* cell = screen + size_t(row) * rowBytes + size_t(left) * 2;
    for (size_t i = 0; i < width; i += 2) {
      cell[i] = ' ';
      cell[i + 1] = attribute;
    }
  }
}

void Console::Clear() {
  ScrollUp(0, 0, Rows() - 1, Columns() - 1, 0, kDefaultAttribute);
  machine_.SetCursorInBda(0, 0);
  presenter_->ScreenChanged();
}

Console::Window Console::CurrentWindow() const {
  if (!windowed_) return Window{0, 0, Rows() - 1, Columns() - 1};
  // A window set for a larger screen keeps to the screen there is.
  Window w = window_;
  if (w.bottom >= Rows()) w.bottom = Rows() - 1;
  if (w.right >= Columns()) w.right = Columns() - 1;
  if (w.top > w.bottom) w.top = w.bottom;
  if (w.left > w.right) w.left = w.right;
  return w;
}

// Only the lower bounds and the order of the edges are settled here. The limits of the screen are
// applied on each use by CurrentWindow, so the stored window survives a change of screen size.
void Console::SetWindow(const Window& window) {
  window_ = window;
  if (window_.top < 0) window_.top = 0;
  if (window_.left < 0) window_.left = 0;
  if (window_.bottom < window_.top) window_.bottom = window_.top;
  if (window_.right < window_.left) window_.right = window_.left;
  windowed_ = true;
}

void Console::ClearWindow() {
  Window w = CurrentWindow();
  ScrollUp(w.top, w.left, w.bottom, w.right, 0, kDefaultAttribute);
  machine_.SetCursorInBda(w.top, w.left);
  presenter_->ScreenChanged();
}

void Console::Draw(const char* text, size_t length) {
  // Runs of glyphs that fit on the cursor's row go straight into the screen
  // memory; everything else takes the teletype's way.
  bool shown = CellsShown();
  int right = windowed_ ? CurrentWindow().right : Columns() - 1;
  uint8_t* screen = machine_.image() + Machine::Linear(kTextScreenSegment, 0);
  size_t i = 0;
  while (i < length) {
    uint8_t byte = uint8_t(text[i]);
    int row = Row(), column = Column();
    bool control = byte == '\r' || byte == '\n' || byte == '\b' || byte == '\t' || byte == 7;
    // The last column is left to Teletype, whose Advance does the wrapping and scrolling. With
    // right at 79 the fast path fills up to column 78 and stops with the cursor on 79.
    if (control || column >= right || row >= Rows()) {
      Teletype(byte);
      ++i;
      continue;
    }
    uint8_t* cell = screen + (size_t(row) * size_t(Columns()) + size_t(column)) * 2;
    while (i < length && column < right) {
      byte = uint8_t(text[i]);
      if (byte == '\r' || byte == '\n' || byte == '\b' || byte == '\t' || byte == 7) break;
      if (shown) {
        cell[0] = byte;
        cell[1] = kDefaultAttribute;
      }
      cell += 2;
      ++column;
      ++i;
    }
    // The cursor is stored once per run of glyphs, and must be before the next pass or Teletype
    // reads it back.
    machine_.SetCursorInBda(row, column);
  }
  presenter_->ScreenChanged();
}

// Moves down one row and keeps the column, so a bare LF does not return to the left edge; callers
// that want that set the column first.
void Console::NewLine() {
  int row = Row() + 1;
  if (!windowed_) {
    if (row >= Rows()) {
      ScrollUp(0, 0, Rows() - 1, Columns() - 1, 1, kDefaultAttribute);
      row = Rows() - 1;
    }
  } else {
    Window w = CurrentWindow();
    if (row > w.bottom) {
      ScrollUp(w.top, w.left, w.bottom, w.right, 1, kDefaultAttribute);
      row = w.bottom;
    }
  }
  machine_.SetCursorInBda(row, Column());
}

void Console::Advance() {
  int column = Column() + 1;
  int right = windowed_ ? CurrentWindow().right : Columns() - 1;
  if (column > right) {
    machine_.SetCursorInBda(Row(), windowed_ ? CurrentWindow().left : 0);
    NewLine();
  } else {
    machine_.SetCursorInBda(Row(), column);
  }
}

void Console::Write(uint8_t byte) {
  Teletype(byte);
  presenter_->Bytes(&byte, 1);
}

void Console::Teletype(uint8_t byte) {
  switch (byte) {
    case '\r':
      machine_.SetCursorInBda(Row(), windowed_ ? CurrentWindow().left : 0);
      break;
    case '\n':
      NewLine();
      break;
    case '\b':
      if (Column() > (windowed_ ? CurrentWindow().left : 0)) machine_.SetCursorInBda(Row(), Column() - 1);
      break;
    case 7:
      break;  // the bell moves nothing
    case '\t': {
      // Tab stops every 8 columns from the window's left edge.
      int left = windowed_ ? CurrentWindow().left : 0;
      // Writes at least one blank, even on a tab stop: from column 3 it fills 3 to 7, from column
      // 8 it fills 8 to 15. A wrap puts the cursor on the left edge, which is a stop too and ends
      // the loop.
      do {
        PutCell(Row(), Column(), ' ', kDefaultAttribute);
        Advance();
      } while ((Column() - left) % 8 != 0);
      break;
    }
    default:
      PutCell(Row(), Column(), byte, kDefaultAttribute);
      Advance();
      break;
  }
}

void Console::Write(const char* text, size_t length) {
  for (size_t i = 0; i < length; ++i) Teletype(uint8_t(text[i]));
  presenter_->Bytes(reinterpret_cast<const uint8_t*>(text), length);
}

void Console::Write(const char* text) { Write(text, std::strlen(text)); }

void Console::LineEnd() {
  machine_.SetCursorInBda(Row(), windowed_ ? CurrentWindow().left : 0);
  NewLine();
  presenter_->LineEnd();
}

}  // namespace zantic
