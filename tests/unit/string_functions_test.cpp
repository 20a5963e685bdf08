// The string functions that meet the machine directly: keys in the BIOS
// buffer (INKEY$, PASSWORD$), the printer column (TAB( in LPRINT), the
// line-edit request of EDIT$( as the Portfolio service receives it, and the
// dispatch of codes that belong to no function. The rest is covered by the
// case table string_functions.cases.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "interpreter/builtins/eval_string.h"
#include "interpreter/builtins/functions.h"
#include "interpreter/core/errors.h"
#include "interpreter/core/reentry.h"
#include "platform/bios_services.h"
#include "platform/cpu.h"
#include "platform/host_clock.h"
#include "platform/host_keyboard.h"
#include "test_interpreter.h"

namespace zantic {
namespace {

// Keys are pushed by the test itself; a read that must wait finds none.
class PushedKeys final : public HostKeyboard {
 public:
  FeedResult Feed(Machine& machine, bool wait) override {
    return machine.KeyWaiting() || !wait ? FeedResult::kReady : FeedResult::kEnd;
  }
};

constexpr uint16_t kUpArrow = 0x4800;
constexpr uint16_t kF1 = 0x3B00;
constexpr uint16_t kEnter = 0x1C0D;
uint16_t Letter(char c) { return uint16_t(0x1E00 | uint8_t(c)); }

struct Outcome {
  std::string value;
  int error = 0;  // the number raised, 0 for none
};

class StringFunctions : public ::testing::Test {
 protected:
  StringFunctions() {
    BiosDevices devices;
    devices.console = &t.console;
    devices.keyboard = &keys;
    devices.clock = &clock;
    InstallBiosServices(t.machine, devices);
  }

  // Evaluates the string expression `text`; its value, or the error raised.
  Outcome Eval(const std::string& text) {
    t.Load(text);
    char out[kStringWorkingSize];
    try {
      int length = EvalString(t.z, out);
      return {std::string(out, size_t(length)), 0};
    } catch (const ProcessExit&) {
      return {"", t.z.error.number};
    }
  }

  testing::TestInterpreter t;
  PushedKeys keys;
  HostClock clock;
};

TEST_F(StringFunctions, InkeyGivesAnExtendedKeyAsItsSecondCodeTwice) {
  t.machine.PushKey(kUpArrow);
  EXPECT_EQ(Eval("INKEY$").value, "\x48\x48");
  t.machine.PushKey(Letter('a'));
  EXPECT_EQ(Eval("INKEY$").value, "a");
  EXPECT_EQ(Eval("INKEY$ + \"|\"").value, "|");  // no key waiting
  t.machine.PushKey(0x0000);                     // a key of no codes at all
  EXPECT_EQ(Eval("INKEY$").value, "");
  EXPECT_FALSE(t.machine.KeyWaiting());
}

TEST_F(StringFunctions, PasswordEndsAtEnterAndTheLineEndFollows) {
  t.console.SetCursor(3, 7);
  for (uint16_t key : {Letter('p'), Letter('w'), kEnter, Letter('x')}) t.machine.PushKey(key);
  EXPECT_EQ(Eval("PASSWORD$").value, "pw");
  EXPECT_EQ(t.console.Row(), 4);  // the screen line end, and no echo before it
  EXPECT_EQ(t.console.Column(), 0);
  EXPECT_TRUE(t.machine.KeyWaiting());  // the key after Enter stays
}

TEST_F(StringFunctions, PasswordReadsEightKeysAtMost) {
  for (char c : std::string("abcdefghi")) t.machine.PushKey(Letter(c));
  EXPECT_EQ(Eval("PASSWORD$").value, "abcdefgh");
  // "i", then the keys end without an Enter: the last line counts.
  EXPECT_EQ(Eval("PASSWORD$").value, "i");
  EXPECT_EQ(Eval("PASSWORD$").error, err::kInputPastEnd);
}

TEST_F(StringFunctions, PasswordEndsItsStringAtAnExtendedKeysZero) {
  for (uint16_t key : {Letter('a'), Letter('b'), kF1, Letter('c'), kEnter}) t.machine.PushKey(key);
  EXPECT_EQ(Eval("PASSWORD$ + \"|\"").value, "ab|");
  EXPECT_FALSE(t.machine.KeyWaiting());  // every key up to Enter was read
}

TEST_F(StringFunctions, TabCountsThePrinterColumnWhileLprintRuns) {
  t.console.SetCursor(0, 4);
  struct Case {
    bool lprint;
    uint16_t printerColumn;
    const char* text;
    const char* value;
  } cases[] = {
      {false, 9, "TAB(10)", "     "},  // screen column 5, counted from 1
      {false, 9, "TAB(5)", ""},
      {true, 3, "TAB(5)", "  "},
      {true, 0, "TAB(2)", "  "},
      {true, 7, "TAB(5)", ""},
      {true, 7, "TAB(10) + TAB(0)", "   "},
  };
  for (const Case& c : cases) {
    t.z.output.lprintMode = c.lprint;
    t.z.output.printerColumn = c.printerColumn;
    EXPECT_EQ(Eval(c.text).value, c.value) << c.text << " lprint " << c.lprint;
  }
}

TEST_F(StringFunctions, CodesWithoutAFunctionAreSyntaxErrors) {
  for (uint8_t code : {uint8_t(139), uint8_t(151), uint8_t(169)}) {
    t.Load("X");
    Scan(t.z);
    t.z.token.type = TokenType::kFunctionString;
    t.z.token.code = code;
    char out[kStringWorkingSize];
    int error = 0;
    try {
      CallStringFunction(t.z, out);
    } catch (const ProcessExit&) {
      error = t.z.error.number;
    }
    EXPECT_EQ(error, err::kSyntax) << int(code);
  }
}

// What the line-edit service saw of its request.
struct EditRequest {
  int calls = 0;
  std::string text, titles, endKeys;
  uint16_t textSegment = 0, word4 = 0, maxLength = 0, word11 = 0, unused27 = 0, unused29 = 0;
  int column = -1, row = -1, byte10 = -1, width = -1, frame = -1;
  uint16_t readerAxExtended = 0, readerAxOrdinary = 0;
  uint8_t secondRoutineFirstByte = 0;
};

std::string ReadText(const Machine& m, uint16_t segment, uint16_t offset, int length) {
  std::string s;
  for (int i = 0; i < length; ++i) s += char(m.Read8(segment, uint16_t(offset + i)));
  return s;
}

std::string ReadZeroTerminated(const Machine& m, uint16_t segment, uint16_t offset) {
  std::string s;
  for (uint8_t c; (c = m.Read8(segment, offset)) != 0; ++offset) s += char(c);
  return s;
}

// Answers 60h/01h as a line editor that records the request and replaces
// the text with `replacement` (a zero byte is written after it unless the
// replacement is to run on without one).
void InstallLineEditor(Machine& machine, EditRequest& seen, std::string replacement, bool terminate = true) {
  machine.SetHandler(0x60, [&seen, replacement, terminate](Machine& m, Registers& r) {
    if (r.ah() != 0x01) return;
    ++seen.calls;
    uint16_t block = r.si;
    auto word = [&](int at) { return m.Read16(r.ds, uint16_t(block + at)); };
    auto byte = [&](int at) { return int(m.Read8(r.ds, uint16_t(block + at))); };
    uint16_t textOffset = word(0);
    seen.textSegment = word(2);
    seen.text = ReadZeroTerminated(m, seen.textSegment, textOffset);
    seen.word4 = word(4);
    seen.maxLength = word(6);
    seen.column = byte(8);
    seen.row = byte(9);
    seen.byte10 = byte(10);
    seen.word11 = word(11);
    seen.titles = ReadText(m, word(15), word(13), 7);
    seen.endKeys = ReadText(m, word(19), word(17), 5);
    seen.width = byte(25);
    seen.frame = byte(26);
    seen.unused27 = word(27);
    seen.unused29 = word(29);
    seen.secondRoutineFirstByte = m.Read8(word(33), word(31));

    // The key reader, run as the far routine it is.
    Registers call;
    m.PushKey(kUpArrow);
    EXPECT_EQ(RunFarCall(m, word(23), word(21), call), CpuResult::kOk);
    seen.readerAxExtended = call.ax;
    m.PushKey(Letter('q'));
    call = Registers{};
    EXPECT_EQ(RunFarCall(m, word(23), word(21), call), CpuResult::kOk);
    seen.readerAxOrdinary = call.ax;

    for (size_t i = 0; i < replacement.size(); ++i) {
      m.Write8(seen.textSegment, uint16_t(textOffset + i), uint8_t(replacement[i]));
    }
    if (terminate) m.Write8(seen.textSegment, uint16_t(textOffset + replacement.size()), 0);
  });
}

TEST_F(StringFunctions, EditFillsTheLineEditBlockAndReturnsTheEditedText) {
  t.z.run.portfolioMode = true;
  t.console.SetCursor(2, 5);
  EditRequest seen;
  InstallLineEditor(t.machine, seen, "edited");
  Outcome result = Eval("EDIT$(\"Na\" + \"me\", \"ab\" + \"c\") + \"!\"");
  EXPECT_EQ(result.error, 0);
  EXPECT_EQ(result.value, "edited!");
  ASSERT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.text, "abc");
  EXPECT_EQ(seen.textSegment, kDataSegment);
  EXPECT_EQ(seen.word4, 0);
  EXPECT_EQ(seen.maxLength, kDefaultStringSize);
  EXPECT_EQ(seen.column, 5);
  EXPECT_EQ(seen.row, 2);
  EXPECT_EQ(seen.byte10, 0);
  EXPECT_EQ(seen.word11, 0);
  EXPECT_EQ(seen.titles, std::string("Name\0 \0", 7));
  EXPECT_EQ(seen.endKeys, std::string("\r\0\x1B\0\0", 5));
  EXPECT_EQ(seen.width, 38 - 5);
  EXPECT_EQ(seen.frame, 1);
  EXPECT_EQ(seen.unused27, 0);
  EXPECT_EQ(seen.unused29, 0);
  EXPECT_EQ(seen.readerAxExtended, 0x0148);  // AH 1, AL the second code
  EXPECT_EQ(seen.readerAxOrdinary, 0x0071);  // AH 0, AL the character
  EXPECT_EQ(seen.secondRoutineFirstByte, 0xCB);  // RETF: returns at once
}

TEST_F(StringFunctions, EditGivesTheTextAsTheServiceLeftIt) {
  t.z.run.portfolioMode = true;
  EditRequest seen;
  InstallLineEditor(t.machine, seen, "");
  EXPECT_EQ(Eval("EDIT$(\"T\", \"abc\") + \"|\"").value, "|");

  // With no line editor answering, the text stays as it was.
  t.machine.SetHandler(0x60, nullptr);
  EXPECT_EQ(Eval("EDIT$(\"T\", \"abc\")").value, "abc");
}

TEST_F(StringFunctions, EditRaisesItsErrors) {
  EditRequest seen;
  InstallLineEditor(t.machine, seen, "x");
  // Outside Portfolio mode, before any argument is read.
  EXPECT_EQ(Eval("EDIT$(1 / 0, \"abc\")").error, err::kPortfolioOnly);
  EXPECT_EQ(seen.calls, 0);

  t.z.run.portfolioMode = true;
  EXPECT_EQ(Eval("EDIT$(STRING$(39, 65), \"abc\")").value, "x");
  EXPECT_EQ(Eval("EDIT$(STRING$(40, 65), \"abc\")").error, err::kIllegalFunctionCall);
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(Eval("EDIT$(\"T\" \"abc\")").error, kExpectedError);
  EXPECT_EQ(Eval("EDIT$(\"T\", \"abc\"").error, kExpectedError);
}

TEST_F(StringFunctions, EditRefusesATextLongerThanAnyString) {
  t.z.run.portfolioMode = true;
  EditRequest seen;
  // The editor writes 351 characters and no end: more than a string holds.
  InstallLineEditor(t.machine, seen, std::string(kMaxStringSize + 1, 'x'), false);
  EXPECT_EQ(Eval("EDIT$(\"T\", \"abc\")").error, err::kStringTooLong);

  // 20 characters are too long for SSIZE 10, as any operand would be.
  EditRequest seen20;
  InstallLineEditor(t.machine, seen20, std::string(20, 'y'));
  t.z.variables.stringSize = 10;
  EXPECT_EQ(Eval("EDIT$(\"T\", \"abc\")").error, err::kStringTooLong);
  EXPECT_EQ(seen20.maxLength, 10);
}

}  // namespace
}  // namespace zantic
