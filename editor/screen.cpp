/*
 * Keeps a grid of character cells and turns it into terminal escape sequences. Drawing and console
 * output change only the grid; the terminal sees nothing until a painter compares the grid with
 * its own record of what it last drew and sends the differences as one string. The encoders at the
 * end build the same kind of bytes without any record and return them to the caller.
 */
#include "editor/screen.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/terminal_presenter.h"

namespace zantic {

void Screen::Put(int row, int column, uint8_t character, uint8_t attribute) {
  if (row < 0 || row >= kScreenRows || column < 0 || column >= kScreenColumns) return;
  cells_[size_t(row * kScreenColumns + column)] = ScreenCell{character, attribute};
}

void Screen::PutText(int row, int column, std::string_view text, uint8_t attribute) {
  for (char c : text) Put(row, column++, uint8_t(c), attribute);
}

std::string Screen::RowText(int row, int column, int count) const {
  std::string text;
  if (row < 0 || row >= kScreenRows) return text;
  // The count runs from the column as given, even a negative one: column -2 with count 5 yields
  // columns 0 to 2.
  for (int c = std::max(column, 0); c < std::min(column + count, kScreenColumns); ++c) {
    text += char(At(row, c).character);
  }
  return text;
}

void Screen::SetCursor(int row, int column) {
  row_ = std::clamp(row, 0, kScreenRows - 1);
  column_ = std::clamp(column, 0, kScreenColumns - 1);
}

void Screen::ScrollUp() {
  // A forward move suits this overlap, since each row goes to a lower place than it came from. The
  // cursor stays where it is.
  std::move(cells_.begin() + kScreenColumns, cells_.end(), cells_.begin());
  std::fill(cells_.end() - kScreenColumns, cells_.end(), ScreenCell{' ', textAttribute_});
}

void Screen::Write(std::string_view bytes) {
  for (char c : bytes) {
    uint8_t byte = uint8_t(c);
    switch (byte) {
      case '\r': column_ = 0; continue;
      case '\n':
        if (row_ + 1 < kScreenRows) ++row_;
        else ScrollUp();
        continue;
      case '\b': if (column_ > 0) --column_; continue;
      case 7: continue;
      default: break;
    }
    Put(row_, column_, byte, textAttribute_);
    // The wrap comes right after the glyph in the last column, not before the next one, so a glyph
    // written in the bottom right cell scrolls the screen at once.
    if (++column_ == kScreenColumns) {
      column_ = 0;
      if (row_ + 1 < kScreenRows) ++row_;
      else ScrollUp();
    }
  }
}

void Screen::Clear() { std::fill(cells_.begin(), cells_.end(), ScreenCell{' ', textAttribute_}); }

void Screen::Restore(const Saved& saved) {
  // Cells of another size, such as those of an empty Saved, are ignored, but the cursor is still
  // placed.
  if (saved.cells.size() == cells_.size()) cells_ = saved.cells;
  SetCursor(saved.row, saved.column);
}

namespace {

// ANSI colour numbers of the PC's colours 0-7 (the PC counts blue first).
constexpr int kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Attribute 0x1E has foreground 14 and background 1, giving 90 + 3 and 40 + 4, so "0;93;44". Bit 7
// is masked off and has no effect on the colours.
void AppendColour(std::string& out, uint8_t attribute) {
  int foreground = attribute & 0x0F, background = (attribute >> 4) & 0x07;
  out += "\x1b[0;";
  out += std::to_string(foreground < 8 ? 30 + kAnsiOfPc[foreground] : 90 + kAnsiOfPc[foreground - 8]);
  out += ';';
  out += std::to_string(40 + kAnsiOfPc[background]);
  out += 'm';
}

void AppendPlace(std::string& out, int row, int column) {
  out += "\x1b[";
  out += std::to_string(row + 1);
  out += ';';
  out += std::to_string(column + 1);
  out += 'H';
}

// The part of the screen the terminal can show (a smaller window clips it).
void VisibleSize(int fd, int& rows, int& columns) {
  rows = kScreenRows;
  columns = kScreenColumns;
  struct winsize size {};
  if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    rows = std::min(rows, int(size.ws_row));
    columns = std::min(columns, int(size.ws_col));
  }
}

}  // namespace

void TerminalPainter::Send(const std::string& bytes) {
  // One write may take only part of the bytes, so the loop goes on from where it stopped; an
  // interrupted call is simply repeated.
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the terminal has gone: nothing more can be shown
    done += size_t(n);
  }
  bytesWritten_ += done;
}

// Cells outside the visible part keep their old entry in painted_, so one that still differs is
// drawn once the window has grown.
void TerminalPainter::Paint(const Screen& screen) {
  int rows, columns;
  VisibleSize(fd_, rows, columns);
  std::string out;
  // This also gives painted_ its size, so it must come before the loop that indexes it.
  if (!known_) {
    out += "\x1b[0m\x1b[H\x1b[2J";
    painted_.assign(size_t(kScreenRows * kScreenColumns), ScreenCell{0, 0xFF});  // matches no real cell
    known_ = true;
  }
  // Hidden while cells are drawn, so the cursor is not seen jumping about; it comes back below
  // only if the screen wants it shown.
  out += "\x1b[?25l";
  int atRow = -1, atColumn = -1;
  // No attribute equals -1, so the first changed cell of each paint sends its colour.
  int colour = -1;
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      const ScreenCell& cell = screen.At(row, column);
      ScreenCell& old = painted_[size_t(row * kScreenColumns + column)];
      if (cell == old) continue;
      old = cell;
      // Neighbouring changed cells need no placement, because the terminal's cursor has already
      // moved on to the next column.
      if (atRow != row || atColumn != column) AppendPlace(out, row, column);
      if (colour != cell.attribute) {
        AppendColour(out, cell.attribute);
        colour = cell.attribute;
      }
      const Utf8Glyph& glyph = Cp437Glyph(cell.character);
      if (glyph.length == 0 || cell.character == 0) out += ' ';
      else out.append(glyph.bytes, glyph.length);
      atRow = row;
      atColumn = column + 1;
      if (atColumn >= columns) atRow = -1;  // the cursor's place after a wrap is not relied on
    }
  }
  // In a window smaller than the screen the cursor is held at the last visible row or column.
  AppendPlace(out, std::min(screen.row(), rows - 1), std::min(screen.column(), columns - 1));
  if (screen.cursorVisible()) out += "\x1b[?25h";
  Send(out);
}

void TerminalPainter::Finish(const Screen& screen) {
  Paint(screen);
  Send("\x1b[0m\x1b[?25h");
}

}  // namespace zantic

namespace zantic {

std::string EncodeScreen(const Screen& screen) {
  std::string out = "\x1b[0m\x1b[H\x1b[2J";
  for (int row = 0; row < kScreenRows; ++row) {
    AppendPlace(out, row, 0);
    // Starting afresh makes each row carry its own placement and colour, whatever came before it.
    int colour = -1;
    for (int column = 0; column < kScreenColumns; ++column) {
      const ScreenCell& cell = screen.At(row, column);
      if (colour != cell.attribute) {
        AppendColour(out, cell.attribute);
        colour = cell.attribute;
      }
      const Utf8Glyph& glyph = Cp437Glyph(cell.character);
      if (glyph.length == 0 || cell.character == 0) out += ' ';
      else out.append(glyph.bytes, glyph.length);
    }
  }
  out += "\x1b[0m";
  AppendPlace(out, screen.row(), screen.column());
  return out;
}

// Sets place and colour itself and resets the colour afterwards, so the result does not depend on
// the colour in force when it is sent.
std::string EncodeCell(int row, int column, ScreenCell cell, int cursorRow, int cursorColumn) {
  std::string out;
  AppendPlace(out, row, column);
  AppendColour(out, cell.attribute);
  const Utf8Glyph& glyph = Cp437Glyph(cell.character);
  if (glyph.length == 0 || cell.character == 0) out += ' ';
  else out.append(glyph.bytes, glyph.length);
  out += "\x1b[0m";
  AppendPlace(out, cursorRow, cursorColumn);
  return out;
}

}  // namespace zantic
