// The editor's text buffer and its editing component: edits and undo, the
// load and save results, the 0x1A rule, the backup file and the names shown.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <deque>
#include <fstream>
#include <sstream>
#include <string>

#include "editor/child_runs.h"
#include "editor/editor_kit.h"
#include "editor/editor_shell.h"
#include "editor/field_editor.h"
#include "editor/text_buffer.h"

namespace zantic {
namespace {

// The tests drive the editor's text buffer directly and the editing component through scripted
// keys, then compare the buffer's text, the result codes and the bytes left on disk. The fixture
// makes a fresh temporary folder current, so the tests name their files by relative paths. A kit
// that handles files is initialised first, then loads, edits and saves, in that order, because
// each step works on what the one before left in it. Tables of cases that load files build a new
// kit for each case, so no text, cursor or undo step carries over.
std::string ReadFile(const std::string& path) {
  // Binary mode keeps CR LF and 0x1A as they are on disk. A file that cannot be opened reads as an
  // empty string, so a missing file looks the same as an empty one.
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  // Replaces an existing file. The stream closes on return, so the bytes are out before a kit
  // opens the file.
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// A folder of its own for each test, the current folder while it runs.
class EditorFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/zte-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder_ = pattern;
    char here[4096];
    ASSERT_NE(::getcwd(here, sizeof here), nullptr);
    previous_ = here;
    ASSERT_EQ(::chdir(folder_.c_str()), 0);
  }
  void TearDown() override {
    // Leave the folder before removing it: otherwise the process would stand in a deleted folder
    // and getcwd would fail in the next SetUp.
    ASSERT_EQ(::chdir(previous_.c_str()), 0);
    std::string command = "rm -rf '" + folder_ + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  // Callers check the result themselves. The start folder is set first; names inside it are shown
  // as C:\. The default size of 64000 is the limit the load test measures against.
  int Initialise(EditorKit& kit, size_t size = 64000) {
    kit.startFolder = folder_;
    return kit.Initialise(size, 1, 1, 80, 25, true, 9, ".BAS", std::string_view(kExitKeyTable, kExitKeyTableLength));
  }
  std::string folder_, previous_;
};

// Keys from a list, for the editing loop; the end of the list ends the keys.
class ScriptedTerminal final : public EditorTerminal {
 public:
  explicit ScriptedTerminal(std::deque<int> keys) : keys_(std::move(keys)) {}
  Screen& screen() override { return screen_; }
  void Show() override {}
  // Once the list is empty, every further call gives kEndOfKeys, so a loop that asks again still
  // ends. In the tests below Edit then returns -1.
  int ReadKey(int) override {
    if (keys_.empty()) return kEndOfKeys;
    int key = keys_.front();
    keys_.pop_front();
    return key;
  }
  void Pause(int) override {}
  // The screen and the keys are open to the tests: they put keys before or after the typed ones
  // and read cells directly, as Show draws nothing.
  Screen screen_;
  std::deque<int> keys_;
};

// A newline stands for the Enter key. The cast keeps bytes above 127 positive where char is
// signed.
std::deque<int> Typed(const std::string& text) {
  std::deque<int> keys;
  for (char c : text) keys.push_back(c == '\n' ? pc_key::kEnter : uint8_t(c));
  return keys;
}

TEST(TextBuffer, EditsAndUndo) {
  TextBuffer text;
  text.Assign("10 PRINT\r\n20 END\r\n");
  text.Insert(8, " 1");
  EXPECT_EQ(text.Text(), "10 PRINT 1\r\n20 END\r\n");
  text.Erase(0, 3);
  EXPECT_EQ(text.Text(), "PRINT 1\r\n20 END\r\n");
  // Undo returns an offset: 3 is the end of the three bytes put back at 0, and 8 below is where
  // the removed insertion began. Assign leaves no step, so the third call gives -1.
  EXPECT_EQ(text.Undo(), 3);
  EXPECT_EQ(text.Text(), "10 PRINT 1\r\n20 END\r\n");
  EXPECT_EQ(text.Undo(), 8);
  EXPECT_EQ(text.Text(), "10 PRINT\r\n20 END\r\n");
  EXPECT_EQ(text.Undo(), -1);
}

TEST(TextBuffer, TypedCharactersUndoAsOneStep) {
  TextBuffer text;
  text.Assign("AB");
  // The offset is size - 1, just before the B: 1, 2, then 3. Each insertion starts where the last
  // one ended, which lets the three join into one undo step.
  for (char c : std::string("xyz")) text.Insert(1 + text.size() - 2, std::string(1, c));
  EXPECT_EQ(text.Text(), "AxyzB");
  text.Undo();
  EXPECT_EQ(text.Text(), "AB");
}

TEST(TextBuffer, LinesOfCrLfAndLfText) {
  struct Case {
    const char* text;
    size_t offset, lineStart, lineEnd, next, line;
  };
  const Case cases[] = {
      {"AB\r\nCD\r\n", 1, 0, 2, 4, 0},
      {"AB\r\nCD\r\n", 4, 4, 6, 8, 1},
      {"AB\r\nCD\r\n", 8, 8, 8, 8, 2},
      {"AB\nCD", 4, 3, 5, 5, 1},
      {"A\rB\n", 1, 0, 3, 4, 0},  // a lone CR is a byte of the line
  };
  for (const Case& c : cases) {
    TextBuffer text;
    text.Assign(c.text);
    SCOPED_TRACE(c.text);
    EXPECT_EQ(text.LineStart(c.offset), c.lineStart);
    EXPECT_EQ(text.LineEnd(c.offset), c.lineEnd);
    EXPECT_EQ(text.NextLineStart(c.offset), c.next);
    EXPECT_EQ(text.LineOf(c.offset), c.line);
    EXPECT_EQ(text.StartOfLine(c.line), c.lineStart);
  }
  TextBuffer lf;
  lf.Assign("A\nB\n");
  EXPECT_TRUE(lf.LfOnly());
  // One CR LF among LF lines is enough to make LfOnly false.
  lf.Assign("A\r\nB\n");
  EXPECT_FALSE(lf.LfOnly());
}

// The line lookups walk from the last line found: after any mix of edits and
// lookups they agree with counting from the top.
TEST(TextBuffer, LineLookupsAgreeWithCountingAfterEdits) {
  TextBuffer text;
  text.Assign("A\r\nBB\nCCC\r\n\nD");
  // The fixed seed makes a failing step repeatable. The unsigned arithmetic wraps by definition,
  // and the high bits are used because the low bits of such a generator repeat after short
  // periods.
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t bound) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % bound;
  };
  for (int step = 0; step < 3000; ++step) {
    size_t n = text.size();
    // Lookups at random places move the remembered line, so later edits fall before, on and after
    // it. The erase length may be 0 or reach past the end of the text.
    switch (next(4)) {
      case 0: text.Insert(next(uint32_t(n + 1)), next(3) == 0 ? "\r\n" : next(2) ? "x" : "\nyz\n"); break;
      case 1: if (n > 0) text.Erase(next(uint32_t(n)), next(4)); break;
      case 2: text.LineOf(next(uint32_t(n + 1))); break;
      default: text.StartOfLine(next(40)); break;
    }
    std::string all = text.Text();
    size_t at = next(uint32_t(all.size() + 1));
    // The line number is the count of LFs before the offset. Edits can split a CR LF, and a CR
    // left alone counts for nothing.
    size_t line = size_t(std::count(all.begin(), all.begin() + long(at), '\n'));
    ASSERT_EQ(text.LineOf(at), line) << step;
    size_t wanted = next(40);
    size_t start = 0;
    // A line number beyond the last stops at the start of the last line, and StartOfLine must give
    // the same.
    for (size_t l = 0; l < wanted; ++l) {
      size_t lf = all.find('\n', start);
      if (lf == std::string::npos) break;
      start = lf + 1;
    }
    ASSERT_EQ(text.StartOfLine(wanted), start) << step;
  }
}

TEST(TextBuffer, FindWithAndWithoutCase) {
  TextBuffer text;
  text.Assign("print x\r\nPRINT y");
  // The last argument ignores case when true. The second PRINT starts at 9 (seven characters and
  // CR LF), so a search from 10 finds nothing: it does not wrap to the top.
  EXPECT_EQ(text.Find("PRINT", 0, false), 9u);
  EXPECT_EQ(text.Find("PRINT", 0, true), 0u);
  EXPECT_EQ(text.Find("PRINT", 10, true), std::string::npos);
}

TEST_F(EditorFiles, InitialiseWantsItsBuffer) {
  EditorKit kit;
  EXPECT_EQ(Initialise(kit), kit_result::kOk);
  EditorKit huge;
  // No such block can be allocated; the failure must come back as a result, not as an exception.
  EXPECT_EQ(Initialise(huge, size_t(1) << 62), kit_result::kNoHeap);
}

TEST_F(EditorFiles, LoadResults) {
  WriteFile("FITS.BAS", std::string(64000, 'A'));
  WriteFile("OVER.BAS", std::string(64001, 'A'));
  // A 0x1A within the last 512 bytes ends the text; one before them does not.
  WriteFile("EOFMARK.BAS", std::string(64000, 'A') + "\x1a" + std::string(100, 'B'));
  WriteFile("EARLY.BAS", "10 A\x1a" + std::string(600, 'B'));
  ::mkdir("DIR.BAS", 0755);
  struct Case {
    const char* name;
    int result;
    size_t size;
  };
  // EOFMARK holds 64101 bytes, but its mark is 101 bytes from the end, so 64000 remain and fit:
  // the limit applies to the text after the cut. In EARLY the mark is 601 bytes from the end and
  // stays, giving 5 + 600 = 605. A refused load leaves an empty, unmodified text.
  const Case cases[] = {
      {"FITS", kit_result::kOk, 64000},       {"OVER", kit_result::kTooLarge, 0},
      {"EOFMARK", kit_result::kOk, 64000},    {"EARLY", kit_result::kOk, 605},
      {"MISSING", kit_result::kCannotOpen, 0}, {"DIR", kit_result::kCannotOpen, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditorKit kit;
    ASSERT_EQ(Initialise(kit), kit_result::kOk);
    EXPECT_EQ(kit.LoadFile(c.name), c.result);
    EXPECT_EQ(kit.text().size(), c.size);
    EXPECT_FALSE(kit.Modified());
  }
}

TEST_F(EditorFiles, NamesAreNormalised) {
  WriteFile("Mixed.Bas", "");
  ::mkdir("sub", 0755);
  struct Case {
    const char* entered;
    const char* host;
    const char* shown;
  };
  // An added extension takes the case of the name entered, unless a file already there matches
  // without regard to case, as Mixed.Bas does. The host path keeps its dots as entered; the shown
  // name has them resolved, and outside the start folder it has no drive.
  const Case cases[] = {
      {"prog", "prog.bas", "C:\\PROG.BAS"},       {"PROG", "PROG.BAS", "C:\\PROG.BAS"},
      {"mixed", "Mixed.Bas", "C:\\MIXED.BAS"},    {"sub/x.txt", "sub/x.txt", "C:\\SUB\\X.TXT"},
      {"./sub/../a", "./sub/../a.bas", "C:\\A.BAS"}, {"/etc/zte-none", "/etc/zte-none.bas", "/ETC/ZTE-NONE.BAS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entered);
    EditorKit kit;
    ASSERT_EQ(Initialise(kit), kit_result::kOk);
    // Most of these files do not exist, so the result is not checked: the names are set even when
    // the load fails.
    kit.LoadFile(c.entered);
    EXPECT_EQ(kit.hostPath(), c.host);
    EXPECT_EQ(kit.FileName(), c.shown);
  }
  EditorKit kit;
  ASSERT_EQ(Initialise(kit), kit_result::kOk);
  // With the extension added the name would be 259 bytes, more than the 255 a directory entry
  // holds.
  EXPECT_EQ(kit.LoadFile(std::string(255, 'n')), kit_result::kCannotOpen);
}

TEST_F(EditorFiles, SaveMakesTheBackupAndEndsWithEof) {
  WriteFile("PROG.BAS", "10 OLD\r\n\x1a");
  WriteFile("PROG.BAK", "older");
  EditorKit kit;
  ASSERT_EQ(Initialise(kit), kit_result::kOk);
  ASSERT_EQ(kit.LoadFile("PROG"), kit_result::kOk);
  EXPECT_EQ(kit.text().Text(), "10 OLD\r\n");
  ScriptedTerminal keys(Typed("20 NEW\n"));
  // Put before the typed keys, so that the new line goes after the old text and not at its top.
  keys.keys_.push_front(pc_key::kCtrlEnd);
  EXPECT_EQ(kit.Edit(keys, ""), -1);
  EXPECT_TRUE(kit.Modified());
  EXPECT_EQ(kit.SaveFile(true), kit_result::kOk);
  EXPECT_FALSE(kit.Modified());
  EXPECT_EQ(ReadFile("PROG.BAS"), "10 OLD\r\n20 NEW\r\n\x1a");
  // The backup is the old file byte for byte, with its own 0x1A, and replaces the older backup.
  EXPECT_EQ(ReadFile("PROG.BAK"), "10 OLD\r\n\x1a");
}

TEST_F(EditorFiles, LfLinesStayLf) {
  WriteFile("unix.bas", "10 A\n20 B\n");
  EditorKit kit;
  ASSERT_EQ(Initialise(kit), kit_result::kOk);
  ASSERT_EQ(kit.LoadFile("unix"), kit_result::kOk);
  ScriptedTerminal keys(Typed("15 C\n"));
  keys.keys_.push_front(pc_key::kDown);
  kit.Edit(keys, "");
  ASSERT_EQ(kit.SaveFile(true), kit_result::kOk);
  // Enter adds a bare LF here because the loaded text has only LF lines. The 0x1A is still added
  // on saving, while the backup has none because the old file had none.
  EXPECT_EQ(ReadFile("unix.bas"), "10 A\n15 C\n20 B\n\x1a");
  EXPECT_EQ(ReadFile("unix.bak"), "10 A\n20 B\n");
}

// A name as long as a directory entry may be (255 bytes) is saved like any
// other, its backup beside it.
TEST_F(EditorFiles, LongestNameIsSaved) {
  // 251 and the four of .BAS make 255, so a temporary file named by adding to this name could not
  // be created.
  const std::string stem(251, 'N');
  WriteFile(stem + ".BAS", "10 OLD\r\n");
  EditorKit kit;
  ASSERT_EQ(Initialise(kit), kit_result::kOk);
  ASSERT_EQ(kit.LoadFile(stem + ".BAS"), kit_result::kOk);
  ScriptedTerminal keys(Typed("5 NEW\n"));
  kit.Edit(keys, "");
  ASSERT_EQ(kit.SaveFile(true), kit_result::kOk);
  EXPECT_EQ(ReadFile(stem + ".BAS"), "5 NEW\r\n10 OLD\r\n\x1a");
  EXPECT_EQ(ReadFile(stem + ".BAK"), "10 OLD\r\n");
}

TEST_F(EditorFiles, ASavedFileKeepsItsPermissions) {
  WriteFile("MODE.BAS", "10 OLD\r\n");
  // Under the usual umask of 022 a newly created file would get 0644, so 0640 shows that the mode
  // was carried over.
  ASSERT_EQ(::chmod("MODE.BAS", 0640), 0);
  EditorKit kit;
  ASSERT_EQ(Initialise(kit), kit_result::kOk);
  ASSERT_EQ(kit.LoadFile("MODE.BAS"), kit_result::kOk);
  ScriptedTerminal keys(Typed("5 NEW\n"));
  kit.Edit(keys, "");
  ASSERT_EQ(kit.SaveFile(true), kit_result::kOk);
  struct stat info;
  ASSERT_EQ(::stat("MODE.BAS", &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(ReadFile("MODE.BAS"), "5 NEW\r\n10 OLD\r\n\x1a");
}

TEST_F(EditorFiles, SaveFailureKeepsTheOldFileAsBackup) {
  ::mkdir("ro", 0755);
  WriteFile("ro/PROG.BAS", "10 OLD\r\n");
  EditorKit kit;
  ASSERT_EQ(Initialise(kit), kit_result::kOk);
  ASSERT_EQ(kit.LoadFile("ro/PROG.BAS"), kit_result::kOk);
  // A directory in the file's place: the file cannot be created.
  ASSERT_EQ(::rename("ro/PROG.BAS", "ro/KEEP"), 0);
  ASSERT_EQ(::mkdir("ro/PROG.BAS", 0755), 0);
  // The kit keeps its text through this refusal; the saves below use it again without another
  // load.
  EXPECT_EQ(kit.SaveFile(false), kit_result::kCannotCreate);
  ASSERT_EQ(::rmdir("ro/PROG.BAS"), 0);
  ASSERT_EQ(::rename("ro/KEEP", "ro/PROG.BAS"), 0);
  // Root may write whatever the permission bits say, so the refusal can only be seen as another
  // user.
  if (::geteuid() != 0) {
    ASSERT_EQ(::chmod("ro", 0555), 0);
    EXPECT_EQ(kit.SaveFile(true), kit_result::kCannotCreate);
    EXPECT_EQ(ReadFile("ro/PROG.BAS"), "10 OLD\r\n");
    // The last save and the removal of the folder need write permission again. The checks before
    // this use EXPECT, so a failure there still reaches it.
    ASSERT_EQ(::chmod("ro", 0755), 0);
  }
  EXPECT_EQ(kit.SaveFile(true), kit_result::kOk);
  EXPECT_EQ(ReadFile("ro/PROG.BAK"), "10 OLD\r\n");
}

TEST_F(EditorFiles, ExitKeysReturnTheirNumbers) {
  struct Case {
    std::deque<int> keys;
    int number;
  };
  // After Ctrl-K the second key counts the same as a control key or as a plain letter. The last
  // case is no exit key: its -1 comes from the end of the keys.
  const Case cases[] = {
      {{pc_key::Ctrl('K'), pc_key::Ctrl('Q')}, 0}, {{pc_key::Ctrl('K'), 'q'}, 0}, {{pc_key::kF9}, 1},
      {{pc_key::kF2}, 2}, {{pc_key::kF10}, 3}, {{pc_key::kAltX}, 4}, {{pc_key::kAltR}, 5}, {{pc_key::kF7}, 6},
      {{pc_key::kF8}, 7}, {{pc_key::kF5}, 8}, {{pc_key::kF1}, 9}, {{pc_key::kF3}, 10}, {{'a'}, -1},
  };
  for (const Case& c : cases) {
    EditorKit kit;
    ASSERT_EQ(Initialise(kit), kit_result::kOk);
    kit.LoadFile("NEW");
    ScriptedTerminal keys(c.keys);
    EXPECT_EQ(kit.Edit(keys, ""), c.number);
  }
}

TEST_F(EditorFiles, EditingCommands) {
  using namespace pc_key;
  struct Case {
    const char* text;
    std::deque<int> keys;
    const char* result;
  };
  // In the block cases Right puts the start at 1 and Down moves to the same column of the next
  // line, offset 5, so the block is B, CR LF, C. Copying it to the end gives AB\r\nCDB\r\nC, and
  // deleting it leaves AD. In the case that moves a block, the block is the B alone.
  const Case cases[] = {
      {"AB\r\nCD", {kEnd, kBackspace}, "A\r\nCD"},
      {"AB\r\nCD", {kEnd, kDelete}, "ABCD"},             // the line end goes as one
      {"AB\r\nCD", {kDown, kBackspace}, "ABCD"},
      {"AB\r\nCD\r\nEF", {kDown, Ctrl('Y')}, "AB\r\nEF"},
      {"AB CD", {Ctrl('T')}, "CD"},
      {"ABCD", {kRight, Ctrl('Q'), 'y'}, "A"},
      {"ABCD", {kInsert, 'x', 'y'}, "xyCD"},             // overwrite
      {"AB\r\nCD", {kRight, Ctrl('K'), 'b', kDown, Ctrl('K'), 'k', kCtrlEnd, Ctrl('K'), 'c'}, "AB\r\nCDB\r\nC"},
      {"AB\r\nCD", {kRight, Ctrl('K'), 'b', kDown, Ctrl('K'), 'k', Ctrl('K'), 'y'}, "AD"},
      {"AB\r\nCD", {kRight, Ctrl('K'), 'b', kRight, Ctrl('K'), 'k', kCtrlEnd, Ctrl('K'), 'v'}, "A\r\nCDB"},
      {"ABC", {'x', 'y', Ctrl('U')}, "ABC"},
      {"ABC", {Ctrl('Y'), Ctrl('U')}, "ABC"},
      {"  A", {kEnd, kEnter, 'B'}, "  A\r\n  B"},       // the indent follows
      {"AB\r\nCD", {Ctrl('X'), Ctrl('D'), 'x', Ctrl('E'), Ctrl('S'), 'y'}, "AyB\r\nCxD"},
      {"AB\r\nCD", {kDown, Ctrl('Q'), 'd', 'x', Ctrl('Q'), 's', 'y'}, "AB\r\nyCDx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    EditorKit kit;
    ASSERT_EQ(Initialise(kit), kit_result::kOk);
    WriteFile("T.BAS", c.text);
    ASSERT_EQ(kit.LoadFile("T"), kit_result::kOk);
    ScriptedTerminal keys(c.keys);
    kit.Edit(keys, "");
    EXPECT_EQ(kit.text().Text(), c.result);
  }
}

TEST_F(EditorFiles, FindAndReplace) {
  using namespace pc_key;
  EditorKit kit;
  ASSERT_EQ(Initialise(kit), kit_result::kOk);
  WriteFile("T.BAS", "10 PRINT A\r\n20 print A\r\n");
  ASSERT_EQ(kit.LoadFile("T"), kit_result::kOk);
  std::deque<int> keys{Ctrl('Q'), 'a'};
  // The three answers are the text to find, its replacement and the options. No keys follow, so
  // both words, in either case, must be replaced without a question.
  for (int k : Typed("PRINT\n?\nGUN\n")) keys.push_back(k);
  ScriptedTerminal terminal(keys);
  kit.Edit(terminal, "");
  EXPECT_EQ(kit.text().Text(), "10 ? A\r\n20 ? A\r\n");
  // The prompts start with the last answers: Ctrl-Y clears them.
  std::deque<int> find{kCtrlHome, Ctrl('Q'), 'f', Ctrl('Y')};
  for (int k : Typed("A\n")) find.push_back(k);
  find.push_back(Ctrl('Y'));
  find.push_back(kEnter);
  find.push_back(Ctrl('L'));
  ScriptedTerminal finder(find);
  kit.Edit(finder, "");
  EXPECT_EQ(kit.cursorOffset, 14u);  // after the second A
}

// The parameter line's field: 69 columns shown after the prompt, 128
// characters at most, Enter keeps, Escape gives the text back.
TEST(FieldEditor, ParameterLineLimits) {
  FieldLayout layout;  // row 25, column 1, 69 visible, 128 at most
  std::string text = "A B ";
  ScriptedTerminal escaped(Typed("CD"));
  escaped.keys_.push_back(pc_key::kEscape);
  EXPECT_EQ(EditField(escaped, "Parameters:", text, layout), FieldEnd::kEscaped);
  EXPECT_EQ(text, "A B ");
  // Row 25 of the layout is row 24 here, as the screen counts from 0. The prompt takes 11 cells
  // and the restored text 4, so the field was redrawn without CD.
  EXPECT_EQ(escaped.screen_.RowText(24, 0, 15), "Parameters:A B ");

  std::deque<int> keys = Typed(std::string(200, 'x'));
  ScriptedTerminal typed(keys);
  typed.keys_.push_back(pc_key::kEnter);
  std::string line;
  EXPECT_EQ(EditField(typed, "Parameters:", line, layout), FieldEnd::kAccepted);
  EXPECT_EQ(line, std::string(128, 'x'));
  // The field scrolled: its 69 columns (11 to 79) show the end of the text,
  // the cursor on the last one.
  EXPECT_EQ(typed.screen_.column(), 11 + 68);
  // The cursor stands after character 128, so the field shows the last 68 characters and one
  // blank, which still has the field's attribute.
  EXPECT_EQ(typed.screen_.RowText(24, 11, 69), std::string(68, 'x') + " ");
  EXPECT_EQ(typed.screen_.At(24, 79).attribute, layout.fieldAttribute);
}

TEST(EditorScreen, WriteTextSwitchesAttributes) {
  EditorKit kit;
  kit.colours.colour = EditorColourSet{{0x1F, 0x0E, 0x71, 0x04}};
  Screen screen;
  // 0xFF and a number n switch to the nth attribute, counted from 1, and take no cell: B lands in
  // column 1 with the third, 0x71. The literal is split because \x03B would be read as one
  // hexadecimal escape.
  kit.WriteText(screen, 1, 25, "A\xFF\x03" "B\xFF\x02" "C");
  EXPECT_EQ(screen.At(24, 0).attribute, 0x1F);
  EXPECT_EQ(screen.At(24, 1).character, 'B');
  EXPECT_EQ(screen.At(24, 1).attribute, 0x71);
  EXPECT_EQ(screen.At(24, 2).attribute, 0x0E);
}

TEST(ChildRuns, NumberBeforeCursor) {
  struct Case {
    const char* row;
    long number;
  };
  // The number must end the row: a letter or a space after the digits gives 0. A number too large
  // also gives 0, not a clipped value.
  const Case cases[] = {
      {"Division by Zero in 20 at 1234", 1234}, {"1234", 1234}, {"", 0}, {"Error at 12a", 0},
      {"Trailing ", 0},                         {"x 99999999999", 0}, {"x -1", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(NumberBeforeCursor(c.row), c.number) << c.row;
}

TEST(ChildRuns, OffsetsOfLfText) {
  TextBuffer text;
  text.Assign("10 A\n20 B\n");
  // The interpreter read "10 A\r\n20 B\r\n": its offset 7 is the 0 of 20.
  EXPECT_EQ(EditorOffsetOf(text, 7), 6u);
  text.Assign("10 A\r\n20 B\r\n");
  // With CR LF in the buffer both sides count alike and the offset stays 7; with LF, each line end
  // before it takes one off.
  EXPECT_EQ(EditorOffsetOf(text, 7), 7u);
}

}  // namespace
}  // namespace zantic
