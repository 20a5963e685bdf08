/*
 * Edits one text in memory, from reading its file to writing it back, and draws it in a window
 * whose first row is a status line. Initialise sets the window, the size limit, the default
 * extension and the exit keys, and has to come before LoadFile, which relies on them. Edit then
 * loops: it scrolls to the cursor, draws, waits for a key and applies it, until a key from the
 * exit table hands control back to the caller with that key's number. The cursor and the block
 * marks are byte offsets into the same text, so code that inserts or erases has to carry the marks
 * along and then call Edited.
 */
#include "editor/editor_kit.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "editor/field_editor.h"

namespace zantic {

namespace {

// BASIC's keywords, shown highlighted; a word is looked up in upper case.
constexpr std::string_view kBasicKeywords[] = {
    "ABS", "ACOS", "ALARM", "AND", "ARG$", "ARGC", "ASC", "ASIN", "ATN", "BEEP", "BIN$", "BLOAD", "BOX",
    "BSAVE", "CALL", "CEIL", "CHAIN", "CHARPTR", "CHDIR", "CHR$", "CLICK", "CLOSE", "CLS", "CMODE", "COMIN",
    "COMMAND$", "COMOUT", "COMSET", "COMSTAT", "COS", "COSH", "CSRLIN", "CWD$", "DATA", "DATE$", "DECR", "DEF",
    "DEG", "DIAL", "DIM", "DISPLAY", "DMS", "DOSVER", "EDIT$", "ELSE", "END", "ENDIF", "EOF", "EQV", "ERADR",
    "ERL", "ERMSG$", "ERR", "ERROR", "ERRWIN", "EVAL", "EXISTS", "EXITCMD", "EXITCODE", "EXP", "FALSE",
    "FILESIZE", "FINDFILE$", "FINDNEXT$", "FIX", "FOR", "FORMFEED", "FRE", "FREEFILE", "GETDISPLAY", "GLOCATE",
    "GOSUB", "GOTO", "GPRINT", "HEX$", "IF", "IMP", "INCR", "INKEY$", "INP", "INPUT", "INPUT$", "INSTAT",
    "INSTR", "INT", "INTERRUPT", "INVERT", "ISALTR", "ISRUN", "KILL", "LCASE$", "LEFT$", "LEN", "LET", "LINE",
    "LOCATE", "LOG", "LPCHR$", "LPOS", "LPRINT", "LTRIM$", "MENU", "MID$", "MKDIR", "MOD", "MSD", "NEXT", "NOT",
    "NUMFMT", "OCT$", "OFF", "ON", "OPEN", "OR", "OUT", "PASSWORD$", "PEEK", "PGLOAD", "PGSAVE", "PGSHOW", "PI",
    "POINT", "POKE", "PORT", "POS", "PRINT", "PRINTER", "PROGLOC", "PRTSC", "PSET", "RAD", "RAND", "RANDOMIZE",
    "READ", "REFRESH", "REG", "REM", "REPEAT", "RESTORE", "RESUME", "RETURN", "REVERSE$", "RIGHT$", "RMDIR",
    "RND", "ROMVER", "RTRIM$", "RUN", "SCREEN", "SCRLOAD", "SCRSAVE", "SEG", "SGN", "SHELL", "SHIFT", "SIN",
    "SINH", "SOUND", "SPACE$", "SPC", "SQR", "SSIZE", "STATUS", "STEP", "STOP", "STR$", "STRING$", "SWAP",
    "SYSTEM", "TAB", "TAN", "TANH", "THEN", "TICK", "TIME$", "TIMER", "TO", "TROFF", "TRON", "TRUE", "UCASE$",
    "UNTIL", "USING", "VAL", "VARPTR", "VARSEG", "VCSRLIN", "VLOCATE", "VMOVE", "VPOS", "WAIT", "WEND", "WHILE",
    "WKSREAD", "WKSREAD$", "WKSTYPE", "WRITE", "XOR", "ZTVER",
};

// Checks at compile time that each entry is strictly less than the next, so a duplicate fails as
// well as a misplaced word. The order is by byte: INPUT comes before INPUT$, and '$' before any
// letter.
constexpr bool KeywordsSorted() {
  for (size_t i = 1; i < std::size(kBasicKeywords); ++i) {
    if (!(kBasicKeywords[i - 1] < kBasicKeywords[i])) return false;
  }
  return true;
}
static_assert(KeywordsSorted(), "the keyword list is sorted for its binary search");

// The word must already be in upper case and include its '$': LEFT$ is found, LEFT is not.
bool IsKeyword(const std::string& word) {
  return std::binary_search(std::begin(kBasicKeywords), std::end(kBasicKeywords), std::string_view(word));
}

// VisualColumn, OffsetAtColumn and DrawLine all have to step tabs by this same width, or the
// cursor would stand apart from the character it is on.
constexpr int kTabWidth = 8;

// The '$' belongs to the word so that names such as CHR$ are looked up whole. Taking the byte
// unsigned keeps isalnum from being handed a negative value.
bool IsWordByte(uint8_t c) { return std::isalnum(c) || c == '$' || c == '_'; }

// Changes ASCII letters only, whatever the locale; bytes from 0x80 up pass through as they are.
char Upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }

std::string UpperCase(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = Upper(c);
  return upper;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Upper(a[i]) != Upper(b[i])) return false;
  }
  return true;
}

// Used together with HasUpperCase to choose the case of an added extension. A text without letters
// has neither, and so does not count as lower case.
bool HasLowerCase(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}
bool HasUpperCase(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

// The entry of `folder` named `name` without regard to case (the exact
// spelling first), or "" when there is none.
std::string FindEntry(const std::string& folder, const std::string& name) {
  struct stat info;
  std::string exact = folder.empty() ? name : folder + "/" + name;
  // An exact match wins at once, so the folder is read only when the spelling as given does not
  // exist.
  if (::stat(exact.c_str(), &info) == 0) return name;
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return "";
  std::string found;
  while (struct dirent* entry = ::readdir(dir)) {
    // When several entries differ only in case, the lowest in byte order is taken, because readdir
    // promises no order and the choice would otherwise vary.
    if (SameIgnoringCase(entry->d_name, name) && (found.empty() || std::string(entry->d_name) < found)) {
      found = entry->d_name;
    }
  }
  ::closedir(dir);
  return found;
}

// A write may take only part of the bytes, so it goes on from where it stopped, and starts again
// after a signal. A result of 0 counts as failure, which keeps the loop from running for ever.
bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

}  // namespace

// Turns a typed name into a path, preferring a file that exists in any letter case. With ".BAS" as
// default, "src/foo" gives "src/FOO.BAS" if that is there; otherwise "src/foo.bas", as the name is
// all lower case, while "Foo" would give "Foo.BAS". A dot anywhere in the last component means
// that no extension is added.
std::string ResolveEditorPath(std::string_view name, std::string_view defaultExtension) {
  std::string path(name);
  size_t slash = path.rfind('/');
  // For a name directly under the root the slash itself is the folder; cutting before it would
  // leave "", which stands for the current directory.
  std::string folder = slash == std::string::npos ? "" : path.substr(0, slash == 0 ? 1 : slash);
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string prefix = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  if (base.empty()) return path;
  if (base.find('.') == std::string::npos) {
    std::string withExtension = base + std::string(defaultExtension);
    std::string existing = FindEntry(folder, withExtension);
    if (!existing.empty()) return prefix + existing;
    bool lower = HasLowerCase(base) && !HasUpperCase(base);
    std::string extension(defaultExtension);
    if (lower) {
      for (char& c : extension) c = char(std::tolower(uint8_t(c)));
    }
    return prefix + base + extension;
  }
  std::string existing = FindEntry(folder, base);
  return existing.empty() ? path : prefix + existing;
}

// Makes a name for show only: the upper case loses the real spelling, so it cannot be used to open
// the file. With start folder /home/me, "src/a.bas" is shown as C:\SRC\A.BAS, while /etc/x lies
// outside and is shown as /ETC/X.
std::string DosDisplayName(std::string_view hostPath, std::string_view startFolder) {
  std::string path(hostPath);
  if (path.empty() || path[0] != '/') path = std::string(startFolder) + "/" + path;
  // The components, with "." and ".." taken out.
  std::vector<std::string> parts;
  size_t at = 0;
  while (at <= path.size()) {
    size_t next = path.find('/', at);
    if (next == std::string::npos) next = path.size();
    std::string part = path.substr(at, next - at);
    if (part == "..") {
      // A ".." at the root has nothing to take away and is dropped.
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    at = next + 1;
  }
  std::vector<std::string> start;
  std::string folder(startFolder);
  for (size_t i = 0; i <= folder.size();) {
    size_t next = folder.find('/', i);
    if (next == std::string::npos) next = folder.size();
    if (next > i) start.push_back(folder.substr(i, next - i));
    i = next + 1;
  }
  // The size test comes first because std::equal reads as many parts as the start folder has. It
  // also means that the path must lie below the folder, not be the folder itself.
  bool inside = parts.size() > start.size() && std::equal(start.begin(), start.end(), parts.begin());
  std::string shown = inside ? "C:" : "";
  for (size_t i = inside ? start.size() : 0; i < parts.size(); ++i) shown += (inside ? "\\" : "/") + parts[i];
  return UpperCase(shown);
}

// Replaces the extension, or adds one, in the case of the old: "a.bas" gives "a.bak", "A.BAS"
// gives "A.BAK". Without an extension there is no case to follow, and "readme" gives "readme.BAK".
std::string BackupPath(std::string_view hostPath) {
  std::string path(hostPath);
  size_t slash = path.rfind('/');
  size_t dot = path.rfind('.');
  // A dot before the last slash belongs to a folder: in "dir.d/readme" the file has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) dot = path.size();
  std::string extension = path.substr(std::min(dot + 1, path.size()));
  bool lower = HasLowerCase(extension) && !HasUpperCase(extension);
  return path.substr(0, dot) + (lower ? ".bak" : ".BAK");
}

// ---------------------------------------------------------------------------
// The operations.

int EditorKit::Initialise(size_t bufferSize, int left, int top, int right, int bottom, bool windowFlag,
                          int modeBits, std::string_view defaultExtension, std::string_view exitKeyTable) {
  (void)windowFlag;
  bufferSize_ = bufferSize;
  // The window's edges are 1-based and inclusive. Its top row holds the status line, so the text
  // has bottom_ - top_ rows: 24 for a window from 1 to 25.
  left_ = std::clamp(left, 1, kScreenColumns);
  top_ = std::clamp(top, 1, kScreenRows);
  right_ = std::clamp(right, left_, kScreenColumns);
  bottom_ = std::clamp(bottom, top_ + 1, kScreenRows);
  modeBits_ = modeBits;
  // Bit 0 of the mode turns insert on and bit 3 turns auto-indent on, so 9 starts with both.
  insertMode_ = (modeBits & 1) != 0;
  indentMode_ = (modeBits & 8) != 0;
  defaultExtension_ = std::string(defaultExtension);
  exitKeys_.clear();
  // The table is a run of entries, each a length byte and then that many key bytes; a length of 0
  // or an entry cut short ends it. The bytes 2, 0, 0x3B, 1, 0x1B make F1 exit number 0 and Escape
  // exit number 1.
  for (size_t at = 0; at < exitKeyTable.size();) {
    size_t length = uint8_t(exitKeyTable[at]);
    if (length == 0 || at + 1 + length > exitKeyTable.size()) break;
    exitKeys_.push_back(ExitKey{std::string(exitKeyTable.substr(at + 1, length))});
    at += 1 + length;
  }
  // The buffer is had at once, so that a text can never outgrow the host.
  if (!text_.Reserve(bufferSize)) return kit_result::kNoHeap;
  if (startFolder.empty()) {
    char here[4096];
    startFolder = ::getcwd(here, sizeof here) != nullptr ? here : "/";
  }
  initialised_ = true;
  return kit_result::kOk;
}

// The path, the display name and the empty state are set before the open, so after a failed open
// the kit holds an empty text under the new name, and SaveFile would create that file.
int EditorKit::LoadFile(std::string_view name) {
  hostPath_ = ResolveEditorPath(name, defaultExtension_);
  displayName_ = DosDisplayName(hostPath_, startFolder);
  text_.Assign("");
  modified_ = false;
  cursorOffset = 0;
  topLine_ = 0;
  leftColumn_ = 0;
  blockBegin_ = blockEnd_ = -1;
  int fd = ::open(hostPath_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return kit_result::kCannotOpen;
  struct stat info;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return S_ISDIR(info.st_mode) ? kit_result::kCannotOpen : kit_result::kReadError;
  }
  // The file may be larger than the buffer by the window, since an end mark and what follows it
  // are cut off below; the exact limit is tested after that cut.
  if (size_t(info.st_size) > bufferSize_ + kEndOfFileWindow) {
    ::close(fd);
    return kit_result::kTooLarge;
  }
  std::string bytes(size_t(info.st_size), '\0');
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return kit_result::kReadError;
    }
    if (n == 0) break;  // the file shrank meanwhile
    done += size_t(n);
  }
  ::close(fd);
  bytes.resize(done);
  // The end mark 0x1A is looked for only in the last kEndOfFileWindow bytes, so one further
  // forward stays in the text. Were the window 128, a file of 1000 bytes would be searched from
  // offset 872.
  size_t windowStart = bytes.size() > kEndOfFileWindow ? bytes.size() - kEndOfFileWindow : 0;
  size_t end = bytes.find('\x1a', windowStart);
  if (end != std::string::npos) bytes.resize(end);
  if (bytes.size() > bufferSize_) return kit_result::kTooLarge;
  text_.Assign(bytes);
  return kit_result::kOk;
}

// Makes the kit ready for another round of Edit: the cursor is brought inside the text, and -1 for
// the wanted column means that the next vertical move takes the column the cursor has then.
void EditorKit::Prepare() {
  cursorOffset = std::min(cursorOffset, text_.size());
  message_.clear();
  wantedColumn_ = -1;
}

// Writes the text with the end mark 0x1A that LoadFile takes off again. The modified flag is
// cleared only when every step has succeeded, so after an error the text still counts as unsaved.
int EditorKit::SaveFile(bool backup) {
  // The text goes to a new file beside the old one first, and takes the old
  // one's place only once it is written whole: a save that fails leaves the
  // old file as it was.
  // Its name is short whatever the file's own: a name of the longest
  // length the directory holds must still be saved.
  size_t slash = hostPath_.rfind('/');
  // The new file lies in the same folder because rename cannot cross file systems. The process
  // number keeps two running editors from using the same name.
  std::string fresh = (slash == std::string::npos ? std::string() : hostPath_.substr(0, slash + 1)) + ".zte-" +
                      std::to_string(::getpid()) + ".tmp";
  // O_EXCL makes the open fail if the name exists, so no other file is overwritten or written
  // through a link.
  int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return kit_result::kCannotCreate;
  // The new file keeps the permissions of the one it replaces.
  struct stat old;
  if (::stat(hostPath_.c_str(), &old) == 0) ::fchmod(fd, old.st_mode & 07777);
  std::string bytes = text_.Text();
  bytes += '\x1a';
  if (!WriteAll(fd, bytes)) {
    ::close(fd);
    ::unlink(fresh.c_str());
    return kit_result::kShortWrite;
  }
  // Some file systems report a failed write only at close, so the new file is not put in place
  // before close has succeeded.
  if (::close(fd) != 0) {
    ::unlink(fresh.c_str());
    return kit_result::kCannotClose;
  }
  struct stat info;
  // The old file is moved aside only now that the new one is complete. A file saved for the first
  // time has nothing to back up.
  if (backup && ::lstat(hostPath_.c_str(), &info) == 0) {
    std::string backupPath = BackupPath(hostPath_);
    ::unlink(backupPath.c_str());
    ::rename(hostPath_.c_str(), backupPath.c_str());
  }
  if (::rename(fresh.c_str(), hostPath_.c_str()) != 0) {
    ::unlink(fresh.c_str());
    return kit_result::kCannotCreate;
  }
  modified_ = false;
  return kit_result::kOk;
}

// Column and row count from 1. A byte 0xFF takes no cell: it makes the next byte the number of the
// attribute for what follows, so 0xFF, 3 goes over to Attribute(3). A 0xFF at the very end is
// drawn as a character.
void EditorKit::WriteText(Screen& screen, int column, int row, std::string_view text) const {
  uint8_t attribute = Attribute(1);
  int at = column - 1;
  for (size_t i = 0; i < text.size(); ++i) {
    uint8_t c = uint8_t(text[i]);
    if (c == 0xFF && i + 1 < text.size()) {
      attribute = Attribute(uint8_t(text[++i]));
      continue;
    }
    screen.Put(row - 1, at++, c, attribute);
  }
}

void EditorKit::Release() {
  text_.Assign("");
  TextBuffer empty;
  // The swap hands the old buffer to a local object that is destroyed on return, and whatever it
  // still held goes with it.
  std::swap(text_, empty);
  initialised_ = false;
}

// The number is the entry's position in the table given to Initialise, counted from 0, or -1 when
// the bytes match none. If an entry appears twice, the first one counts.
int EditorKit::ExitNumber(std::string_view bytes) const {
  for (size_t i = 0; i < exitKeys_.size(); ++i) {
    if (exitKeys_[i].bytes == bytes) return int(i);
  }
  return -1;
}

// ---------------------------------------------------------------------------
// The view.

int EditorKit::VisualColumn(size_t offset) const {
  int column = 0;
  for (size_t i = text_.LineStart(offset); i < offset; ++i) {
    // A tab goes to the next multiple of the width, at least one column on: from column 3 to 8,
    // and from 8 to 16.
    column = text_.At(i) == '\t' ? (column / kTabWidth + 1) * kTabWidth : column + 1;
  }
  return column;
}

// The reverse of VisualColumn: the last offset on the line whose column is not past the wanted
// one. In a line that starts with a tab, column 5 gives the tab itself and column 8 the character
// after it. A line that is too short gives its end.
size_t EditorKit::OffsetAtColumn(size_t lineStart, int wanted) const {
  size_t end = text_.LineEnd(lineStart);
  int column = 0;
  size_t i = lineStart;
  for (; i < end; ++i) {
    int next = text_.At(i) == '\t' ? (column / kTabWidth + 1) * kTabWidth : column + 1;
    if (next > wanted) break;
    column = next;
  }
  return i;
}

void EditorKit::ScrollToCursor() {
  int textRows = bottom_ - top_;
  size_t line = text_.LineOf(cursorOffset);
  if (line < topLine_) topLine_ = line;
  if (line >= topLine_ + size_t(textRows)) topLine_ = line - size_t(textRows) + 1;
  int width = right_ - left_ + 1;
  int column = VisualColumn(cursorOffset);
  // Sideways the view jumps a quarter of the width beyond the cursor, so that it does not shift
  // again at each key. With width 80, reaching column 80 sets the left column to 20 and the cursor
  // appears at 60.
  if (column < leftColumn_) leftColumn_ = std::max(0, column - width / 4);
  if (column >= leftColumn_ + width) leftColumn_ = column - width + width / 4;
}

// The marks may be set in either order, so a block counts only once its end lies after its begin.
// The test against the text's size keeps callers from slicing or erasing past the end.
bool EditorKit::BlockShown() const {
  return !blockHidden_ && blockBegin_ >= 0 && blockEnd_ > blockBegin_ && size_t(blockEnd_) <= text_.size();
}

// Colours are worked out from the start of the line even when the view is scrolled right, since a
// quote or remark may open left of the window. Neither state carries over to the next line.
void EditorKit::DrawLine(Screen& screen, int row, size_t lineStart) {
  uint8_t plain = Attribute(1);
  uint8_t keyword = uint8_t((plain & 0xF0) | (Attribute(2) & 0x0F));
  // Strings change colour when the plain text already uses theirs, so that they still stand out.
  uint8_t quoted = uint8_t((plain & 0xF0) | ((plain & 0x0F) == 0x0B ? 0x0F : 0x0B));
  uint8_t remark = uint8_t((plain & 0xF0) | 0x07);
  if ((plain & 0xF0) == 0) quoted = remark = plain;  // monochrome: no hues
  uint8_t marked = Attribute(3);
  int width = right_ - left_ + 1;
  int column = 0;
  bool inQuotes = false, inRemark = false;
  size_t end = text_.LineEnd(lineStart);
  // Here column is the column in the text, not on the screen. It has to advance for cells outside
  // the window too, or tabs and clipping would come out wrong.
  auto put = [&](uint8_t c, uint8_t attribute) {
    if (column >= leftColumn_ && column < leftColumn_ + width) {
      screen.Put(row, left_ - 1 + column - leftColumn_, c, attribute);
    }
    ++column;
  };
  for (size_t i = lineStart; i < end && column < leftColumn_ + width;) {
    uint8_t c = text_.At(i);
    size_t wordEnd = i + 1;
    uint8_t attribute = plain;
    if (inRemark) {
      attribute = remark;
    } else if (inQuotes || c == '"') {
      attribute = quoted;
      // The state flips after the colour is chosen, so the closing quote is coloured like the
      // opening one.
      if (c == '"') inQuotes = !inQuotes;
    } else if (c == '\'') {
      inRemark = true;
      attribute = remark;
    } else if (std::isalpha(c) && (i == lineStart || !IsWordByte(text_.At(i - 1)))) {
      while (wordEnd < end && IsWordByte(text_.At(wordEnd))) ++wordEnd;
      std::string word = UpperCase(text_.Slice(i, wordEnd));
      // A word that is not a keyword advances by one byte only. The test of the byte before then
      // stops its remaining letters from starting a word, so the FOR in XFOR is not highlighted.
      if (IsKeyword(word)) {
        attribute = keyword;
        if (word == "REM") inRemark = true;
      }
      else wordEnd = i + 1;
    }
    for (size_t j = i; j < wordEnd; ++j) {
      uint8_t byte = text_.At(j);
      uint8_t shown = BlockShown() && long(j) >= blockBegin_ && long(j) < blockEnd_ ? marked : attribute;
      if (byte == '\t') {
        // At least one space is drawn before the test, so a tab that starts on a tab stop still
        // fills a whole stop.
        do put(' ', shown);
        while (column % kTabWidth != 0);
      } else {
        put(byte, shown);
      }
    }
    i = wordEnd;
  }
}

void EditorKit::DrawStatus(Screen& screen) {
  int row = top_ - 1;
  uint8_t bar = Attribute(3);
  for (int c = left_ - 1; c < right_; ++c) screen.Put(row, c, ' ', bar);
  size_t line = text_.LineOf(cursorOffset) + 1;
  int column = VisualColumn(cursorOffset) + 1;
  std::string status = " Line " + std::to_string(line) + "  Col " + std::to_string(column) + "  " +
                       (insertMode_ ? "Insert   " : "Overwrite") + (indentMode_ ? " Indent" : "       ") + "  " +
                       (modified_ ? "Modified" : "        ") + "  ";
  // A message takes the place of the file name until it is cleared, which Edit does at the next
  // key.
  std::string tail = message_.empty() ? displayName_ : message_;
  status += tail;
  screen.PutText(row, left_ - 1, status.substr(0, size_t(right_ - left_ + 1)), bar);
  // Search finds the field and not part of the file name, because the name comes later and the
  // fields before it cannot contain this word.
  if (modified_) screen.PutText(row, left_ - 1 + int(status.find("Modified")), "Modified", Attribute(4) | (bar & 0xF0));
}

void EditorKit::Draw(Screen& screen) {
  uint8_t plain = Attribute(1);
  int textRows = bottom_ - top_;
  size_t lineStart = text_.StartOfLine(topLine_);
  // If the top line no longer exists, the line found has another number and the rows stay blank.
  bool more = text_.LineOf(lineStart) == topLine_;
  for (int r = 0; r < textRows; ++r) {
    int row = top_ + r;
    for (int c = left_ - 1; c < right_; ++c) screen.Put(row, c, ' ', plain);
    if (!more) continue;
    DrawLine(screen, row, lineStart);
    size_t next = text_.NextLineStart(lineStart);
    // A text that ends in a line feed has one more, empty line, which the cursor can reach, so the
    // loop goes on for it. On that line the next start equals this one, and the loop ends.
    more = next > lineStart && (next < text_.size() || text_.At(next - 1) == '\n');
    lineStart = next;
  }
  DrawStatus(screen);
  screen.ShowCursor(true);
  size_t line = text_.LineOf(cursorOffset);
  // The difference is unsigned and needs the cursor's line at or below the top line, so
  // ScrollToCursor has to run before Draw.
  screen.SetCursor(top_ + int(line - topLine_), left_ - 1 + VisualColumn(cursorOffset) - leftColumn_);
}

// ---------------------------------------------------------------------------
// Editing.

void EditorKit::Edited() {
  modified_ = true;
  wantedColumn_ = -1;
}

size_t EditorKit::LineEndLength(size_t at) const {
  // CR LF counts as one unit of two bytes and a lone LF as one; a CR without LF is an ordinary
  // character and gives 0.
  if (at < text_.size() && text_.At(at) == '\n') return 1;
  if (at + 1 < text_.size() && text_.At(at) == '\r' && text_.At(at + 1) == '\n') return 2;
  return 0;
}

void EditorKit::TypeCharacter(uint8_t byte) {
  // Overwriting leaves the size as it is and so works in a full buffer. At the end of a line the
  // character is inserted instead, or it would eat the line end.
  if (!insertMode_ && cursorOffset < text_.LineEnd(cursorOffset)) {
    text_.Erase(cursorOffset, 1);
  } else if (text_.size() >= bufferSize_) {
    message_ = "Text buffer full";
    return;
  }
  text_.Insert(cursorOffset, std::string(1, char(byte)));
  // Marks move only when they lie after the cursor. With a block from 5 to 10, a character typed
  // at 5 becomes part of it (5 to 11), and one typed at 10 stays outside.
  if (blockBegin_ > long(cursorOffset)) ++blockBegin_;
  if (blockEnd_ > long(cursorOffset)) ++blockEnd_;
  ++cursorOffset;
  Edited();
}

// Enter moves the cursor to the new line; Ctrl-N leaves it in front of the new line end and adds
// no indent.
void EditorKit::InsertLineEnd(bool moveCursor) {
  std::string lineEnd = text_.LfOnly() ? "\n" : "\r\n";
  if (moveCursor && indentMode_) {
    size_t start = text_.LineStart(cursorOffset);
    // Only blanks before the cursor are copied, so Enter pressed within the indent does not add
    // more than the cursor has to its left.
    size_t i = start;
    while (i < cursorOffset && (text_.At(i) == ' ' || text_.At(i) == '\t')) ++i;
    lineEnd += text_.Slice(start, i);
  }
  // Line end and indent are tested as one piece, so a full buffer never gets a CR without its LF.
  if (text_.size() + lineEnd.size() > bufferSize_) {
    message_ = "Text buffer full";
    return;
  }
  text_.Insert(cursorOffset, lineEnd);
  if (blockBegin_ > long(cursorOffset)) blockBegin_ += long(lineEnd.size());
  if (blockEnd_ > long(cursorOffset)) blockEnd_ += long(lineEnd.size());
  if (moveCursor) cursorOffset += lineEnd.size();
  Edited();
}

namespace {
// Moves a mark back for bytes erased before it, and to the gap if it was inside them. After
// erasing 4 bytes at 10, a mark at 20 becomes 16 and one at 12 becomes 10; a mark at 10, or unset
// at -1, stays.
void ShiftAfterErase(long& mark, size_t at, size_t length) {
  if (mark > long(at)) mark = std::max(long(at), mark - long(length));
}
}  // namespace

void EditorKit::DeleteAtCursor() {
  size_t length = LineEndLength(cursorOffset);
  if (length == 0) length = cursorOffset < text_.size() ? 1 : 0;
  if (length == 0) return;
  text_.Erase(cursorOffset, length);
  ShiftAfterErase(blockBegin_, cursorOffset, length);
  ShiftAfterErase(blockEnd_, cursorOffset, length);
  Edited();
}

// MoveLeft steps over CR LF as a whole, so the delete that follows removes both bytes and joins
// the lines.
void EditorKit::DeleteBeforeCursor() {
  if (cursorOffset == 0) return;
  MoveLeft();
  DeleteAtCursor();
}

void EditorKit::DeleteLine() {
  size_t start = text_.LineStart(cursorOffset);
  // The length includes the line end. It is 0 on an empty last line, where there is nothing to
  // remove.
  size_t length = text_.NextLineStart(cursorOffset) - start;
  if (length == 0) return;
  text_.Erase(start, length);
  ShiftAfterErase(blockBegin_, start, length);
  ShiftAfterErase(blockEnd_, start, length);
  cursorOffset = start;
  Edited();
}

void EditorKit::DeleteToLineEnd() {
  size_t end = text_.LineEnd(cursorOffset);
  if (end <= cursorOffset) return;
  size_t length = end - cursorOffset;
  text_.Erase(cursorOffset, length);
  ShiftAfterErase(blockBegin_, cursorOffset, length);
  ShiftAfterErase(blockEnd_, cursorOffset, length);
  Edited();
}

// At the end of a line this joins the next line on. Elsewhere it takes a run of word bytes, or one
// other byte, and the spaces after it: at the start of "LET A=1" it removes "LET ". It never goes
// past the line's end.
void EditorKit::DeleteWordRight() {
  size_t end = text_.LineEnd(cursorOffset);
  if (cursorOffset == end) {
    DeleteAtCursor();
    return;
  }
  size_t i = cursorOffset;
  if (IsWordByte(text_.At(i))) {
    while (i < end && IsWordByte(text_.At(i))) ++i;
  } else {
    ++i;
  }
  while (i < end && text_.At(i) == ' ') ++i;
  size_t length = i - cursorOffset;
  text_.Erase(cursorOffset, length);
  ShiftAfterErase(blockBegin_, cursorOffset, length);
  ShiftAfterErase(blockEnd_, cursorOffset, length);
  Edited();
}

void EditorKit::MoveLeft() {
  wantedColumn_ = -1;
  if (cursorOffset == 0) return;
  --cursorOffset;
  // Keeps the cursor from resting between CR and LF, where typing would split the line end.
  if (cursorOffset > 0 && text_.At(cursorOffset) == '\n' && text_.At(cursorOffset - 1) == '\r') --cursorOffset;
}

void EditorKit::MoveRight() {
  wantedColumn_ = -1;
  size_t length = LineEndLength(cursorOffset);
  // Steps over a whole line end, otherwise over one byte; the minimum keeps the cursor at the end
  // of the text.
  cursorOffset = std::min(text_.size(), cursorOffset + std::max<size_t>(length, 1));
}

// The wanted column is noted at the first vertical move and kept for the following ones, so going
// from column 30 through a line of 5 characters comes back to column 30. Sideways moves and edits
// forget it.
void EditorKit::MoveVertical(long lines) {
  if (wantedColumn_ < 0) wantedColumn_ = VisualColumn(cursorOffset);
  size_t line = text_.LineOf(cursorOffset);
  size_t last = text_.LineCount() - 1;
  long target = std::clamp(long(line) + lines, 0L, long(last));
  cursorOffset = OffsetAtColumn(text_.StartOfLine(size_t(target)), wantedColumn_);
}

// Skips what is not a word first and then the word itself, so it lands on a word's start. Line
// ends are not word bytes, so it crosses lines, as WordRight does.
void EditorKit::WordLeft() {
  wantedColumn_ = -1;
  if (cursorOffset == 0) return;
  size_t i = cursorOffset;
  while (i > 0 && !IsWordByte(text_.At(i - 1))) --i;
  while (i > 0 && IsWordByte(text_.At(i - 1))) --i;
  cursorOffset = i;
}

void EditorKit::WordRight() {
  wantedColumn_ = -1;
  size_t n = text_.size(), i = cursorOffset;
  while (i < n && IsWordByte(text_.At(i))) ++i;
  while (i < n && !IsWordByte(text_.At(i))) ++i;
  cursorOffset = i;
}

void EditorKit::BlockCopy(bool move) {
  if (!BlockShown()) {
    message_ = "No block marked";
    return;
  }
  size_t begin = size_t(blockBegin_), end = size_t(blockEnd_);
  // Moving a block into itself or to either of its edges would change nothing.
  if (move && cursorOffset >= begin && cursorOffset <= end) return;
  std::string block = text_.Slice(begin, end);
  // Only a copy needs room, as a move leaves the size unchanged.
  if (!move && text_.size() + block.size() > bufferSize_) {
    message_ = "Text buffer full";
    return;
  }
  size_t at = cursorOffset;
  if (move) {
    text_.Erase(begin, block.size());
    // The erase has shifted what lies after the block: with a block from 5 to 10 and the cursor at
    // 20, the bytes go in at 15 and the marks become 15 and 20.
    if (at > begin) at -= block.size();
  }
  text_.Insert(at, block);
  blockBegin_ = long(at);
  blockEnd_ = long(at + block.size());
  cursorOffset = at;
  Edited();
}

void EditorKit::BlockDelete() {
  if (!BlockShown()) return;
  size_t begin = size_t(blockBegin_), length = size_t(blockEnd_ - blockBegin_);
  text_.Erase(begin, length);
  // A cursor after the block moves back by its length, and one inside falls to the block's begin.
  if (cursorOffset > begin) cursorOffset = cursorOffset >= begin + length ? cursorOffset - length : begin;
  blockBegin_ = blockEnd_ = -1;
  Edited();
}

// Asks on the status row, which the next Draw paints again. The text passed in answer is the
// starting value, and the result is true only when the field was accepted.
bool EditorKit::Prompt(EditorTerminal& terminal, const char* prompt, std::string& answer) {
  Screen& screen = terminal.screen();
  for (int c = left_ - 1; c < right_; ++c) screen.Put(top_ - 1, c, ' ', Attribute(3));
  FieldLayout layout;
  layout.row = top_ - 1;
  layout.column = left_ - 1;
  layout.visibleWidth = 40;
  layout.maxLength = 64;
  layout.promptAttribute = Attribute(3);
  layout.fieldAttribute = Attribute(1);
  layout.controlAttribute = Attribute(2);
  return EditField(terminal, prompt, answer, layout) == FieldEnd::kAccepted;
}

int EditorKit::AskKey(EditorTerminal& terminal, const char* question) {
  Screen& screen = terminal.screen();
  for (int c = left_ - 1; c < right_; ++c) screen.Put(top_ - 1, c, ' ', Attribute(3));
  screen.PutText(top_ - 1, left_ - 1, question, Attribute(3));
  screen.SetCursor(top_ - 1, left_ - 1 + int(std::strlen(question)));
  terminal.Show();
  return terminal.ReadKey();
}

// With again set, the texts and options of the last search are used without asking.
void EditorKit::Find(EditorTerminal& terminal, bool replace, bool again) {
  if (!again) {
    // A copy is edited, so leaving the prompt keeps the previous search text. An empty text is
    // refused and so never becomes the one to search for.
    std::string what = findText_;
    if (!Prompt(terminal, " Find: ", what) || what.empty()) return;
    findText_ = what;
    if (replace) {
      std::string with = replaceText_;
      if (!Prompt(terminal, " Replace with: ", with)) return;
      replaceText_ = with;
    }
    std::string options = findOptions_;
    if (!Prompt(terminal, replace ? " Options (U ignore case, G whole text, N no asking): "
                                  : " Options (U ignore case, G whole text): ",
                options)) {
      return;
    }
    findOptions_ = UpperCase(options);
    lastWasReplace_ = replace;
  }
  bool ignoreCase = findOptions_.find('U') != std::string::npos;
  // Option G starts at the top of the text only for a fresh search; a repeated one goes on from
  // the cursor, or it would find the first match each time.
  bool whole = findOptions_.find('G') != std::string::npos && !again;
  bool ask = findOptions_.find('N') == std::string::npos;
  bool all = findOptions_.find('G') != std::string::npos;
  size_t from = whole ? 0 : cursorOffset;
  if (!replace) {
    size_t found = text_.Find(findText_, from, ignoreCase);
    if (found == std::string::npos) {
      message_ = "Not found: " + findText_;
      return;
    }
    // The cursor goes behind the match, so repeating the search finds the next one.
    cursorOffset = found + findText_.size();
    wantedColumn_ = -1;
    return;
  }
  int replaced = 0;
  for (;;) {
    size_t found = text_.Find(findText_, from, ignoreCase);
    if (found == std::string::npos) break;
    // Tests the size the text would have after this replacement, before the question is asked and
    // before anything is erased.
    if (text_.size() - findText_.size() + replaceText_.size() > bufferSize_) {
      message_ = "Text buffer full";
      return;
    }
    cursorOffset = found + findText_.size();
    bool doIt = true;
    if (ask) {
      // The match is made the marked block for a moment so that drawing highlights it. The user's
      // own marks are put back before the answer is looked at, so every way out keeps them.
      long oldBegin = blockBegin_, oldEnd = blockEnd_;
      bool oldHidden = blockHidden_;
      blockBegin_ = long(found);
      blockEnd_ = long(cursorOffset);
      blockHidden_ = false;
      ScrollToCursor();
      Draw(terminal.screen());
      int key = AskKey(terminal, " Replace (Y/N)? ");
      blockBegin_ = oldBegin;
      blockEnd_ = oldEnd;
      blockHidden_ = oldHidden;
      uint8_t c = uint8_t(Upper(char(KeyCharacter(key))));
      // Escape ends the loop but keeps the replacements made so far. Any key other than Y skips
      // this match.
      if (key == kEndOfKeys || c == 0x1B) break;
      doIt = c == 'Y';
    }
    if (doIt) {
      text_.Erase(found, findText_.size());
      text_.Insert(found, replaceText_);
      cursorOffset = found + replaceText_.size();
      ++replaced;
      Edited();
    }
    // The search goes on behind the new text, so replacing A with AA does not find its own result
    // again.
    from = cursorOffset;
    // Without option G it stops after one match, even if that one was declined.
    if (!all) break;
  }
  message_ = std::to_string(replaced) + (replaced == 1 ? " replacement" : " replacements");
}

// Returns the number of the exit key pressed, or -1 when the keys have ended. The exit table is
// asked before the built-in commands, so an entry in it takes the place of a command on the same
// key.
int EditorKit::Edit(EditorTerminal& terminal, std::string_view startKeys) {
  (void)startKeys;
  Screen& screen = terminal.screen();
  int textRows = bottom_ - top_;
  for (;;) {
    cursorOffset = std::min(cursorOffset, text_.size());
    ScrollToCursor();
    Draw(screen);
    terminal.Show();
    int key = terminal.ReadKey();
    if (key == kEndOfKeys) return -1;
    if (key == kNoKey) continue;
    message_.clear();
    uint8_t c = KeyCharacter(key);
    if (c == 0) {
      // Extended keys appear in the exit table as a zero byte followed by the scan code.
      std::string bytes{'\0', char(KeyScan(key))};
      int number = ExitNumber(bytes);
      if (number >= 0) return number;
      switch (key) {
        case pc_key::kLeft: MoveLeft(); break;
        case pc_key::kRight: MoveRight(); break;
        case pc_key::kUp: MoveVertical(-1); break;
        case pc_key::kDown: MoveVertical(1); break;
        case pc_key::kHome: cursorOffset = text_.LineStart(cursorOffset); wantedColumn_ = -1; break;
        case pc_key::kEnd: cursorOffset = text_.LineEnd(cursorOffset); wantedColumn_ = -1; break;
        // A page is one row less than the window, so one line of the old view stays visible.
        case pc_key::kPageUp: MoveVertical(-(textRows - 1)); break;
        case pc_key::kPageDown: MoveVertical(textRows - 1); break;
        case pc_key::kCtrlHome: case pc_key::kCtrlPageUp: cursorOffset = 0; wantedColumn_ = -1; break;
        case pc_key::kCtrlEnd: case pc_key::kCtrlPageDown: cursorOffset = text_.size(); wantedColumn_ = -1; break;
        case pc_key::kCtrlLeft: WordLeft(); break;
        case pc_key::kCtrlRight: WordRight(); break;
        case pc_key::kInsert: insertMode_ = !insertMode_; break;
        case pc_key::kDelete: DeleteAtCursor(); break;
        default: break;
      }
      continue;
    }
    if (c == pc_key::Ctrl('K') || c == pc_key::Ctrl('Q')) {
      // The prefix is shown while the second key is awaited, and cleared from the message before
      // that key is handled.
      message_ = c == pc_key::Ctrl('K') ? "^K" : "^Q";
      DrawStatus(screen);
      terminal.Show();
      message_.clear();
      int second = terminal.ReadKey();
      if (second == kEndOfKeys) return -1;
      uint8_t s = KeyCharacter(second);
      // The second key works as a plain letter in either case or with Ctrl: b, B and Ctrl-B all
      // give 2. An extended key has character 0 and matches no command here.
      if (std::isalpha(s)) s &= 0x1F;
      int number = ExitNumber(std::string{char(c), char(s)});
      if (number >= 0) return number;
      if (c == pc_key::Ctrl('K')) {
        switch (s) {
          case pc_key::Ctrl('B'): blockBegin_ = long(cursorOffset); blockHidden_ = false; break;
          case pc_key::Ctrl('K'): blockEnd_ = long(cursorOffset); blockHidden_ = false; break;
          case pc_key::Ctrl('C'): BlockCopy(false); break;
          case pc_key::Ctrl('V'): BlockCopy(true); break;
          case pc_key::Ctrl('Y'): BlockDelete(); break;
          case pc_key::Ctrl('H'): blockHidden_ = !blockHidden_; break;
          default: break;
        }
      } else {
        switch (s) {
          case pc_key::Ctrl('F'): Find(terminal, false, false); break;
          case pc_key::Ctrl('A'): Find(terminal, true, false); break;
          case pc_key::Ctrl('S'): cursorOffset = text_.LineStart(cursorOffset); wantedColumn_ = -1; break;
          case pc_key::Ctrl('D'): cursorOffset = text_.LineEnd(cursorOffset); wantedColumn_ = -1; break;
          case pc_key::Ctrl('R'): cursorOffset = 0; break;
          case pc_key::Ctrl('C'): cursorOffset = text_.size(); break;
          case pc_key::Ctrl('Y'): DeleteToLineEnd(); break;
          case pc_key::Ctrl('I'): indentMode_ = !indentMode_; break;
          case pc_key::Ctrl('B'): if (blockBegin_ >= 0) cursorOffset = size_t(blockBegin_); break;
          case pc_key::Ctrl('K'): if (blockEnd_ >= 0) cursorOffset = size_t(blockEnd_); break;
          default: break;
        }
      }
      continue;
    }
    int number = ExitNumber(std::string(1, char(c)));
    if (number >= 0) return number;
    switch (c) {
      case 0x0D: InsertLineEnd(true); break;
      case 0x08: DeleteBeforeCursor(); break;
      case 0x1B: break;
      case pc_key::Ctrl('S'): MoveLeft(); break;
      case pc_key::Ctrl('D'): MoveRight(); break;
      case pc_key::Ctrl('E'): MoveVertical(-1); break;
      case pc_key::Ctrl('X'): MoveVertical(1); break;
      case pc_key::Ctrl('A'): WordLeft(); break;
      case pc_key::Ctrl('F'): WordRight(); break;
      case pc_key::Ctrl('R'): MoveVertical(-(textRows - 1)); break;
      case pc_key::Ctrl('C'): MoveVertical(textRows - 1); break;
      case pc_key::Ctrl('W'): if (topLine_ > 0) { --topLine_; if (text_.LineOf(cursorOffset) >= topLine_ + size_t(textRows)) MoveVertical(-1); } continue;
      // The same in the other direction; the test keeps at least the last line in view.
      case pc_key::Ctrl('Z'): if (topLine_ + 1 < text_.LineCount()) { ++topLine_; if (text_.LineOf(cursorOffset) < topLine_) MoveVertical(1); } continue;
      case pc_key::Ctrl('G'): DeleteAtCursor(); break;
      case pc_key::Ctrl('T'): DeleteWordRight(); break;
      case pc_key::Ctrl('Y'): DeleteLine(); break;
      case pc_key::Ctrl('V'): insertMode_ = !insertMode_; break;
      case pc_key::Ctrl('N'): InsertLineEnd(false); break;
      // Repeats the last search or replacement, whichever it was, and does nothing before there
      // has been one.
      case pc_key::Ctrl('L'): if (!findText_.empty()) Find(terminal, lastWasReplace_, true); break;
      case pc_key::Ctrl('U'): {
        long at = text_.Undo();
        if (at < 0) {
          message_ = "Nothing to undo";
        } else {
          cursorOffset = size_t(at);
          modified_ = true;
          // Undo gives back one offset and not what changed, so the marks cannot be adjusted and
          // are dropped.
          blockBegin_ = blockEnd_ = -1;
        }
        break;
      }
      default:
        // Tab is the one control code typed as text; others without a command are ignored. Bytes
        // from 0x80 up go in as they are.
        if (c >= 0x20 || c == 0x09) TypeCharacter(c);
        break;
    }
  }
}

}  // namespace zantic
