/*
 * Runs a loop that draws the field, reads one key and applies it to a private copy of the text.
 * The caller's string is assigned only on Enter, so Escape and the end of the keys leave it
 * untouched. The cursor stays between 0 and the copy's length, and the first visible character
 * carries over from one draw to the next, so the field scrolls only when the cursor would leave
 * it.
 */
#include "editor/field_editor.h"

#include <algorithm>

namespace zantic {

namespace {

// Moves `first` just far enough to keep the cursor visible: with a width of 69 and `first` 0,
// cursor 69 gives 69 - 69 + 1 = 1.
void DrawField(Screen& screen, const std::string& prompt, const std::string& text, size_t cursor, size_t& first,
               const FieldLayout& layout) {
  screen.PutText(layout.row, layout.column, prompt, layout.promptAttribute);
  int fieldColumn = layout.column + int(prompt.size());
  // At least one column, even when the prompt leaves no room; the scrolling above the loop relies
  // on a width that is not 0.
  int width = std::max(1, std::min(layout.visibleWidth, kScreenColumns - fieldColumn));
  if (cursor < first) first = cursor;
  if (cursor >= first + size_t(width)) first = cursor - size_t(width) + 1;
  for (int i = 0; i < width; ++i) {
    size_t at = first + size_t(i);
    uint8_t c = at < text.size() ? uint8_t(text[at]) : ' ';
    // A control character is shown as its letter in its own colour: 0x01 becomes 'A'.
    bool control = c < 0x20;
    screen.Put(layout.row, fieldColumn + i, control ? uint8_t(c + '@') : c,
               control ? layout.controlAttribute : layout.fieldAttribute);
  }
  screen.SetCursor(layout.row, fieldColumn + int(cursor - first));
}

}  // namespace

FieldEnd EditField(EditorTerminal& terminal, const std::string& prompt, std::string& text, const FieldLayout& layout) {
  // A longer text is cut here, and Enter then stores the cut text.
  std::string edited = text.substr(0, layout.maxLength);
  size_t cursor = edited.size();
  size_t first = 0;
  bool insert = true;
  Screen& screen = terminal.screen();
  for (;;) {
    DrawField(screen, prompt, edited, cursor, first, layout);
    terminal.Show();
    int key = terminal.ReadKey();
    if (key == kEndOfKeys) return FieldEnd::kEndOfKeys;
    if (key == kNoKey) continue;
    uint8_t c = KeyCharacter(key);
    switch (key) {
      case pc_key::kLeft: if (cursor > 0) --cursor; continue;
      case pc_key::kRight: if (cursor < edited.size()) ++cursor; continue;
      case pc_key::kHome: cursor = 0; continue;
      case pc_key::kEnd: cursor = edited.size(); continue;
      case pc_key::kInsert: insert = !insert; continue;
      case pc_key::kDelete: if (cursor < edited.size()) edited.erase(cursor, 1); continue;
      default: break;
    }
    if (c == 0) continue;
    if (c == 0x0D) {
      text = edited;
      return FieldEnd::kAccepted;
    }
    if (c == 0x1B) return FieldEnd::kEscaped;
    if (c == 0x08) {
      if (cursor > 0) edited.erase(--cursor, 1);
      continue;
    }
    if (c == pc_key::Ctrl('S')) { if (cursor > 0) --cursor; continue; }
    if (c == pc_key::Ctrl('D')) { if (cursor < edited.size()) ++cursor; continue; }
    if (c == pc_key::Ctrl('G')) { if (cursor < edited.size()) edited.erase(cursor, 1); continue; }
    if (c == pc_key::Ctrl('Y')) { edited.clear(); cursor = 0; continue; }
    if (c < 0x20) continue;
    // At the end of the text there is nothing to overwrite, so the character is added and the
    // length limit applies; overwriting inside a full text still works.
    if (insert || cursor == edited.size()) {
      if (edited.size() >= layout.maxLength) continue;
      edited.insert(cursor, 1, char(c));
    } else {
      edited[cursor] = char(c);
    }
    ++cursor;
  }
}

}  // namespace zantic
