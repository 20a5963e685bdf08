#include "editor/emulation/screen_services.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace zantic {

namespace {

using Text = std::basic_string<uint8_t>;

// The longest text a service keeps of what a caller gives (a string of the
// screen kit); a longer one is cut there.
constexpr int kLongestText = 255;
// The line edit's field holds at most this many characters.
constexpr int kFieldCharacters = 128;
// A text or a menu list is read within one segment at most.
constexpr int kLongestList = 0x10000;

struct FrameCharacters {
  uint8_t horizontal, vertical, topLeft, topRight, bottomLeft, bottomRight;
};
constexpr FrameCharacters kSingleFrame = {0xC4, 0xB3, 0xDA, 0xBF, 0xC0, 0xD9};
constexpr FrameCharacters kDoubleFrame = {0xCD, 0xBA, 0xC9, 0xBB, 0xC8, 0xBC};

// Scan codes of the extended keys the dialogs know.
namespace scan {
constexpr uint8_t kUp = 0x48, kDown = 0x50, kLeft = 0x4B, kRight = 0x4D;
constexpr uint8_t kHome = 0x47, kEnd = 0x4F, kInsert = 0x52, kDelete = 0x53;
}  // namespace scan
constexpr uint8_t kEnter = 0x0D, kEscape = 0x1B, kBackspace = 0x08;

// The zero-terminated text at segment:offset, of which at most `longest`
// characters are kept; `used` (when given) counts the bytes up to and with
// its zero. Within one segment the offset wraps, as the 8086's does.
Text ReadText(const Machine& machine, uint16_t segment, uint16_t offset, int longest, int* used = nullptr) {
  Text text;
  int i = 0;
  for (; i < kLongestList; ++i) {
    uint8_t c = machine.Read8(segment, uint16_t(offset + i));
    if (c == 0) break;
    if (text.size() < size_t(longest)) text.push_back(c);
  }
  if (used != nullptr) *used = i + 1;
  return text;
}

// One character placed with the cursor and written, as the screen kit writes:
// the cursor stands after it.
void WriteAt(ServiceConsole& console, int row, int column, uint8_t character, uint8_t attribute) {
  console.SetCursor(row, column);
  console.PutCell(row, column, character, attribute);
  console.SetCursor(row, column + 1);
}

void WriteTextAt(ServiceConsole& console, int row, int column, const Text& text, uint8_t attribute) {
  for (size_t i = 0; i < text.size(); ++i) WriteAt(console, row, column + int(i), text[i], attribute);
}

Text Spaced(const Text& text) { return Text(1, ' ') + text + Text(1, ' '); }

// 60h/00h: DS:DX set to VersionText.
void Version(ServiceContext&, Registers& r) {
  r.ds = kRomSegment;
  r.dx = kVersionTextOffset;
}

// 60h/08h: the whole 40 x 8 screen, characters only, column by column, to
// (AL 0) or from (AL 2) the 320 bytes at DS:SI; the corners are not used.
void ScreenCopy(ServiceContext& c, Registers& r) {
  if (r.al() != 0 && r.al() != 2) return;
  uint16_t offset = r.si;
  for (int x = 0; x < 40; ++x) {
    for (int y = 0; y < 8; ++y, ++offset) {
      if (r.al() == 0) {
        c.machine.Write8(r.ds, offset, c.console.CellAt(y, x).character);
      } else {
        c.console.PutCell(y, x, c.machine.Read8(r.ds, offset), kServiceAttribute);
      }
    }
  }
}

// 60h/09h: a frame from DH,DL to CH,CL in the style AL.
void Frame(ServiceContext& c, Registers& r) { BoxDraw(c.console, r.dh(), r.dl(), r.ch(), r.cl(), r.al()); }

// The one-line field editor: the prompt, then the text in a window of the
// rest of `width` columns that scrolls with the cursor. Left, Right, Home,
// End, Backspace, Del and Insert edit; Enter accepts, Esc gives the text back
// as it was. The text never grows beyond `capacity` characters.
class FieldEditor {
 public:
  FieldEditor(ServiceConsole& console, int row, int column, int width, Text prompt, Text text, size_t capacity)
      : console_(console), row_(row), column_(column), prompt_(std::move(prompt)), text_(std::move(text)),
        capacity_(capacity) {
    width = std::max(width, 1);
    if (int(prompt_.size()) > width - 1) prompt_.resize(size_t(width - 1));
    window_ = width - int(prompt_.size());
    cursor_ = text_.size();
  }

  // True when Enter accepted the text; the field is left shown in the normal
  // attribute either way.
  bool Run() {
    Text original = text_;
    for (;;) {
      Draw(kServiceInverse);
      uint16_t key = console_.ReadKey();
      uint8_t character = uint8_t(key & 0xFF);
      if (character == kEnter) break;
      if (character == kEscape) {
        text_ = original;
        cursor_ = 0;
        scroll_ = 0;
        Draw(kServiceAttribute);
        return false;
      }
      if (character == 0) {
        Extended(uint8_t(key >> 8));
      } else if (character == kBackspace) {
        if (cursor_ > 0) text_.erase(--cursor_, 1);
      } else if (character >= 0x20) {
        Type(character);
      }
    }
    cursor_ = 0;
    scroll_ = 0;
    Draw(kServiceAttribute);
    return true;
  }

  const Text& text() const { return text_; }

 private:
  void Extended(uint8_t code) {
    switch (code) {
      case scan::kLeft: if (cursor_ > 0) --cursor_; break;
      case scan::kRight: if (cursor_ < text_.size()) ++cursor_; break;
      case scan::kHome: cursor_ = 0; break;
      case scan::kEnd: cursor_ = text_.size(); break;
      case scan::kDelete: if (cursor_ < text_.size()) text_.erase(cursor_, 1); break;
      case scan::kInsert: insert_ = !insert_; break;
      default: break;
    }
  }

  void Type(uint8_t character) {
    if (!insert_ && cursor_ < text_.size()) {
      text_[cursor_++] = character;
    } else if (text_.size() < capacity_) {
      text_.insert(cursor_++, 1, character);
    }
  }

  void Draw(uint8_t attribute) {
    if (cursor_ < scroll_) scroll_ = cursor_;
    if (cursor_ >= scroll_ + size_t(window_)) scroll_ = cursor_ - size_t(window_) + 1;
    for (size_t i = 0; i < prompt_.size(); ++i) {
      console_.PutCell(row_, column_ + int(i), prompt_[i], kServiceAttribute);
    }
    int start = column_ + int(prompt_.size());
    for (int i = 0; i < window_; ++i) {
      size_t at = scroll_ + size_t(i);
      console_.PutCell(row_, start + i, at < text_.size() ? text_[at] : ' ', attribute);
    }
    console_.SetCursor(row_, start + int(cursor_ - scroll_));
  }

  ServiceConsole& console_;
  int row_, column_;
  Text prompt_, text_;
  size_t capacity_;
  int window_ = 1;
  size_t cursor_ = 0, scroll_ = 0;
  bool insert_ = true;
};

// EditBlock offsets (far pointers are offset, then segment).
namespace edit_block {
constexpr uint16_t kText = 0, kMaxLength = 6, kColumn = 8, kRow = 9, kTexts = 13, kWidth = 25, kStyle = 26;
}

// 60h/01h: the line edit of the EditBlock at DS:SI. The end keys and the two
// routines of the block are not used. The edited text goes back in place with
// its zero byte; it never grows beyond the block's maximum length (nor the
// field's 128 characters), so the caller's buffer is never overrun.
void LineEdit(ServiceContext& c, Registers& r) {
  const Machine& m = c.machine;
  auto byte = [&](uint16_t at) { return m.Read8(r.ds, uint16_t(r.si + at)); };
  auto word = [&](uint16_t at) { return m.Read16(r.ds, uint16_t(r.si + at)); };
  uint16_t textOffset = word(edit_block::kText), textSegment = word(edit_block::kText + 2);
  uint16_t listOffset = word(edit_block::kTexts), listSegment = word(edit_block::kTexts + 2);
  Text text = ReadText(m, textSegment, textOffset, kFieldCharacters);
  int used = 0;
  Text title = Spaced(ReadText(m, listSegment, listOffset, kLongestText, &used));
  Text prompt = ReadText(m, listSegment, uint16_t(listOffset + used), kLongestText);
  int column = byte(edit_block::kColumn), row = byte(edit_block::kRow), width = byte(edit_block::kWidth);
  int style = byte(edit_block::kStyle);
  size_t capacity = std::max(text.size(), std::min<size_t>(kFieldCharacters, word(edit_block::kMaxLength)));

  bool framed = style == 0 || style == 1;
  int titleColumn = column + (width - 1) / 2 - 3;
  FieldEditor field = framed ? FieldEditor(c.console, row + 1, column + 1, width - 3, prompt, text, capacity)
                             : FieldEditor(c.console, row, column - 1, width - 1, prompt, text, capacity);
  if (framed) {
    BoxDraw(c.console, row, column, row + 2, column + width - 1, style);
    WriteTextAt(c.console, row, titleColumn, title, kServiceAttribute);
  }
  field.Run();
  const Text& result = field.text();
  for (size_t i = 0; i < result.size(); ++i) c.machine.Write8(textSegment, uint16_t(textOffset + i), result[i]);
  c.machine.Write8(textSegment, uint16_t(textOffset + result.size()), 0);
  if (framed) {
    BoxDraw(c.console, row, column, row + 2, column + width - 1, 0);
    WriteTextAt(c.console, row, titleColumn, title, kServiceAttribute);
  }
}

// The items of a menu list: the title, then every text up to the empty one.
struct MenuList {
  Text title;
  std::vector<Text> items;
};

MenuList ReadMenuList(const Machine& m, uint16_t segment, uint16_t offset) {
  MenuList list;
  int read = 0, used = 0;
  list.title = ReadText(m, segment, offset, kLongestText, &used);
  for (read = used; read < kLongestList; read += used) {
    Text item = ReadText(m, segment, uint16_t(offset + read), kLongestText, &used);
    if (item.empty()) break;
    list.items.push_back(std::move(item));
  }
  return list;
}

uint8_t UpperCase(uint8_t c) { return c >= 'a' && c <= 'z' ? uint8_t(c - 'a' + 'A') : c; }

// 60h/0Fh: the menu of the list at DS:SI at row DH, column DL; AL gives the
// rows ((AL div 8) - 2, at most the items and at most 6) and the frame style
// (bit 0), CH the first item shown and CL the one selected. Up and Down move
// the selection, a letter picks the item it starts (or steps through several),
// Enter takes the selection, Esc gives AX = FFFFh; else AH = first, AL = sel.
void MenuDialog(ServiceContext& c, Registers& r) {
  ServiceConsole& console = c.console;
  MenuList list = ReadMenuList(c.machine, r.ds, r.si);
  Text title = Spaced(list.title);
  int m = int(list.items.size());
  int w = int(title.size());
  for (const Text& item : list.items) w = std::max(w, int(item.size()) + 2);
  int column = r.dl(), row = r.dh(), style = r.al() & 1;
  int h = std::min(std::min(r.al() / 8 - 2, m), 6);
  int titleColumn = column + (w + 2 - int(title.size())) / 2;
  BoxDraw(console, row, column, row + h + 1, column + w + 1, style);
  WriteTextAt(console, row, titleColumn, title, kServiceAttribute);

  int first = r.ch(), sel = r.cl();
  auto drawItems = [&](bool showSelection) {
    for (int i = first; i < first + h; ++i) {
      int y = row + 1 + (i - first);
      uint8_t attribute = showSelection && i == sel ? kServiceInverse : kServiceAttribute;
      for (int x = 0; x < w; ++x) WriteAt(console, y, column + 1 + x, ' ', attribute);
      if (i < m) WriteTextAt(console, y, column + 2, list.items[size_t(i)], attribute);
    }
  };
  bool escaped = false;
  for (;;) {
    drawItems(true);
    console.SetCursor(row + 1 + (sel - first), column + 2);
    uint16_t key = console.ReadKey();
    uint8_t character = uint8_t(key & 0xFF);
    bool ends = false;
    if (character == kEscape) {
      escaped = true;
      ends = true;
    } else if (character == kEnter) {
      ends = true;
    } else if (character == 0) {
      uint8_t code = uint8_t(key >> 8);
      if (code == scan::kUp) --sel;
      if (code == scan::kDown) ++sel;
      if (sel > m - 1) --sel;
      if (sel < 0) sel = 0;
    } else {
      uint8_t k = UpperCase(character);
      int matches = 0, firstMatch = -1, nextMatch = -1;
      for (int i = 0; i < m; ++i) {
        if (list.items[size_t(i)][0] != k) continue;
        ++matches;
        if (firstMatch < 0) firstMatch = i;
        if (i > sel && nextMatch < 0) nextMatch = i;
      }
      if (matches == 1) {
        sel = firstMatch;
        ends = true;
      } else if (matches > 1) {
        sel = nextMatch >= 0 ? nextMatch : firstMatch;
      }
    }
    if (sel < first) first = sel;
    if (sel > first + h - 1) first = sel - h + 1;
    if (first < 0) first = 0;
    if (ends) break;
  }
  drawItems(false);
  BoxDraw(console, row, column, row + h + 1, column + w + 1, 0);
  WriteTextAt(console, row, titleColumn, title, kServiceAttribute);
  r.ax = escaped ? 0xFFFF : uint16_t((first & 0xFF) << 8 | (sel & 0xFF));
}

// 60h/14h: the zero-terminated text at DS:SI in a double frame at row DH,
// column DL (CX is not used), a beep, one key consumed, the screen as before.
// The screen comes back also when no key can come or Ctrl-C ends the wait.
void MessageWindow(ServiceContext& c, Registers& r) {
  ServiceConsole& console = c.console;
  Text text = ReadText(c.machine, r.ds, r.si, kLongestText);
  int n = int(text.size()), row = r.dh(), column = r.dl();
  SavedScreen saved = console.SaveScreen();
  BoxDraw(console, row, column, row + 2, column + n + 3, 1);
  WriteTextAt(console, row + 1, column + 2, text, kServiceAttribute);
  console.Announce(text.data(), text.size());
  try {
    if (console.Sound(220, 50)) console.ReadKey();
  } catch (...) {
    console.RestoreScreen(saved);
    throw;
  }
  console.RestoreScreen(saved);
}

using ScreenServiceHandler = void (*)(ServiceContext&, Registers&);
struct ScreenServiceEntry {
  uint8_t function;
  ScreenServiceHandler handler;
};
constexpr std::array<ScreenServiceEntry, 6> kScreenServiceTable = {{
    {0x00, Version},
    {0x01, LineEdit},
    {0x08, ScreenCopy},
    {0x09, Frame},
    {0x0F, MenuDialog},
    {0x14, MessageWindow},
}};

}  // namespace

void PlaceVersionText(Machine& machine) {
  for (size_t i = 0; i < sizeof kVersionText; ++i) {
    machine.Write8(kRomSegment, uint16_t(kVersionTextOffset + i), uint8_t(kVersionText[i]));
  }
}

void AnswerScreenService(ServiceContext& context, Registers& registers) {
  for (const ScreenServiceEntry& entry : kScreenServiceTable) {
    if (entry.function == registers.ah()) {
      entry.handler(context, registers);
      return;
    }
  }
}

void BoxDraw(ServiceConsole& console, int top, int left, int bottom, int right, int style) {
  const FrameCharacters& f = style == 0 ? kSingleFrame : kDoubleFrame;
  for (int x = left + 1; x <= right - 1; ++x) WriteAt(console, top, x, f.horizontal, kServiceAttribute);
  WriteAt(console, top, right, f.topRight, kServiceAttribute);
  for (int y = top + 1; y <= bottom - 1; ++y) WriteAt(console, y, right, f.vertical, kServiceAttribute);
  WriteAt(console, bottom, right, f.bottomRight, kServiceAttribute);
  for (int x = right - 1; x >= left + 1; --x) WriteAt(console, bottom, x, f.horizontal, kServiceAttribute);
  WriteAt(console, bottom, left, f.bottomLeft, kServiceAttribute);
  for (int y = bottom - 1; y >= top + 1; --y) WriteAt(console, y, left, f.vertical, kServiceAttribute);
  WriteAt(console, top, left, f.topLeft, kServiceAttribute);
}

}  // namespace zantic
