// The numeric evaluator seen from its entry: exact single-precision results
// (each operation rounds to a Real, zero has no sign), the errors with the
// offset of the token they name, the nesting limit, the literal forms and
// the conversions from Real to integers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "interpreter/builtins/eval_number.h"
#include "interpreter/builtins/eval_string.h"
#include "interpreter/core/errors.h"
#include "interpreter/core/numeric.h"
#include "interpreter/core/reentry.h"
#include "interpreter/core/statements.h"
#include "interpreter/core/tokenizer.h"
#include "test_interpreter.h"

namespace zantic {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

uint32_t Bits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

std::string Repeat(const std::string& piece, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += piece;
  return text;
}

struct Outcome {
  Real value = 0;
  int error = 0;        // the number raised, 0 for none
  uint16_t offset = 0;  // where the error struck, from the text's start
};

class Evaluator : public ::testing::Test {
 protected:
  // Each text takes the heap from where it stood at the start: long texts
  // one after another never run out of it.
  void Load(const std::string& text) {
    Release(t.z.heap, start);
    t.Load(text);
    EXPECT_NE(t.z.program.start, 0) << "no room for a text of " << text.size();
  }
  Outcome Number(const std::string& text) {
    Load(text);
    try {
      return {EvalNumber(t.z), 0, 0};
    } catch (const ProcessExit&) {
      return {0, t.z.error.number, t.Offset()};
    }
  }
  Outcome String(const std::string& text) {
    Load(text);
    char out[kStringWorkingSize];
    try {
      return {Real(EvalString(t.z, out)), 0, 0};
    } catch (const ProcessExit&) {
      return {0, t.z.error.number, t.Offset()};
    }
  }

  testing::TestInterpreter t;
  uint16_t start = Mark(t.z.heap);
};

// --- values --------------------------------------------------------------------

struct ValueCase {
  const char* text;
  float value;  // compared bit for bit: a zero must be the zero without sign
};

// Worked out with every intermediate rounded to single precision.
const ValueCase kValueCases[] = {
    // Rounding after each operation.
    {"0.1 + 0.2", 0.3f},  // 13421773 + 26843546 units of 2^-27 round to 0.3f
    {"4097 * 4097", 16785408.0f},  // 16785409 lies halfway: to the even neighbour
    {"16777216 + 1 + 1", 16777216.0f},
    {"16777216 + (1 + 1)", 16777218.0f},
    {"16777217", 16777216.0f},
    {"3 ^ 20", 3486784512.0f},  // 3486784401 to the nearest multiple of 256
    {"1 / 3", 0.333333343f},
    {"2 / 3", 0.666666687f},
    // Levels and associativity.
    {"2 ^ 3 ^ 2", 512},
    {"8 - 2 - 1", 5},
    {"-2 ^ 2", 4},
    {"2 ^ -2", 0.25f},
    {"2 ^ -1 ^ 2", 2},
    {"1 < 2 < 3", -1},
    {"NOT 1 = 2", -1},
    {"NOT 5", -6},
    {"1 OR 2 AND 0", 0},
    {"40000 AND 65535", -25536},
    {"5 EQV 3", -7},
    {"5 IMP 3", -5},
    {"7 \\ 2", 3},
    {"-7 \\ 2", -3},
    {"7.9 \\ 2.9", 3},
    {"7 % -2", 1},
    {"-7 % 2", -1},
    {"1E10 \\ 1", 1410065408.0f},
    {"-2147483648 \\ -1", 2147483648.0f},
    // Zero without sign.
    {"0 * -5", 0},
    {"-5 * 0", 0},
    {"0 / -5", 0},
    {"-0", 0},
    {"-(0)", 0},
    {"1E-30 * -1E-30", 0},
    {"-1E-30 / 1E30", 0},
    {"(-0.5) ^ 4095", 0},
    {"(-0.5) ^ 5001", 0},
    {"-1 \\ 2", 0},
    {"-1 % 1", 0},
    {"1E30 * 1E30 * 0", 0},
    // Beyond a Real without an error: multiplication, a literal.
    {"2 ^ 4095", kInf},
    {"(-2) ^ 4095", -kInf},
    {"10 ^ 40", kInf},
    {"2 ^ 128", kInf},
    {"2 ^ -4095", 0},
    {"1E39", kInf},
    {"-1E30 * 1E30", -kInf},
    // The exponential within the range of a Real.
    {"(-1) ^ 5001", -1},
    {"(-1) ^ 5000", 1},
    {"0.5 ^ 5000", 0},
    {"2 ^ 127.5", float(std::ldexp(std::sqrt(2.0), 127))},
    // Strings compared as unsigned bytes.
    {"\"ABC\" < \"ABD\"", -1},
    {"\"AB\" < \"ABC\"", -1},
    {"\"a\" > \"B\"", -1},
    {"CHR$(200) > \"A\"", -1},
    {"\"A\" + \"B\" = \"AB\" AND 3 > 2", -1},
};

TEST_F(Evaluator, ResultsAreRoundedRealsAndZeroHasNoSign) {
  for (const ValueCase& c : kValueCases) {
    Outcome o = Number(c.text);
    EXPECT_EQ(o.error, 0) << c.text;
    EXPECT_EQ(Bits(o.value), Bits(c.value)) << c.text << " gave " << o.value;
  }
}

// --- errors ----------------------------------------------------------------------

struct ErrorCase {
  const char* text;
  int error;
  uint16_t offset;  // of the token current when the error was raised
};

const ErrorCase kErrorCases[] = {
    {"", err::kSyntax, 0},
    {"--3", err::kSyntax, 1},
    {"1 + * 2", err::kSyntax, 4},
    {"NOT NOT 1", err::kSyntax, 4},
    {"1 + NOT 0", err::kSyntax, 4},
    {"AND 1", err::kSyntax, 0},
    {")", err::kSyntax, 0},
    {"A$", err::kSyntax, 2},
    {"\"A\" < 5", err::kSyntax, 6},
    {"1 / 0", err::kDivisionByZero, 5},
    {"0 / 0", err::kDivisionByZero, 5},
    {"5 \\ 0.5", err::kDivisionByZero, 7},
    {"5 % 0.9", err::kDivisionByZero, 7},
    {"0 ^ 0", err::kIllegalFunctionCall, 5},
    {"0 ^ -1", err::kIllegalFunctionCall, 6},
    {"(-8) ^ (1 / 3)", err::kIllegalFunctionCall, 14},
    {"2 ^ 4096", err::kOverflow, 8},
    {"10 ^ 50.5", err::kOverflow, 9},
    {"2 ^ 128.5", err::kOverflow, 9},
    {"(-2) ^ 4097", err::kOverflow, 11},
    {"(1 + 2", kExpectedError, 6},
    {"ABS(X > 1)", kExpectedError, 6},
    {"Q(1)", err::kArrayUndefined, 0},
    {"ABCDEFGHI", err::kNameTooLong, 0},
};

TEST_F(Evaluator, ErrorsNameTheTokenCurrentWhenRaised) {
  for (const ErrorCase& c : kErrorCases) {
    Outcome o = Number(c.text);
    EXPECT_EQ(o.error, c.error) << c.text;
    EXPECT_EQ(o.offset, c.offset) << c.text;
  }
}

TEST_F(Evaluator, TheEndingTokenIsLeftUnread) {
  Load("2 * 3, 4");
  EXPECT_EQ(EvalNumber(t.z), 6);
  EXPECT_EQ(t.Offset(), 5);
  Scan(t.z);
  EXPECT_TRUE(t.z.token.IsDelimiter(','));
  Load("ABS(-2) + 1 : X");
  EXPECT_EQ(EvalNumber(t.z), 3);
  EXPECT_EQ(t.Offset(), 12);
}

// --- nesting ------------------------------------------------------------------------

struct NestingCase {
  std::string text;
  bool string;      // read by EvalString
  int error;        // 0: read to its end
  uint16_t offset;  // of the error
};

// One level for each Expression and each string expression entered: the
// thousandth is allowed, the next is error 7 at the token current there.
TEST_F(Evaluator, NestingBeyondTheLimitIsOutOfMemoryAndGivesItsLevelsBack) {
  ASSERT_EQ(kMaxExpressionNesting, 1000);
  const NestingCase cases[] = {
      {Repeat("(", 999) + "1" + Repeat(")", 999), false, 0, 0},
      {Repeat("(", 1000) + "1" + Repeat(")", 1000), false, err::kOutOfMemory, 1000},
      {Repeat("(", 30000) + "1", false, err::kOutOfMemory, 1000},
      {Repeat("2^", 20000) + "1", false, err::kOutOfMemory, 2000},
      {Repeat("-(", 20000) + "1", false, err::kOutOfMemory, 2000},
      {Repeat("ABS(", 5000) + "1", false, err::kOutOfMemory, 4000},
      // A string level and the expression of its argument: two levels each.
      {Repeat("(\"a\"=CHR$(", 3000) + "65", false, err::kOutOfMemory, 3331},
      {Repeat("UCASE$(", 999) + "\"a\"" + Repeat(")", 999), true, 0, 0},
      {Repeat("UCASE$(", 5000) + "\"a\"", true, err::kOutOfMemory, 6993},
  };
  for (const NestingCase& c : cases) {
    Outcome o = c.string ? String(c.text) : Number(c.text);
    EXPECT_EQ(o.error, c.error) << c.text.substr(0, 20) << "... of " << c.text.size();
    if (c.error != 0) {
      EXPECT_EQ(o.offset, c.offset) << c.text.substr(0, 20);
    }
    EXPECT_EQ(t.z.variables.nesting, 0);
  }
  EXPECT_EQ(Number("(((1)))").value, 1);
}

TEST_F(Evaluator, AUserFunctionThatCallsItselfEndsInOutOfMemory) {
  Load("DEF F(X) = F(X) + 1\r\nF(2)");
  Scan(t.z);
  ExecDef(t.z);
  EXPECT_EQ(t.Offset(), 21);  // the rest of the DEF line skipped
  try {
    (void)EvalNumber(t.z);
    ADD_FAILURE() << "no error";
  } catch (const ProcessExit&) {
    EXPECT_EQ(t.z.error.number, err::kOutOfMemory);
    EXPECT_EQ(t.Offset(), 13);  // the argument X of the innermost call
  }
  EXPECT_EQ(t.z.variables.nesting, 0);
}

// --- literals -----------------------------------------------------------------------

struct LiteralCase {
  const char* text;
  float value;
};

const LiteralCase kLiteralCases[] = {
    {"&HFFFF", 65535},  {"&H10000", 0},     {"&HFFFFF", 65535}, {"&h1g", 1},
    {"&17", 15},        {"&O17", 15},       {"&o17", 15},       {"&19", 1},
    {"&O8", 0},         {"&H", 0},          {"&", 0},           {"&177777", 65535},
    {"1.2.3", 1.2f},    {"1E+5", 100000},   {"1e-5", 1e-5f},    {".5", 0.5f},
    {"2E", 2},          {"1E+", 1},         {"5.", 5},          {".", 0},
    {"007", 7},         {"1234567", 1234567}, {"16777217", 16777216},
    {"123456789", 123456792}, {"1E39", kInf}, {"1E-50", 0},
};

TEST(NumberLiteral, TheLongestBeginningThatFormsANumber) {
  for (const LiteralCase& c : kLiteralCases) {
    Real value = NumberLiteralValue(c.text, int(std::strlen(c.text)));
    EXPECT_EQ(Bits(value), Bits(c.value)) << c.text << " gave " << value;
  }
  // Longer than a token's text holds: still a number, and the bytes after
  // the token are never read.
  std::string big = "1" + std::string(400, '0');
  EXPECT_EQ(NumberLiteralValue(big.c_str(), int(big.size())), kInf);
  EXPECT_EQ(NumberLiteralValue("12345", 2), 12);
}

// --- conversions ----------------------------------------------------------------------

TEST(Conversions, TruncationTowardZeroWrapsModuloTheWidth) {
  const struct {
    double value;
    int32_t expected;
  } longs[] = {
      {2.9, 2},
      {-2.9, -2},
      {-0.5, 0},
      {2147483647.0, 2147483647},
      {2147483648.0, -2147483647 - 1},
      {-2147483648.0, -2147483647 - 1},
      {-2147483649.0, 2147483647},
      {4294967301.0, 5},
      {1e10, 1410065408},
      {-1e10, -1410065408},
      {std::nan(""), 0},
      {HUGE_VAL, 0},
      {-HUGE_VAL, 0},
  };
  for (const auto& c : longs) EXPECT_EQ(TruncLong(c.value), c.expected) << c.value;

  const struct {
    double value;
    int16_t expected;
  } ints[] = {
      {40000, -25536}, {65535, -1}, {65536, 0}, {-32769, 32767}, {-0.9, 0}, {70000.5, 4464},
  };
  for (const auto& c : ints) EXPECT_EQ(TruncInt(c.value), c.expected) << c.value;

  // A condition holds when the low 16 bits of its truncated value are not 0.
  EXPECT_FALSE(IsTrue(0.5f));
  EXPECT_FALSE(IsTrue(-0.5f));
  EXPECT_FALSE(IsTrue(65536.0f));
  EXPECT_TRUE(IsTrue(1.0f));
  EXPECT_TRUE(IsTrue(-1.0f));

  // Line targets round down.
  EXPECT_EQ(LineTarget(10.9f), 10);
  EXPECT_EQ(LineTarget(-0.5f), 65535);
  EXPECT_EQ(LineTarget(65536.0f), 0);
  EXPECT_EQ(LineTarget(65535.5f), 65535);
}

}  // namespace
}  // namespace zantic
