/*
 * Checks the numeric functions of the interpreter, first three helpers called directly, then the
 * functions called by keyword on a whole interpreter. The interpreter tests load a source text,
 * scan its keyword and call the function, then look at the result, at the current token or at the
 * recorded error. Further fixtures build on that one: they install interrupt handlers that record
 * the registers and answer with chosen values, and one of them plays the menu service. State such
 * as the random state, the variables and the last error lives on between calls within one test, so
 * the order of calls there matters.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "interpreter/builtins/functions.h"
#include "interpreter/builtins/numeric_functions.h"
#include "interpreter/core/errors.h"
#include "interpreter/core/reentry.h"
#include "interpreter/core/statements.h"
#include "interpreter/core/tokenizer.h"
#include "interpreter/core/variables.h"
#include "interpreter/portfolio/portfolio_services.h"
#include "test_interpreter.h"

namespace zantic {
namespace {

// --- the pieces that stand alone ---------------------------------------------

TEST(DrawRandom, StartsFromStateOneAndRepeats) {
  // state := state * 22695477 + 1; the draw is bits 16..30 of the new state.
  const uint16_t expected[] = {346, 130, 10982, 1090, 11656, 7117};
  // The draw advances this variable through a reference, so the six expected values form one
  // chain: 1 steps to 22695478, whose upper part is 346, and the next draw starts from there.
  uint32_t state = 1;
  for (uint16_t draw : expected) EXPECT_EQ(DrawRandom(state), draw);
}

TEST(DrawRandom, KeepsBitsSixteenToThirtyOnly) {
  // Both states step to a new state whose bits 16..30 are all ones; the
  // second also has bit 31 set, which the draw drops.
  uint32_t low = 0x42BDEBE3u;
  // Differs from the first state in bit 31 alone. The multiplier is odd, so that difference stays
  // in bit 31 of the product and both draws must agree.
  uint32_t high = 0xC2BDEBE3u;
  EXPECT_EQ(DrawRandom(low), 32767);
  EXPECT_EQ(low, 0x7FFF0000u);
  EXPECT_EQ(DrawRandom(high), 32767);
  EXPECT_EQ(high, 0xFFFF0000u);
}

// Example for 0.999: as minutes and seconds it is 59 minutes 56.4 seconds, hence 0.59564. Read the
// other way, its digits are 99 minutes and 90 seconds, 1.65 + 0.025 = 1.675, so minutes above 59
// are accepted.
struct DegreeCase {
  Real x;
  Real dms;  // DMS(x)
  Real msd;  // MSD(x)
};

// Worked out step by step with every intermediate rounded to single precision.
const DegreeCase kDegreeCases[] = {
    {1.5f, 1.29999995f, 1.83333325f},
    {1.3f, 1.176f, 1.51111102f},  // 1.3 lies below 1.3: its minutes truncate to 29
    {-1.5f, -1.29999995f, -1.83333325f},
    {0.25f, 0.150000006f, 0.416666657f},
    {12.3456f, 12.2044163f, 12.5822229f},
    {-12.3456f, -12.2044163f, -12.5822229f},
    {45.758f, 45.4528809f, 46.2722206f},
    {0.999f, 0.595640004f, 1.67499995f},
    {100.0f, 100.0f, 100.0f},
    {0.0f, 0.0f, 0.0f},
};

TEST(DegreeForms, EveryStepRoundsToAReal) {
  for (const DegreeCase& c : kDegreeCases) {
    // Exact comparison on purpose: for 1.3 the single-precision value gives 17 minutes and about
    // 60 seconds, 1.176, where exact arithmetic would give 1.18.
    EXPECT_EQ(DegreesToDms(c.x), c.dms) << c.x;
    EXPECT_EQ(DmsToDegrees(c.x), c.msd) << c.x;
  }
  // Minus zero compares equal to zero, so only the sign bit can show that the result is plus zero.
  EXPECT_FALSE(std::signbit(DegreesToDms(-0.0f)));
}

struct NumberCase {
  const char* text;
  Real value;
};

// Leading blanks and tabs are skipped and an exponent mark without digits is dropped, so "1E+" is
// 1. Text that forms no number gives 0, and so do "inf" and "nan", which the C library's own
// conversion would accept.
const NumberCase kNumberCases[] = {
    {"12", 12},         {"  12.5xyz", 12.5f}, {"\t 42", 42},    {"-3", -3},        {"+7", 7},
    {"1E3", 1000},      {"2.5e-2", 0.025f},  {"1e+2", 100},    {"1E", 1},         {"1E+", 1},
    {"1E-", 1},         {".5", 0.5f},        {"5.", 5},        {"1.2.3", 1.2f},   {"12 34", 12},
    {"", 0},            {"abc", 0},          {"-", 0},         {".", 0},          {"-.", 0},
    {"- 5", 0},         {"&H10", 0},         {"&17", 0},       {"0x1A", 0},       {"inf", 0},
    {"nan", 0},         {"-.25E+1", -2.5f},  {"007", 7},       {"1e2.5", 100},    {"3e1x", 30},
};

TEST(LeadingNumber, ReadsAsFarAsTheTextFormsANumber) {
  for (const NumberCase& c : kNumberCases) {
    EXPECT_EQ(LeadingNumber(c.text, int(std::strlen(c.text))), c.value) << '"' << c.text << '"';
  }
  EXPECT_FALSE(std::signbit(LeadingNumber("-0", 2)));
  // Only the length given is read.
  EXPECT_EQ(LeadingNumber("123", 2), 12);
}

// --- the functions on a whole interpreter ------------------------------------

struct NumericFunctions : ::testing::Test {
  // Must stay declared before the reference below, which is bound to its interpreter while the
  // members are initialised in order.
  testing::TestInterpreter t;
  Interpreter& z = t.z;

  // Loads `source`, scans its first token (the keyword) and calls the function.
  Real Call(const std::string& source) {
    t.Load(source);
    return CallLoaded();
  }
  // The same on the text loaded already.
  Real CallLoaded() {
    // The function called next takes its keyword from the current token, so the scan has to come
    // first.
    Scan(z);
    return CallNumericFunction(z);
  }
  // The error number the call raises (0 when it raises none).
  int ErrorOf(const std::string& source) {
    try {
      Call(source);
    } catch (const ProcessExit&) {
      // The exception only says that the run ended; the number is taken from the interpreter's
      // error record, which stays in place for a test to inspect afterwards.
      return z.error.number;
    }
    return 0;
  }
  bool AtColon() const { return z.token.IsDelimiter(':'); }
};

struct CallCase {
  const char* source;  // each ends with " :" so the token after the function shows
  Real value;
};

// Values the language fixes, with the token after the last argument current.
const CallCase kPlainCases[] = {
    {"ABS(-2.5) :", 2.5f},      {"SGN(-0.1) :", -1},          {"INT(-2.5) :", -3},
    {"FIX(-2.5) :", -2},        {"CEIL(-2.5) :", -2},         {"SQR(6.25) :", 2.5f},
    {"EXP(0) :", 1},            {"LOG(1) :", 0},              {"SIN(0) :", 0},
    {"COS(0) :", 1},            {"TAN(0) :", 0},              {"ATN(0) :", 0},
    {"ASIN(0) :", 0},           {"ACOS(1) :", 0},             {"SINH(0) :", 0},
    {"COSH(0) :", 1},           {"TANH(0) :", 0},             {"RAD(100) :", 1.7453f},
    {"DEG(0.017453) :", 1},     {"DMS(1.5) :", 1.29999995f},  {"MSD(1.3) :", 1.51111102f},
    {"PI :", 3.1415927f},       {"TRUE :", -1},               {"FALSE :", 0},
    {"LEN(\"ABC\" + \"D\") :", 4}, {"ASC(\"\") :", 0},         {"ASC(\"\xE9\") :", 233},
    {"VAL(\" -1.5E1\") :", -15}, {"INSTR(\"ABCBC\", \"CB\") :", 3}, {"INSTR(\"A\", \"\") :", 1},
    {"ZTVER :", 4.91f},         {"PORT :", 0},                {"ISRUN :", 0},
    {"ISALTR :", 0},            {"VARSEG(Q) :", 4096},        {"CHARPTR :", Real(dseg::kFont)},
    {"FREEFILE :", 1},          {"RAND(1) :", 0},
};

TEST_F(NumericFunctions, PlainFunctionsLeaveTheTokenAfterTheirLastArgument) {
  for (const CallCase& c : kPlainCases) {
    EXPECT_EQ(Call(c.source), c.value) << c.source;
    // A function that scans one token too few or too many still returns the right value, but would
    // break the expression around it. This check catches that.
    EXPECT_TRUE(AtColon()) << c.source << " leaves '" << z.token.text << "'";
  }
}

TEST_F(NumericFunctions, TranscendentalResultsAreTheDoubleResultRounded) {
  EXPECT_EQ(Call("SIN(1) :"), 0.841470957f);
  EXPECT_EQ(Call("ATN(1) :"), 0.785398185f);
  EXPECT_EQ(Call("LOG(10) :"), 2.30258512f);
  EXPECT_TRUE(AtColon());
}

struct ErrorCase {
  const char* source;
  int error;
};

// EXP(89) is about 4.5E38, beyond the largest Real of about 3.4E38. In ABS(1 > 0) the argument
// ends before the comparison, where a closing parenthesis is expected. The 1 / 0 arguments show
// that the Portfolio check comes before the argument is evaluated, since no division error
// appears.
const ErrorCase kErrorCases[] = {
    {"SQR(-0.01) :", err::kIllegalFunctionCall}, {"LOG(0) :", err::kIllegalFunctionCall},
    {"LOG(-1) :", err::kIllegalFunctionCall},    {"ASIN(1.001) :", err::kIllegalFunctionCall},
    {"ACOS(-1.5) :", err::kIllegalFunctionCall}, {"RAND(0.99) :", err::kIllegalFunctionCall},
    {"RAND(-1) :", err::kIllegalFunctionCall},   {"REG(10) :", err::kIllegalFunctionCall},
    {"REG(-1) :", err::kIllegalFunctionCall},    {"EXP(89) :", err::kOverflow},
    {"EXP(1E6) :", err::kOverflow},              {"SINH(-90) :", err::kOverflow},
    {"COSH(90) :", err::kOverflow},              {"ABS(1 > 0) :", kExpectedError},
    {"INSTR(\"A\" :", kExpectedError},           {"POINT(1; 2) :", kExpectedError},
    {"VARPTR(1) :", err::kSyntax},               {"VARSEG(A, B) :", kExpectedError},
    {"VCSRLIN :", err::kPortfolioOnly},          {"VPOS(1 / 0) :", err::kPortfolioOnly},
    {"GETDISPLAY :", err::kPortfolioOnly},       {"ROMVER :", err::kPortfolioOnly},
    {"MENU(1 / 0) :", err::kPortfolioOnly},      {"EOF 11 :", err::kBadFileNumber},
    {"EOF(1) :", err::kBadFileNumber},           {"AND :", err::kSyntax},
};

TEST_F(NumericFunctions, DomainOverflowAndArgumentErrors) {
  for (const ErrorCase& c : kErrorCases) EXPECT_EQ(ErrorOf(c.source), c.error) << c.source;
}

TEST_F(NumericFunctions, PortfolioFunctionsFailAtTheirKeyword) {
  for (const char* source : {"VCSRLIN :", "VPOS(1 / 0) :", "GETDISPLAY :", "ROMVER :", "MENU(1 / 0, 2) :"}) {
    EXPECT_EQ(ErrorOf(source), err::kPortfolioOnly);
    // Offset 0 is the keyword itself, the start of the loaded text.
    EXPECT_EQ(z.error.textOffset, 0) << source;
  }
}

TEST_F(NumericFunctions, ExpOfAHugeNegativeUnderflowsWithoutError) {
  EXPECT_EQ(Call("EXP(-1000) :"), 0.0f);
  // Rounding -0.5 up gives minus zero in floating point; the language's result must carry no sign.
  EXPECT_FALSE(std::signbit(Call("CEIL(-0.5) :")));
  EXPECT_FALSE(std::signbit(Call("INT(-0) :")));
}

TEST_F(NumericFunctions, RandomFunctionsShareTheState) {
  EXPECT_EQ(z.randomState, 1u);
  // The first draw, 346, divided by 32766.
  EXPECT_EQ(Call("RND :"), 0.0105597265f);
  EXPECT_TRUE(AtColon());
  // The draw is reduced by remainder: 130 modulo 100 is 30. With 32768, above the largest draw,
  // the draw comes through unchanged.
  EXPECT_EQ(Call("RAND(100) :"), 30);  // the draw 130
  EXPECT_EQ(Call("RAND(32768) :"), 10982);
  z.randomState = 0x42BDEBE3u;  // the next draw is 32767
  // 32767 / 32766 lies just above 1, so a result of RND is not bound to stay below 1.
  EXPECT_EQ(Call("RND :"), 1.00003052f);
  EXPECT_GT(1.00003052f, 1.0f);
  // A refused RAND( draws nothing.
  uint32_t before = z.randomState;
  // The limit is tested before the draw, so a failed call does not shift the sequence that
  // follows.
  EXPECT_EQ(ErrorOf("RAND(0) :"), err::kIllegalFunctionCall);
  EXPECT_EQ(z.randomState, before);
}

TEST_F(NumericFunctions, StateFunctionsReadTheInterpreter) {
  z.error.number = -1;
  z.error.line = 9;
  z.error.textOffset = 77;
  EXPECT_EQ(Call("ERR :"), -1);
  EXPECT_EQ(Call("ERL :"), 9);
  EXPECT_EQ(Call("ERADR :"), 77);
  z.arguments = {"PROG.BAS", "A", "B"};
  EXPECT_EQ(Call("ARGC :"), 3);
  z.run.runFlag = -1;
  z.run.launcherMarker = true;
  z.run.portfolioMode = true;
  EXPECT_EQ(Call("ISRUN :"), -1);
  EXPECT_EQ(Call("ISALTR :"), -1);
  EXPECT_EQ(Call("PORT :"), -1);
  z.output.printerColumn = 12;
  EXPECT_EQ(Call("LPOS(1 / 1) :"), 12);
  z.access.registers[3] = 0xABCD;
  // The index truncates to 3, and the register reads as unsigned: ABCDh is 43981, not a negative
  // number.
  EXPECT_EQ(Call("REG(3.9) :"), 43981);
  EXPECT_EQ(Call("REG(9) :"), 0);
  z.console.SetCursor(4, 9);
  // The console counts rows and columns from 0 and the language from 1, so 4 and 9 come back as 5
  // and 10. The printer column above is passed on as stored.
  EXPECT_EQ(Call("CSRLIN :"), 5);
  EXPECT_EQ(Call("POS(0) :"), 10);
  EXPECT_TRUE(AtColon());
}

TEST_F(NumericFunctions, FreBytesComeFromTheHeap) {
  t.Load("FRE(0) :");
  // Measured after loading and before the call, so that both figures describe the same heap.
  uint32_t free = FreeBytes(z.heap);
  EXPECT_EQ(CallLoaded(), Real(free));
  t.Load("FRE(0) :");
  free = FreeBytes(z.heap);
  ASSERT_NE(Allocate(z.heap, 1000), 0);
  EXPECT_EQ(CallLoaded(), Real(free - 1002));  // the block and its one-word header
}

TEST_F(NumericFunctions, MemoryAndPortsTakeTheLow16Bits) {
  z.access.memorySegment = 0x2000;
  z.machine.Write8(0x2000, 5, 0x99);
  z.machine.Write8(0x2000, 0xFFFF, 0x42);
  EXPECT_EQ(Call("PEEK(5.7) :"), 153);
  EXPECT_EQ(Call("PEEK(-1) :"), 0x42);
  // The sum 131071 is 1FFFFh; its low 16 bits are FFFFh, the same address that -1 gives.
  EXPECT_EQ(Call("PEEK(65535 + 65536) :"), 0x42);
  z.machine.Write16(kBiosDataSegment, bda::kSerialBase, 0x3F8);
  // The device answers with the low four bits of the port number, so the result tells which port
  // was read: 3FAh gives 10. COMIN gets 8 because it takes its port, 3F8h, from the serial base
  // written above.
  z.machine.AttachPorts(0x3F8, 0x3FF, PortDevice{[](uint16_t port) { return uint8_t(port & 0x0F); }, nullptr});
  EXPECT_EQ(Call("INP(&H3FA) :"), 10);
  EXPECT_EQ(Call("COMIN :"), 8);
  EXPECT_EQ(Call("INP(&H3A0) :"), 255);  // no device there
  z.machine.Write8(kBiosDataSegment, bda::kShiftFlags, 0x43);
  EXPECT_EQ(Call("SHIFT :"), 67);
  EXPECT_TRUE(AtColon());
}

TEST_F(NumericFunctions, VarptrGivesTheValueOrTheStringBuffer) {
  Real a = Call("VARPTR(A) :");
  EXPECT_TRUE(AtColon());
  t.Load("A");
  Scan(z);
  EXPECT_EQ(a, Real(NumericRef(z)));
  Real s = Call("VARPTR(S$) :");
  t.Load("S$");
  Scan(z);
  // For a string the result is the offset of its text, taken as a signed 16-bit number. The
  // variable keeps its place when another source is loaded, which lets the two calls be compared.
  EXPECT_EQ(s, Real(int16_t(StringRef(z).offset)));
  t.Load("PROGLOC :");
  uint16_t start = z.program.start;
  EXPECT_EQ(CallLoaded(), Real(start));
  t.Load("PROGLOC :");
  z.program.start = 0x9000;  // from 32768 on the offset comes out negative
  // 9000h is 36864, and 36864 - 65536 = -28672.
  EXPECT_EQ(CallLoaded(), -28672);
}

// The services, answered by handlers that record what they were given.
struct NumericServices : NumericFunctions {
  std::vector<Registers> calls;

  // Records a copy of the registers before the answer changes them, so the entries in calls show
  // what the function passed in.
  void Answer(uint8_t vector, void (*answer)(Machine&, Registers&)) {
    z.machine.SetHandler(vector, [this, answer](Machine& m, Registers& r) {
      calls.push_back(r);
      answer(m, r);
    });
  }
};

TEST_F(NumericServices, BiosServicesGiveTheirRegisters) {
  Answer(0x10, [](Machine&, Registers& r) {
    if (r.ah() == 0x0F) r.ax = 0x2813;
    if (r.ah() == 0x0D) r.set_al(uint8_t(r.cx + r.dx));
  });
  // Only AL, the mode, may reach the result; the 28h in AH must be dropped.
  EXPECT_EQ(Call("SCREEN :"), 0x13);
  EXPECT_EQ(Call("POINT(3, 4) :"), 7);
  EXPECT_TRUE(AtColon());
  EXPECT_EQ(calls.back().ah(), 0x0D);
  EXPECT_EQ(calls.back().bh(), 0);
  EXPECT_EQ(calls.back().cx, 3);
  EXPECT_EQ(calls.back().dx, 4);
  // The coordinates go out as 16-bit words, -1 as FFFFh and 2.9 truncated to 2. Their sum, 10001h,
  // leaves 1 in AL.
  EXPECT_EQ(Call("POINT(-1, 2.9) :"), 1);
  EXPECT_EQ(calls.back().cx, 0xFFFF);
  EXPECT_EQ(calls.back().dx, 2);

  Answer(0x1A, [](Machine&, Registers& r) {
    if (r.ah() == 0x00) {
      r.cx = 1;
      r.dx = 0;
    }
  });
  // CX is the high word of the count, and 65536 / 18.2 is 3600.879 seconds.
  EXPECT_EQ(Call("TIMER :"), 3600.87915f);  // 65536 ticks

  Answer(0x21, [](Machine&, Registers& r) {
    if (r.ah() == 0x30) r.ax = 0x0705;
  });
  // AL holds the major number 5 and AH the minor number 7, which counts as hundredths.
  EXPECT_EQ(Call("DOSVER :"), 5.07000017f);

  Answer(0x14, [](Machine&, Registers& r) {
    if (r.ah() == 0x03 && r.dx == 0) r.ax = 0x9060;
  });
  EXPECT_EQ(Call("COMSTAT :"), Real(int16_t(0x9060)));

  Answer(0x16, [](Machine&, Registers& r) {
    // The zero flag, not a register, carries the answer to the key check.
    if (r.ah() == 0x01) r.SetZero(true);  // no key waiting
  });
  EXPECT_EQ(Call("INSTAT :"), 0);
  EXPECT_TRUE(AtColon());
}

TEST_F(NumericServices, PortfolioFunctionsCallTheirServices) {
  z.run.portfolioMode = true;
  Answer(kMachineServices, [](Machine&, Registers& r) {
    if (r.ah() == 0x10 && r.al() == 0) r.dx = 0x0311;
    if (r.ah() == 0x0E && r.al() == 0) r.dx = 0x0002;
  });
  Answer(kScreenServices, [](Machine& m, Registers& r) {
    if (r.ah() != 0x00) return;
    const char text[] = "1.08 ROM";
    // The size of the array includes the closing zero, which ends the text in memory. ROMVER must
    // then read 1.08 and stop at the blank.
    for (int i = 0; i < int(sizeof text); ++i) m.Write8(0x3000, uint16_t(0x10 + i), uint8_t(text[i]));
    r.ds = 0x3000;
    r.dx = 0x10;
  });
  // DX holds row 3 and column 17 counted from 0, hence 4 and 18. The argument of VPOS does not
  // affect the result.
  EXPECT_EQ(Call("VCSRLIN :"), 4);
  EXPECT_EQ(Call("VPOS(99) :"), 18);
  EXPECT_TRUE(AtColon());
  EXPECT_EQ(Call("GETDISPLAY :"), 2);
  EXPECT_EQ(Call("ROMVER :"), 1.08f);
  EXPECT_TRUE(AtColon());
}

// The menu's list as the service sees it: the texts up to the empty one.
std::vector<std::string> ReadList(const Machine& m, const Registers& r) {
  std::vector<std::string> texts;
  uint16_t p = r.si;
  for (int guard = 0; guard < 1024; ++guard) {
    std::string text;
    while (m.Read8(r.ds, p) != 0) text += char(m.Read8(r.ds, p++));
    ++p;
    if (text.empty()) break;
    texts.push_back(text);
  }
  return texts;
}

struct NumericMenu : NumericServices {
  std::vector<std::string> texts;
  Registers seen;

  void SetUp() override {
    z.run.portfolioMode = true;
    z.machine.SetHandler(kScreenServices, [this](Machine& m, Registers& r) {
      if (r.ah() != 0x0F) return;
      // Registers and list are copied during the call, while the list is still as the function
      // built it.
      seen = r;
      texts = ReadList(m, r);
      r.ax = 0xFFFF;  // Esc
    });
  }
};

TEST_F(NumericMenu, NumbersGoToTheRegistersAndTheTextsToTheList) {
  // Row and column go out counted from 0, and AL packs the rows as (4 + 2) * 8 + 1 = 49. The count
  // of 2 takes two texts; the third is still parsed, so the colon is reached, but stays out of the
  // list.
  EXPECT_EQ(Call("MENU(2, 3, 4, 1, 5, 2, \"TITLE\", \"ONE\" + \"1\", \"EXTRA\") :"), -1);
  EXPECT_TRUE(AtColon());
  EXPECT_EQ(seen.dh(), 1);
  EXPECT_EQ(seen.dl(), 2);
  EXPECT_EQ(seen.al(), (4 + 2) * 8 + 1);
  EXPECT_EQ(seen.ch(), 1);
  EXPECT_EQ(seen.cl(), 5);
  EXPECT_EQ(seen.bh(), 0);
  EXPECT_EQ(seen.di, 0xFFFF);
  EXPECT_EQ(seen.ds, kDataSegment);
  EXPECT_EQ(texts, (std::vector<std::string>{"TITLE", "ONE1"}));
}

TEST_F(NumericMenu, RowsTruncateBeforeTheMultiplication) {
  Call("MENU(1, 1, 2.9, 0, 0, 1, \"T\") :");
  // Truncating first gives (2 + 2) * 8 + 1 = 33; using 2.9 as it is would give 40.
  EXPECT_EQ(seen.al(), (2 + 2) * 8 + 1);
  EXPECT_EQ(seen.dh(), 0);
  EXPECT_EQ(texts, (std::vector<std::string>{"T"}));
  Call("MENU(1, 1, 40, 0, 0, 0) :");
  // 42 * 8 + 1 = 337 does not fit in AL, and its low byte, 81, is what the service receives.
  EXPECT_EQ(seen.al(), uint8_t((40 + 2) * 8 + 1));
  EXPECT_TRUE(texts.empty());
  EXPECT_TRUE(AtColon());
}

TEST_F(NumericMenu, MissingTextsAndTheClosingParenthesisAreExpected) {
  EXPECT_EQ(ErrorOf("MENU(1, 1, 1, 0, 0, 2, \"T\") :"), kExpectedError);
  EXPECT_EQ(z.error.expectedChar, ',');
  EXPECT_EQ(ErrorOf("MENU(1, 1, 1, 0, 0, 1, \"T\" :"), kExpectedError);
  EXPECT_EQ(z.error.expectedChar, ')');
}

TEST_F(NumericMenu, ANegativeCountTakesConsecutiveArrayElements) {
  t.Load("A$(3)");
  // Makes elements 0 to 3; element 0 is filled as well, so that a list starting one too early
  // would show.
  ExecDim(z);
  const char* values[] = {"ZERO", "TITLE", "B", "C"};
  for (int i = 0; i < 4; ++i) {
    t.Load("A$(" + std::to_string(i) + ")");
    Scan(z);
    StoreString(z, StringRef(z), values[i], int(std::strlen(values[i])));
  }
  EXPECT_EQ(Call("MENU(1, 1, 2, 0, 0, -3, A$(1)) :"), -1);
  EXPECT_TRUE(AtColon());
  EXPECT_EQ(texts, (std::vector<std::string>{"TITLE", "B", "C"}));
  // A count beyond the array's end stops at its last element.
  Call("MENU(1, 1, 2, 0, 0, -9, A$(2)) :");
  EXPECT_EQ(texts, (std::vector<std::string>{"B", "C"}));
  // A negative count needs an array element: a plain string variable is a type mismatch, and an
  // array without DIM is refused rather than created.
  EXPECT_EQ(ErrorOf("MENU(1, 1, 2, 0, 0, -1, Q$) :"), err::kTypeMismatch);
  EXPECT_EQ(ErrorOf("MENU(1, 1, 2, 0, 0, -1, N$(1)) :"), err::kArrayUndefined);
}

TEST_F(NumericMenu, TextsBeyondTheListBufferAreCutInsideIt) {
  std::string text(250, 'X');
  std::string source = "MENU(1, 1, 2, 0, 0, 6";
  for (int i = 0; i < 6; ++i) source += ", \"" + text + "\"";
  source += ") :";
  // A short menu first, only to learn where the list buffer lies, so that marker bytes can be
  // placed behind it before the long one runs.
  Call("MENU(1, 1, 2, 0, 0, 1, \"T\") :");
  // The bytes right after the 1024-byte list must stay as they are.
  uint16_t beyond = uint16_t(seen.si + 1024);
  for (int i = 0; i < 8; ++i) z.machine.Write8(seen.ds, uint16_t(beyond + i), 0xEE);
  EXPECT_EQ(Call(source), -1);
  EXPECT_TRUE(AtColon());
  for (int i = 0; i < 8; ++i) EXPECT_EQ(z.machine.Read8(seen.ds, uint16_t(beyond + i)), 0xEE);
  // Four whole texts of 251 bytes, then the fifth cut so that it, its zero
  // and the final empty text end the buffer; the sixth is left out.
  ASSERT_EQ(texts.size(), 5u);
  EXPECT_EQ(texts[0], text);
  EXPECT_EQ(texts[3], text);
  // 1024 - 1004 leaves 20 bytes; two of them are the zeros of this text and of the empty one, so
  // 18 characters remain.
  EXPECT_EQ(texts[4], std::string(1024 - 4 * 251 - 2, 'X'));
  EXPECT_EQ(z.machine.Read8(seen.ds, uint16_t(seen.si + 1023)), 0);
}

}  // namespace
}  // namespace zantic
