// The editor's screen: 80 x 25 cells of a code page 437 character and a PC
// attribute, the cursor and the current text attribute, as the PC's text
// screen was. Everything zte shows (the editing window, the bars, plain
// messages, the help lines, a child's screen) is drawn here first; the
// painter then brings the host terminal up to date by difference.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zantic {

constexpr int kScreenRows = 25;
constexpr int kScreenColumns = 80;

struct ScreenCell {
  uint8_t character = ' ';
  uint8_t attribute = 0x07;
  bool operator==(const ScreenCell&) const = default;
};

class Screen {
 public:
  Screen() : cells_(size_t(kScreenRows * kScreenColumns)) {}

  const ScreenCell& At(int row, int column) const { return cells_[size_t(row * kScreenColumns + column)]; }
  void Put(int row, int column, uint8_t character, uint8_t attribute);
  // Text from (row, column) on, clipped at the right edge.
  void PutText(int row, int column, std::string_view text, uint8_t attribute);
  // The characters of a row from `column` on, `count` of them.
  std::string RowText(int row, int column = 0, int count = kScreenColumns) const;

  // Cursor, rows and columns from 0.
  int row() const { return row_; }
  int column() const { return column_; }
  void SetCursor(int row, int column);
  bool cursorVisible() const { return cursorVisible_; }
  void ShowCursor(bool visible) { cursorVisible_ = visible; }

  // The attribute that console output uses (text colour 15 sets the
  // foreground 15 on the current background).
  uint8_t textAttribute() const { return textAttribute_; }
  void SetTextAttribute(uint8_t attribute) { textAttribute_ = attribute; }
  void SetTextColour(int colour) { textAttribute_ = uint8_t((textAttribute_ & 0xF0) | (colour & 0x0F)); }

  // Console output: CR, LF and BS move the cursor, BEL is ignored, every
  // other byte is a glyph; the screen scrolls up at the bottom.
  void Write(std::string_view bytes);
  void LineEnd() { Write("\r\n"); }
  // Clears the whole screen in the text attribute; the cursor stays.
  void Clear();
  void ScrollUp();

  struct Saved {
    std::vector<ScreenCell> cells;
    int row = 0, column = 0;
  };
  Saved Save() const { return Saved{cells_, row_, column_}; }
  void Restore(const Saved& saved);

 private:
  std::vector<ScreenCell> cells_;
  int row_ = 0, column_ = 0;
  bool cursorVisible_ = true;
  uint8_t textAttribute_ = 0x07;
};

// Brings a terminal up to date with a Screen: only the cells that differ from
// what it last drew are written (placement, colour and UTF-8 glyph), so a
// keystroke costs a few bytes whatever the text.
class TerminalPainter {
 public:
  explicit TerminalPainter(int fd) : fd_(fd) {}
  void Paint(const Screen& screen);
  // The terminal's contents are unknown (a child or a shell wrote to it):
  // the next paint clears it and draws every cell.
  void Invalidate() { known_ = false; }
  // Leaves the terminal in its normal colours with the cursor shown at the
  // screen's cursor.
  void Finish(const Screen& screen);
  // Bytes written to the terminal so far (for the benchmarks).
  size_t bytesWritten() const { return bytesWritten_; }

 private:
  void Send(const std::string& bytes);
  int fd_;
  bool known_ = false;
  std::vector<ScreenCell> painted_;
  size_t bytesWritten_ = 0;
};

}  // namespace zantic

namespace zantic {
// The whole screen as the bytes that draw it on a cleared terminal that
// follows xterm (placement, colour and UTF-8 glyphs), the cursor placed last.
std::string EncodeScreen(const Screen& screen);
// One cell drawn at (row, column) in the same manner, then the cursor placed
// at (cursorRow, cursorColumn).
std::string EncodeCell(int row, int column, ScreenCell cell, int cursorRow, int cursorColumn);
}  // namespace zantic
