// The editing component: zte's full-screen editor of one text, with the
// operations the shell relies on (initialise, load, the file name, prepare,
// edit until an exit key, the modified flag, save with a backup, the cursor
// offset, write text with attribute switches, release).
//
// The text is a TextBuffer kept byte for byte as on disk. The window shows a
// status line (line, column, insert mode, modified, file name) on its top row
// and the text below it, BASIC keywords highlighted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "editor/editor_keys.h"
#include "editor/screen.h"
#include "editor/text_buffer.h"

namespace zantic {

// Four screen attributes: 1 the text, 2 highlights, 3 bars and marked blocks,
// 4 the status line's markers.
struct EditorColourSet {
  uint8_t attribute[4];
};

// The three sets of a kit: monochrome (video mode 7), black and white
// 80-column text (mode 2), colour (every other mode).
struct EditorColours {
  EditorColourSet monochrome{{0x07, 0x0F, 0x70, 0x70}};
  EditorColourSet blackWhite{{0x07, 0x0F, 0x70, 0x70}};
  EditorColourSet colour{{0x07, 0x0F, 0x70, 0x70}};
  const EditorColourSet& ForMode(int videoMode) const {
    return videoMode == 7 ? monochrome : videoMode == 2 ? blackWhite : colour;
  }
};

// Results of the kit's operations.
namespace kit_result {
constexpr int kOk = 0;
constexpr int kNoHeap = 1;        // initialise: the buffer cannot be had
constexpr int kCannotOpen = 1;    // load
constexpr int kTooLarge = 2;      // load
constexpr int kReadError = 3;     // load
constexpr int kCannotCreate = 1;  // save
constexpr int kShortWrite = 2;    // save
constexpr int kCannotClose = 3;   // save
}  // namespace kit_result

// A 0x1A byte within this many bytes of the end of a file ends its text.
constexpr size_t kEndOfFileWindow = 512;

class EditorKit {
 public:
  // Operation 1. exitKeyTable: entries of a length byte and that many key
  // bytes, ended by a length byte 0.
  int Initialise(size_t bufferSize, int left, int top, int right, int bottom, bool windowFlag, int modeBits,
                 std::string_view defaultExtension, std::string_view exitKeyTable);
  // Operation 2: reads the file into the text; the name is normalised and
  // kept (also when the file cannot be opened, for a new file of that name).
  int LoadFile(std::string_view name);
  // Operation 3: the normalised name, with drive and directory, upper case.
  std::string FileName() const { return displayName_; }
  // The host file the text is loaded from and saved to.
  const std::string& hostPath() const { return hostPath_; }
  // Operation 4.
  void Prepare();
  // Operation 5: edits until a key of the exit table; its number, or -1 when
  // the keys end otherwise (the terminal has gone, a stop signal).
  int Edit(EditorTerminal& terminal, std::string_view startKeys);
  // Operation 6.
  bool Modified() const { return modified_; }
  // Operation 7.
  int SaveFile(bool backup);
  // Operation 8: the cursor as an offset into the text.
  size_t cursorOffset = 0;
  // Operation 9: text at column, row (from 1) in which 0xFF n switches to
  // attribute n of the current set.
  void WriteText(Screen& screen, int column, int row, std::string_view text) const;
  // Operation 10.
  void Release();

  // The colour sets and the video mode that chooses among them.
  EditorColours colours;
  int videoMode = 3;
  const EditorColourSet& currentSet() const { return colours.ForMode(videoMode); }
  uint8_t Attribute(int n) const { return currentSet().attribute[(n - 1) & 3]; }

  TextBuffer& text() { return text_; }
  const TextBuffer& text() const { return text_; }
  // Where the start folder stands (drive C: in the names shown).
  std::string startFolder;

 private:
  struct ExitKey {
    std::string bytes;
  };
  int ExitNumber(std::string_view bytes) const;
  void Draw(Screen& screen);
  void DrawLine(Screen& screen, int row, size_t lineStart);
  void DrawStatus(Screen& screen);
  int VisualColumn(size_t offset) const;
  size_t OffsetAtColumn(size_t lineStart, int column) const;
  void ScrollToCursor();
  // Editing commands.
  void TypeCharacter(uint8_t byte);
  void InsertLineEnd(bool moveCursor);
  void DeleteAtCursor();
  void DeleteBeforeCursor();
  void DeleteLine();
  void DeleteToLineEnd();
  void DeleteWordRight();
  void MoveLeft();
  void MoveRight();
  void MoveVertical(long lines);
  void WordLeft();
  void WordRight();
  void BlockCopy(bool move);
  void BlockDelete();
  bool BlockShown() const;
  void Find(EditorTerminal& terminal, bool replace, bool again);
  bool Prompt(EditorTerminal& terminal, const char* prompt, std::string& answer);
  int AskKey(EditorTerminal& terminal, const char* question);
  void Edited();
  size_t LineEndLength(size_t lineEnd) const;

  TextBuffer text_;
  size_t bufferSize_ = 0;
  bool initialised_ = false;
  int left_ = 1, top_ = 1, right_ = 80, bottom_ = 25;
  int modeBits_ = 0;
  std::string defaultExtension_ = ".BAS";
  std::vector<ExitKey> exitKeys_;
  std::string hostPath_;
  std::string displayName_;
  bool modified_ = false;
  // The view.
  size_t topLine_ = 0;
  int leftColumn_ = 0;
  int wantedColumn_ = -1;
  bool insertMode_ = true;
  bool indentMode_ = true;
  // The marked block: begin and end offsets, shown when begin < end.
  long blockBegin_ = -1, blockEnd_ = -1;
  bool blockHidden_ = false;
  std::string findText_, replaceText_, findOptions_;
  bool lastWasReplace_ = false;
  std::string message_;  // shown on the status line until the next key
};

// The host path that a name given to zte stands for: ".BAS" added to a last
// component without a period (spelled in the case of an existing file, else
// in the case of the name), an existing file found without regard to case.
std::string ResolveEditorPath(std::string_view name, std::string_view defaultExtension);
// The name shown for a host path: the drive C: for the start folder, "\"
// between the directories, upper case; a path outside the start folder keeps
// its host form, upper case.
std::string DosDisplayName(std::string_view hostPath, std::string_view startFolder);
// The backup name of a host path: its extension replaced by BAK (in the
// case of that extension).
std::string BackupPath(std::string_view hostPath);

}  // namespace zantic
