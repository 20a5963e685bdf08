// The sound statements and the Portfolio system integration as the services
// receive them (a fake handler on the machine's dispatcher records the
// registers), the BIOS keyboard buffer that EXITCMD and the hand-off type
// into, PERMDATA.DAT's bytes after an error, and the keys left for DOS.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "interpreter/core/errors.h"
#include "interpreter/core/reentry.h"
#include "interpreter/core/statements.h"
#include "interpreter/core/variables.h"
#include "interpreter/portfolio/portfolio_services.h"
#include "interpreter/portfolio/system_integration.h"
#include "platform/exit_keys.h"
#include "test_interpreter.h"

namespace zantic {
namespace {

namespace fs = std::filesystem;

// Runs BASIC statements and the error hand-off against a test interpreter and checks what reaches
// the machine: service registers, BIOS data, the keyboard ring and a settings file on disk. SetUp
// installs recording handlers, Run loads and executes one statement, and the tests then read
// calls, texts and Keys(). The two vectors grow until a test clears them, so indexing with [0] is
// right only for the first call since the last clear. PermDataFile adds a temporary drive and has
// to run this SetUp first. The ExitKeys tests need no interpreter and call their functions with
// plain key lists.
struct PortfolioSystem : ::testing::Test {
  testing::TestInterpreter t;
  Interpreter& z = t.z;
  std::vector<std::pair<uint8_t, Registers>> calls;  // (vector, registers) of every service call
  std::vector<std::string> texts;                    // the text at DS:SI of each call, CX bytes long

  void SetUp() override {
    z.run.portfolioMode = true;
    for (uint8_t vector : {kScreenServices, kMachineServices}) {
      z.machine.SetHandler(vector, [this, vector](Machine& m, Registers& r) {
        calls.emplace_back(vector, r);
        std::string text;
        // CX is a text length only for some services; for SOUND it is a number that can be FFFFh,
        // so the copy stops at 400 bytes. That still leaves room for the 350 characters of the
        // longest ERRWIN text. The offset is cut to 16 bits so that it wraps inside the segment.
        for (uint16_t i = 0; i < r.cx && i < 400; ++i) text += char(m.Read8(r.ds, uint16_t(r.si + i)));
        texts.push_back(text);
      });
    }
  }

  // Runs the statement at the start of `source` (its keyword scanned first).
  int Run(const std::string& source) {
    t.Load(source);
    Scan(z);
    // SHIFT does not scan as a command token, so whatever is not a command goes to the shift
    // assignment. A source that starts with anything else must therefore start with a real
    // statement keyword.
    Executor exec = z.token.type == TokenType::kCommand ? StatementExecutor(z.token.code) : &ExecShiftAssignment;
    try {
      exec(z);
    } catch (const ProcessExit& exit) {
      // Status 1 is taken to mean an error and gives its number. Other statuses are moved up by
      // 1000, so a statement that ends the program with status 0 returns 1000 and cannot be
      // confused with one that simply returned.
      return exit.status == 1 ? z.error.number : 1000 + exit.status;
    }
    return 0;
  }
  // Consumes a token, so it can be asked once per Run; it shows that the statement stopped before
  // its terminator.
  bool NextIsColon() {
    Scan(z);
    return z.token.IsDelimiter(':');
  }
  // Walks the ring from head to tail without removing anything, so a test may call it repeatedly.
  // Equal pointers mean an empty buffer, and the pointers are offsets within the BIOS data
  // segment.
  std::vector<uint16_t> Keys() {
    std::vector<uint16_t> keys;
    uint16_t head = z.machine.Read16(kBiosDataSegment, bda::kKeyboardHead);
    uint16_t tail = z.machine.Read16(kBiosDataSegment, bda::kKeyboardTail);
    for (uint16_t p = head; p != tail; p = uint16_t(p + 2 >= bda::kKeyboardBufferEnd ? bda::kKeyboardBufferStart : p + 2)) {
      keys.push_back(z.machine.Read16(kBiosDataSegment, p));
    }
    return keys;
  }
};

TEST_F(PortfolioSystem, SoundStatementsPassTheirArgumentsInTheRegisters) {
  struct Case {
    const char* source;
    uint16_t ax, bx, cx, dx;
    const char* text;  // CX bytes at DS:SI, for DIAL
  };
  // SOUND's first argument arrives in DX and its second in CX. Values keep their low 16 bits:
  // 65536 + 5 gives 5, 70000 gives 4464, and -2 gives FFFEh. The DIAL case with a sum shows that a
  // whole string expression is evaluated and that CX holds the joined length, 4.
  const Case kCases[] = {
      {"CLICK :", 0x1500, 0, 0, 0, ""},
      {"BEEP :", 0x1501, 0, 0, 0, ""},
      {"ALARM :", 0x1502, 0, 0, 0, ""},
      {"SOUND 57, 100 :", 0x1600, 0, 100, 57, ""},
      {"SOUND 57.9, -1.9 :", 0x1600, 0, 0xFFFF, 57, ""},  // truncated toward zero, 16 bits
      {"SOUND 65536 + 5, 70000 :", 0x1600, 0, 70000 - 65536, 5, ""},
      {"DIAL \"1#\" + \"-9\" :", 0x1700, 0, 4, 0, "1#-9"},
      {"DIAL \"\" :", 0x1700, 0, 0, 0, ""},
      {"TICK 3.7 :", 0x1E01, 3, 0, 0, ""},
      {"TICK -2 :", 0x1E01, 0xFFFE, 0, 0, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.source);
    calls.clear();
    texts.clear();
    ASSERT_EQ(Run(c.source), 0);
    EXPECT_TRUE(NextIsColon());
    ASSERT_EQ(calls.size(), 1u);
    const Registers& r = calls[0].second;
    EXPECT_EQ(calls[0].first, kMachineServices);
    EXPECT_EQ(r.ax, c.ax);
    EXPECT_EQ(r.bx, c.bx);
    EXPECT_EQ(r.cx, c.cx);
    EXPECT_EQ(r.dx, c.dx);
    // The high byte of AX is the function number. Only 17h, DIAL, passes a string here; for the
    // others DS:SI has no expected value and the recorded text is not compared.
    if (c.ax >> 8 == 0x17) {
      EXPECT_EQ(r.ds, kDataSegment);
      EXPECT_EQ(texts[0], c.text);
    }
  }
}

TEST_F(PortfolioSystem, SignalsEmptyTheKeyboardBufferAfterTheService) {
  for (const char* source : {"CLICK", "BEEP", "ALARM"}) {
    // One key waits before the signal and another arrives during it. The first must still be there
    // inside the service and both must be gone afterwards, which fails if the buffer is emptied
    // before the call instead of after it.
    z.machine.PushKey(0x1E61);
    bool keyDuringSignal = false;
    z.machine.SetHandler(kMachineServices, [&](Machine& m, Registers&) {
      keyDuringSignal = m.KeyWaiting();
      m.PushKey(0x2062);  // pressed to end the signal
    });
    EXPECT_EQ(Run(source), 0);
    EXPECT_TRUE(keyDuringSignal) << source;
    EXPECT_TRUE(Keys().empty()) << source;
  }
  // SOUND, DIAL and TICK leave the buffer alone.
  z.machine.PushKey(0x1E61);
  // The handler from the loop refers to keyDuringSignal, whose lifetime ended with its iteration,
  // and would also push a second key. It has to be replaced before SOUND reaches the same vector.
  z.machine.SetHandler(kMachineServices, nullptr);
  EXPECT_EQ(Run("SOUND 1, 1"), 0);
  EXPECT_EQ(Keys().size(), 1u);
}

TEST_F(PortfolioSystem, WithoutPortfolioModeEachStatementFailsBeforeItsArguments) {
  z.run.portfolioMode = false;
  // The divisions by zero are probes: if a statement evaluated its arguments before checking the
  // mode, the error would be the division and not kPortfolioOnly.
  for (const char* source : {"CLICK", "BEEP", "ALARM", "SOUND 1 / 0, 1", "DIAL 1 / 0", "TICK 1 / 0",
                             "ERRWIN 1 / 0, 1, \"X\"", "OFF"}) {
    EXPECT_EQ(Run(source), err::kPortfolioOnly) << source;
    EXPECT_EQ(z.error.textOffset, 0) << source;
  }
  // With the mode off, not even the error report goes through the recorded services, unlike in
  // ArgumentErrors, where its window calls appear.
  EXPECT_TRUE(calls.empty());
}

TEST_F(PortfolioSystem, ArgumentErrors) {
  EXPECT_EQ(Run("SOUND 1 2"), kExpectedError);
  EXPECT_EQ(z.error.expectedChar, ',');
  EXPECT_EQ(Run("ERRWIN 1, 2 \"X\""), kExpectedError);
  EXPECT_EQ(Run("DIAL 5"), err::kSyntax);
  // SOUND and DIAL would show up as 16h and 17h, so finding nothing but 14h proves that no
  // statement called its service with incomplete arguments.
  for (const auto& [vector, r] : calls) EXPECT_EQ(r.ah(), 0x14);  // only the error reports' windows
}

TEST_F(PortfolioSystem, ErrwinShowsTheTextAtTheRowAndColumnFromZeroAndTakesTheNextToken) {
  std::string longText(350, 'W');
  ASSERT_EQ(Run("ERRWIN 2, 5.9, \"Saved\" + \"!\" : PRINT"), 0);
  ASSERT_EQ(calls.size(), 1u);
  const Registers& r = calls[0].second;
  EXPECT_EQ(calls[0].first, kScreenServices);
  EXPECT_EQ(r.ah(), 0x14);
  // BASIC counts rows and columns from 1 and the service from 0: row 2 becomes 1, and column 5.9
  // is cut to 5 and becomes 4.
  EXPECT_EQ(r.dh(), 1);
  EXPECT_EQ(r.dl(), 4);
  EXPECT_EQ(r.ds, kDataSegment);
  EXPECT_EQ(texts[0], "Saved!");
  EXPECT_EQ(z.machine.Read8(r.ds, uint16_t(r.si + 6)), 0);  // zero-terminated as well
  // The colon went with the window: the next token is PRINT.
  Scan(z);
  EXPECT_EQ(std::string(z.token.text, z.token.length), "PRINT");
  // An ELSE stays for the IF.
  ASSERT_EQ(Run("ERRWIN 1, 1, \"A\" ELSE PRINT"), 0);
  Scan(z);
  EXPECT_EQ(std::string(z.token.text, z.token.length), "ELSE");
  calls.clear();
  texts.clear();
  // The longest string goes whole; row 0 is the byte FFh.
  SetStringSize(z, kMaxStringSize);
  // Character 87 is 'W', so the result must equal longText. Row 0 becomes 0 - 1 = -1, whose low
  // byte is FFh.
  ASSERT_EQ(Run("ERRWIN 0, 1, STRING$(350, 87)"), 0);
  EXPECT_EQ(calls[0].second.dh(), 0xFF);
  EXPECT_EQ(texts[0], longText);
}

TEST_F(PortfolioSystem, OffRequestsTheSwitchOff) {
  ASSERT_EQ(Run("OFF : X"), 0);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].first, kMachineServices);
  EXPECT_EQ(calls[0].second.ah(), 0x2D);
  EXPECT_TRUE(NextIsColon());
}

TEST_F(PortfolioSystem, ShiftAssignmentStoresTheLowByteOnEitherMachine) {
  z.run.portfolioMode = false;
  struct Case {
    const char* source;
    uint8_t stored;
  };
  // The value is truncated and its low byte kept: 300.9 becomes 300, and 300 - 256 = 44; -1
  // becomes 255.
  for (const Case& c : {Case{"SHIFT = 32 :", 32}, Case{"SHIFT = 300.9 :", 44}, Case{"SHIFT = -1 :", 255}}) {
    ASSERT_EQ(Run(c.source), 0) << c.source;
    EXPECT_EQ(z.machine.Read8(kBiosDataSegment, bda::kShiftFlags), c.stored) << c.source;
    EXPECT_TRUE(NextIsColon());
  }
  EXPECT_EQ(Run("SHIFT 3"), kExpectedError);
  EXPECT_EQ(z.error.expectedChar, '=');
}

TEST_F(PortfolioSystem, StuffKeysEmptiesTheBufferAndTypesTheTextAndEnterAsFarAsFifteenKeysGo) {
  // Builds the expected key words: a character has 0 in the high byte, where a scan code would be,
  // while Enter is the full word 1C0Dh.
  auto typed = [](const std::string& text, bool enter) {
    std::vector<uint16_t> keys;
    for (char c : text) keys.push_back(uint8_t(c));
    if (enter) keys.push_back(0x1C0D);
    return keys;
  };
  z.machine.PushKey(0x1E61);  // typed before: discarded
  StuffKeys(z, "dir", 3);
  EXPECT_EQ(Keys(), typed("dir", true));
  // The ring keeps one slot free to tell full from empty, so fifteen keys fit. Fourteen characters
  // leave room for Enter, fifteen do not, and of seventeen the last two are lost as well.
  StuffKeys(z, "ABCDEFGHIJKLMN", 14);
  EXPECT_EQ(Keys(), typed("ABCDEFGHIJKLMN", true));
  StuffKeys(z, "ABCDEFGHIJKLMNO", 15);
  EXPECT_EQ(Keys(), typed("ABCDEFGHIJKLMNO", false));
  StuffKeys(z, "ABCDEFGHIJKLMNOPQ", 17);
  EXPECT_EQ(Keys(), typed("ABCDEFGHIJKLMNO", false));
  // The buffer wraps round from its last slot to its first.
  z.machine.Write16(kBiosDataSegment, bda::kKeyboardHead, 0x3A);
  z.machine.Write16(kBiosDataSegment, bda::kKeyboardTail, 0x3A);
  OpenBuiltInEditor(z);
  EXPECT_EQ(Keys(), typed("app/e", true));
  // Six keys starting at 3Ah fill 3Ah and 3Ch, then go on at 1Eh, 20h, 22h and 24h, which leaves
  // the tail at 26h.
  EXPECT_EQ(z.machine.Read16(kBiosDataSegment, bda::kKeyboardTail), 0x1E + 2 * 4);
  EXPECT_FALSE(PushKey(z, 0, 'x') && Keys().size() > 15);
}

TEST_F(PortfolioSystem, ExitcmdTypesItsTextAndEndsWithStatusZero) {
  z.run.portfolioMode = false;
  z.machine.PushKey(0x1E61);
  // 1000 is Run's value for an exit with status 0. The key pushed before must not appear in front
  // of the command.
  EXPECT_EQ(Run("EXITCMD \"cd \" + \"\\\""), 1000);
  std::vector<uint16_t> expected = {'c', 'd', ' ', '\\', 0x1C0D};
  EXPECT_EQ(Keys(), expected);
}

// --- PERMDATA.DAT and the hand-off -------------------------------------------

struct PermDataFile : PortfolioSystem {
  std::string folder;
  // z.host.dos points at the object held here, so it must stay in place while the interpreter uses
  // files.
  std::optional<DosFileSystem> dos;

  void SetUp() override {
    PortfolioSystem::SetUp();
    char pattern[] = "/tmp/zantic-permdata-XXXXXX";
    // mkdtemp writes the unique name into its argument, which is why the pattern is a writable
    // array.
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder = pattern;
    fs::create_directory(folder + "/SYSTEM");
    std::string problem;
    dos = DosFileSystem::Create(DefaultDriveMap(folder), &problem);
    ASSERT_TRUE(dos.has_value()) << problem;
    z.host.dos = &*dos;
    // The hand-off needs both this flag and a program name that matches the one in the settings
    // file; the tests below break one condition at a time.
    z.run.rememberedFileStart = true;
    z.program.fileName = "TEST.BAS";
  }
  void TearDown() override { fs::remove_all(folder); }

  // A settings file of `size` bytes: byte i is i & 0x7F (never 0), with the
  // name at offset 182.
  static std::string Settings(size_t size, const std::string& name) {
    std::string bytes;
    // A zero would end the name early, so byte values that would be 0 become 1, as at i = 128. The
    // only zero in the file is then the one after the name.
    for (size_t i = 0; i < size; ++i) bytes += char((i & 0x7F) | (i & 0x7F ? 0 : 1));
    // The name and its zero are cut to the space left, so the file keeps exactly `size` bytes. At
    // 182 bytes or fewer no name is stored at all.
    if (size > 182) bytes.replace(182, std::min(name.size() + 1, size - 182), name + '\0', 0, std::min(name.size() + 1, size - 182));
    return bytes;
  }
  void WriteFile(const std::string& bytes) { std::ofstream(folder + "/SYSTEM/PERMDATA.DAT", std::ios::binary) << bytes; }
  std::string ReadFile() {
    std::ifstream in(folder + "/SYSTEM/PERMDATA.DAT", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // The hand-off after an error at `line`, `column`.
  void HandOffAt(int line, int column) {
    z.error.currentLine = uint16_t(line);
    z.error.column = uint16_t(column);
    ErrorHandOff(z);
  }
  // Gives the settings as they should be afterwards: offset 261 is the first line shown, 263 the
  // cursor's line and 265 its column, each as a low byte. The bytes between them must stay as they
  // were. The input needs at least 266 bytes.
  static std::string With(std::string bytes, int first, int line, int column) {
    bytes[261] = char(first);
    bytes[263] = char(line);
    bytes[265] = char(column);
    return bytes;
  }
};

TEST_F(PermDataFile, TheHandOffStoresTheErrorsLineAndColumnAndTypesTheEditorsCommand) {
  // The lower-case name against TEST.BAS shows that the comparison ignores case.
  std::string settings = Settings(400, "test.bas");
  struct Case {
    int line, column;
    int first, cursorLine, cursorColumn;
  };
  const Case kCases[] = {
      {3, 5, 0, 2, 4},     // l = 2 < 4: the first line shown is 0
      {5, 1, 0, 4, 0},     // l = 4: 0
      {20, 12, 15, 19, 11},
      {300, 0, 39, 43, 255},  // low bytes of 299 - 4 = 295, 299 and -1
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    WriteFile(settings);
    z.machine.PushKey(0x1E61);
    HandOffAt(c.line, c.column);
    EXPECT_EQ(ReadFile(), With(settings, c.first, c.cursorLine, c.cursorColumn));
    std::vector<uint16_t> expected = {'a', 'p', 'p', '/', 'e', 0x1C0D};
    EXPECT_EQ(Keys(), expected);
  }
}

TEST_F(PermDataFile, TheHandOffDoesNothingUnlessTheRememberedProgramFailed) {
  std::string settings = Settings(400, "OTHER.BAS");
  WriteFile(settings);
  HandOffAt(3, 3);  // another file is open in the built-in editor
  EXPECT_EQ(ReadFile(), settings);
  EXPECT_TRUE(Keys().empty());

  settings = Settings(400, "TEST.BAS");
  WriteFile(settings);
  z.run.rememberedFileStart = false;  // started by name
  HandOffAt(3, 3);
  z.run.rememberedFileStart = true;
  z.run.editorMode = true;  // under the program editor
  HandOffAt(3, 3);
  z.run.editorMode = false;
  EXPECT_EQ(ReadFile(), settings);
  EXPECT_TRUE(Keys().empty());

  fs::remove(folder + "/SYSTEM/PERMDATA.DAT");
  HandOffAt(3, 3);  // no settings file: nothing, and nothing made
  EXPECT_FALSE(fs::exists(folder + "/SYSTEM/PERMDATA.DAT"));
  EXPECT_TRUE(Keys().empty());
}

TEST_F(PermDataFile, AFileLongerThanTheBufferIsLeftWholeAndAShortOneKeepsItsLength) {
  std::string settings = Settings(kPermDataSize + 1, "TEST.BAS");
  WriteFile(settings);
  HandOffAt(3, 3);
  EXPECT_EQ(ReadFile(), settings);
  EXPECT_TRUE(Keys().empty());
  // The name is still read from a long file's first bytes.
  EXPECT_EQ(RememberedProgramName(z), "TEST.BAS");

  settings = Settings(kPermDataSize, "TEST.BAS");
  WriteFile(settings);
  HandOffAt(3, 3);
  EXPECT_EQ(ReadFile(), With(settings, 0, 2, 2));

  // A file that ends before the cursor's fields is written back as long as it was.
  settings = Settings(262, "TEST.BAS");
  WriteFile(settings);
  HandOffAt(9, 3);
  std::string expected = settings;
  expected[261] = char(4);
  EXPECT_EQ(ReadFile(), expected);
}

TEST_F(PermDataFile, TheRememberedNameEndsAtItsZeroOrTheBuffersEnd) {
  // The file ends exactly where the name would begin, so the name is empty.
  WriteFile(Settings(182, ""));
  EXPECT_EQ(RememberedProgramName(z), "");
  std::string settings = Settings(kPermDataSize + 10, "");
  for (size_t i = 182; i < settings.size(); ++i) settings[i] = 'N';  // no zero up to the end
  WriteFile(settings);
  EXPECT_EQ(RememberedProgramName(z), std::string(kPermDataSize - 182, 'N'));
}

TEST_F(PermDataFile, AnUntrappedErrorShowsItsWindowThenHandsOff) {
  std::string settings = Settings(300, "Test.Bas");
  WriteFile(settings);
  t.Load("10 PRINT\r\n20 PRINT\r\n30 X = 1 / 0\r\n");
  // The first two lines take 10 bytes each with CR and LF, so offset 20 is the "3" and 21 the "0"
  // of the line number 30.
  z.token.start = uint16_t(z.program.start + 21);  // the "0" on the third line
  try {
    RaiseError(z, err::kDivisionByZero);
  } catch (const ProcessExit& exit) {
    EXPECT_EQ(exit.status, 1);
  }
  ASSERT_EQ(calls.size(), 1u);
  const Registers& r = calls[0].second;
  EXPECT_EQ(r.ah(), 0x14);
  EXPECT_EQ(r.dx, 0x0303);
  EXPECT_EQ(r.bh(), 0);
  // The message gives the line's position in the file, 3, and not its BASIC number, 30.
  EXPECT_EQ(texts[0], "Division by Zero in 3");
  // Column 2 counts the line feed: the cursor column is 1.
  EXPECT_EQ(ReadFile(), With(settings, 0, 2, 1));
  EXPECT_EQ(Keys().size(), 6u);
}

// --- the keys left for DOS ---------------------------------------------------

std::vector<uint16_t> KeysOf(const std::string& text) {
  std::vector<uint16_t> keys;
  // The cast keeps characters from 80h up from being sign-extended into the high byte.
  for (char c : text) keys.push_back(c == '\r' ? 0x1C0D : uint8_t(c));
  return keys;
}

TEST(ExitKeys, ShownAsOneLine) {
  EXPECT_EQ(ShownKeys(KeysOf("app/e\r")), "app/e");
  EXPECT_EQ(ShownKeys(KeysOf("dir")), "dir");
  // An Enter at the end is dropped, but one between other keys is shown as ^M.
  EXPECT_EQ(ShownKeys(KeysOf("a\rb\r")), "a^Mb");
  EXPECT_EQ(ShownKeys(KeysOf("\x1b\x7f")), "^[^?");
  EXPECT_EQ(ShownKeys({0x4800, 'x', 0x82}), "x\xC3\xA9");  // Up has no text; 82h is e acute
}

TEST(ExitKeys, OnlyTheKeysUpToTheFirstEnterAreEntered) {
  std::string command;
  std::vector<uint16_t> rest;
  EXPECT_TRUE(EnteredCommand(KeysOf("exit 3\rls\r"), command, rest));
  EXPECT_EQ(command, "exit 3");
  EXPECT_EQ(rest, KeysOf("ls\r"));
  // The output variables still hold the previous result, so this also checks that without an Enter
  // the command is cleared and the keys are all returned in `rest`.
  EXPECT_FALSE(EnteredCommand(KeysOf("exit 3"), command, rest));
  EXPECT_EQ(command, "");
  EXPECT_EQ(rest, KeysOf("exit 3"));
}

TEST(ExitKeys, TheModeDecidesWhatBecomesOfThem) {
  char* text = nullptr;
  size_t size = 0;
  std::FILE* diagnostics = open_memstream(&text, &size);
  EXPECT_EQ(HandOverKeys(KeysOf("exit 7\r"), ExitCommandMode::kOff, 1, diagnostics), 1);
  EXPECT_EQ(HandOverKeys({}, ExitCommandMode::kRun, 4, diagnostics), 4);
  EXPECT_EQ(HandOverKeys(KeysOf("exit 7\r"), ExitCommandMode::kShow, 0, diagnostics), 0);
  // The command's own exit status replaces the one passed in, and the keys after the first Enter
  // are reported instead of run.
  EXPECT_EQ(HandOverKeys(KeysOf("exit 7\rnext\r"), ExitCommandMode::kRun, 0, diagnostics), 7);
  EXPECT_EQ(HandOverKeys(KeysOf("exit 7"), ExitCommandMode::kRun, 0, diagnostics), 0);
  // The shell kills itself with signal 9, which is reported in the shell's manner as 128 + 9 =
  // 137.
  EXPECT_EQ(HandOverKeys(KeysOf("kill -9 $$\r"), ExitCommandMode::kRun, 0, diagnostics), 128 + 9);
  // The memory stream's text and size are valid only after a flush or close, so closing must come
  // before the comparison; the buffer then belongs to the caller and is freed below.
  std::fclose(diagnostics);
  // The three lines come, in order, from the kShow call, from "next" left after the command that
  // ran, and from the "exit 7" that had no Enter. The kOff call, the empty list and the killed
  // shell print nothing.
  EXPECT_EQ(std::string(text, size),
            "zantic: keys left for DOS: exit 7\n"
            "zantic: keys left for DOS: next\n"
            "zantic: keys left for DOS: exit 7\n");
  std::free(text);
}

}  // namespace
}  // namespace zantic
