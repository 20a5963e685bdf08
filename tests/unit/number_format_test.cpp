// The format engine of NUMFMT, STR$( and PRINT USING: printf-style formats
// applied to one number or one text, with every format from a program safe.
#include "interpreter/builtins/number_format.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

namespace zantic {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct NumberCase {
  const char* format;
  double value;
  const char* expected;
};

struct StringCase {
  const char* format;
  const char* text;
  const char* expected;
};

std::string Number(std::string_view format, double value) {
  const FormattedText out = FormatNumber(CompileFormat(format, FormatKind::kNumber), value);
  return std::string(out.text, out.length);
}

std::string Text(std::string_view format, std::string_view text) {
  const FormattedText out = FormatString(CompileFormat(format, FormatKind::kString), text);
  return std::string(out.text, out.length);
}

void ExpectNumberCases(const NumberCase* cases, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    EXPECT_EQ(Number(cases[i].format, cases[i].value), cases[i].expected)
        << "format \"" << cases[i].format << "\" value " << cases[i].value;
  }
}

void ExpectStringCases(const StringCase* cases, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    EXPECT_EQ(Text(cases[i].format, cases[i].text), cases[i].expected)
        << "format \"" << cases[i].format << "\" text \"" << cases[i].text << "\"";
  }
}

// The default NumberFormat: six significant digits, trailing zeros dropped,
// the exponent form below 1e-4 and from 1e6 on, no space before a positive number.
TEST(NumberFormatTest, DefaultGeneralFormat) {
  static constexpr NumberCase kCases[] = {
      {"%g", 100000, "100000"},   {"%g", 1e6, "1e+06"},         {"%g", 3.14159, "3.14159"},
      {"%g", 1e-5, "1e-05"},      {"%g", 0.0001, "0.0001"},     {"%g", 5, "5"},
      {"%g", -2.5, "-2.5"},       {"%g", 0, "0"},               {"%g", -0.0, "-0"},
      {"%g", 999999, "999999"},   {"%g", -999999, "-999999"},   {"%g", 1234567, "1.23457e+06"},
      {"%g", 123456.7, "123457"}, {"%g", -1e6, "-1e+06"},       {"%g", 0.5, "0.5"},
      {"%g", kInf, "inf"},        {"%g", -kInf, "-inf"},        {"%g", kNaN, "nan"},
      {"%G", 1e-10, "1E-10"},     {"%G", 42, "42"},             {"%g", 1e38, "1e+38"},
  };
  ExpectNumberCases(kCases, std::size(kCases));
}

// The plain %g takes a shortcut for integers below a million; it must agree
// with C's own %g everywhere around the edges of that shortcut.
TEST(NumberFormatTest, GeneralShortcutAgreesWithPrintf) {
  const FormatSpec compiled = CompileFormat("%g", FormatKind::kNumber);
  const double values[] = {0,       -0.0,      1,         -1,        9,        10,
                           99999,   100000,    999998,    999999,    -999999,  1e6,
                           -1e6,    1000001,   999999.5,  999998.5,  0.5,      -0.5,
                           1e-300,  123456,    65535,     -32768,    2147483647.0};
  for (double value : values) {
    char expected[64];
    std::snprintf(expected, sizeof expected, "%g", value);
    EXPECT_EQ(Number("%g", value), expected) << value;
  }
  for (int i = -1100000; i <= 1100000; i += 997) {
    char expected[64];
    std::snprintf(expected, sizeof expected, "%g", static_cast<double>(i));
    const FormattedText out = FormatNumber(compiled, i);
    ASSERT_EQ(std::string(out.text, out.length), expected) << i;
  }
}

TEST(NumberFormatTest, FloatingConversionsAndFlags) {
  static constexpr NumberCase kCases[] = {
      {"% g", 5, " 5"},
      {"% g", -5, "-5"},
      {"%+g", 5, "+5"},
      {"%6.2f", 3.14159, "  3.14"},
      {"%-6.2f|", 3.14159, "3.14  |"},
      {"%06.2f", -3.14159, "-03.14"},
      {"%+.1f", 0.25, "+0.2"},
      {"%.0f", 2.5, "2"},
      {"%.0f", 3.5, "4"},
      {"%#.0f", 3, "3."},
      {"%f", 1.5, "1.500000"},
      {"%F", kInf, "INF"},
      {"%f", -kInf, "-inf"},
      {"%e", 12345.678, "1.234568e+04"},
      {"%.2E", 0.000123, "1.23E-04"},
      {"%10.3e", -1.0, "-1.000e+00"},
      {"%#g", 1, "1.00000"},
      {"%.3g", 3.14159, "3.14"},
      {"%10g|", 2.5, "       2.5|"},
      {"%-10g|", 2.5, "2.5       |"},
      {"%a", 1, "0x1p+0"},
      {"%A", 0.5, "0X1P-1"},
      {"%5.1f%%", 12.34, " 12.3%"},
      {"Total: %g items", 42, "Total: 42 items"},
      {"%'f", 1234567.5, "1234567.500000"},  // grouping never applied
  };
  ExpectNumberCases(kCases, std::size(kCases));
}

// d and i take the value truncated toward zero; NaN is 0 and values beyond
// the 64-bit range stop at its ends.
TEST(NumberFormatTest, SignedConversions) {
  static constexpr NumberCase kCases[] = {
      {"%d", 42, "42"},
      {"%i", 42, "42"},
      {"%d", 3.99, "3"},
      {"%d", -3.99, "-3"},
      {"%d", -0.5, "0"},
      {"%i", 1e10, "10000000000"},
      {"%d", kNaN, "0"},
      {"%d", kInf, "9223372036854775807"},
      {"%d", -kInf, "-9223372036854775808"},
      {"%d", 1e30, "9223372036854775807"},
      {"%d", -1e30, "-9223372036854775808"},
      {"%d", -9223372036854775808.0, "-9223372036854775808"},
      {"%5d", 42, "   42"},
      {"%-5d|", 42, "42   |"},
      {"%05d", -42, "-0042"},
      {"%+d", 7, "+7"},
      {"% d", 7, " 7"},
      {"%.3d", 7, "007"},
      {"%#d", 5, "5"},  // "#" is not defined for d: dropped
      {"%'d", 1234567, "1234567"},
      {"[%d]", -17, "[-17]"},
  };
  ExpectNumberCases(kCases, std::size(kCases));
}

// o u x X: values from 0 up truncated as unsigned 64-bit; negative values as
// the 32-bit pattern of their TruncLong (-1e10 keeps its low 32 bits, 2884901888).
TEST(NumberFormatTest, UnsignedConversions) {
  static constexpr NumberCase kCases[] = {
      {"%u", 42.7, "42"},
      {"%u", -1, "4294967295"},
      {"%x", -1, "ffffffff"},
      {"%X", 255, "FF"},
      {"%#x", 255, "0xff"},
      {"%#X", 255, "0XFF"},
      {"%o", 8, "10"},
      {"%#o", 8, "010"},
      {"%04x", 10, "000a"},
      {"%u", 1e10, "10000000000"},
      {"%u", -1e10, "2884901888"},
      {"%x", -1e10, "abf41c00"},
      {"%u", -65536, "4294901760"},
      {"%u", -0.5, "0"},
      {"%u", kNaN, "0"},
      {"%u", kInf, "18446744073709551615"},
      {"%u", 1e20, "18446744073709551615"},
      {"%u", -kInf, "0"},
      {"%+u", 5, "5"},
      {"% x", 5, "5"},
  };
  ExpectNumberCases(kCases, std::size(kCases));
}

// c: the low 8 bits of TruncLong as a character; the character 0 is left out
// but its padding stays.
TEST(NumberFormatTest, CharacterConversion) {
  static constexpr NumberCase kCases[] = {
      {"%c", 65, "A"},       {"%c", 65.9, "A"},   {"%c", 321, "A"},       {"%c", -191, "A"},
      {"%3c", 66, "  B"},    {"%-3c|", 67, "C  |"}, {"%03c", 65, "  A"},  {"%.5c", 65, "A"},
      {"%c", 0, ""},         {"[%3c]", 0, "[  ]"},  {"[%-3c]", 256, "[  ]"}, {"%c", kNaN, ""},
      {"x%cy", 32, "x y"},
  };
  ExpectNumberCases(kCases, std::size(kCases));
}

// The length modifiers are accepted and ignored: the engine picks the C type.
TEST(NumberFormatTest, LengthModifiersIgnored) {
  static constexpr NumberCase kCases[] = {
      {"%hhd", 300, "300"}, {"%hd", 70000, "70000"}, {"%ld", 12, "12"},    {"%lld", 12, "12"},
      {"%jd", 12, "12"},    {"%zd", 12, "12"},       {"%td", 12, "12"},    {"%qd", 12, "12"},
      {"%Lf", 1.5, "1.500000"}, {"%lf", 1.5, "1.500000"}, {"%hhx", 4095, "fff"},
      {"%lc", 65, "A"},     {"%Lg", 2.5, "2.5"},
  };
  ExpectNumberCases(kCases, std::size(kCases));
}

TEST(NumberFormatTest, StringConversions) {
  static constexpr StringCase kCases[] = {
      {"%s", "abc", "abc"},        {"%5s", "abc", "  abc"},   {"%-5s|", "abc", "abc  |"},
      {"%.2s", "abc", "ab"},       {"%5.1s", "abc", "    a"}, {"[%s]", "abc", "[abc]"},
      {"\"%s\"", "A", "\"A\""},    {"%s", "", ""},            {"%3s", "", "   "},
      {"%ls", "abc", "abc"},       {"%05s", "ab", "   ab"},   {"%+s", "ab", "ab"},
      {"%#s", "ab", "ab"},         {"% s", "ab", "ab"},       {"%.0s", "abc", ""},
      {"%2s", "abcdef", "abcdef"}, {"%% %s %%", "x", "% x %"}, {"%s", "100%", "100%"},
  };
  ExpectStringCases(kCases, std::size(kCases));
}

// A text is read only up to its given length: it need not end with a 0 byte.
TEST(NumberFormatTest, StringReadOnlyToItsLength) {
  const char text[] = {'a', 'b', 'c', 'd', 'e', 'f'};
  const FormatSpec compiled = CompileFormat("%s|%5s", FormatKind::kString);
  char out[32];
  EXPECT_EQ(ApplyString(compiled, text, 3, out, sizeof out), 4u);
  EXPECT_STREQ(out, "abc|");
  const FormatSpec padded = CompileFormat("%6s", FormatKind::kString);
  EXPECT_EQ(ApplyString(padded, text, 2, out, sizeof out), 6u);
  EXPECT_STREQ(out, "    ab");
  EXPECT_EQ(ApplyString(padded, text, 0, out, sizeof out), 6u);
  EXPECT_STREQ(out, "      ");
}

// Everything the engine cannot use prints nothing; the literal text around it
// is printed as written; the first usable conversion takes the value.
TEST(NumberFormatTest, UnusableNumberFormats) {
  static constexpr NumberCase kCases[] = {
      {"", 5, ""},
      {"hello", 5, "hello"},
      {"%%", 5, "%"},
      {"100%%", 5, "100%"},
      {"%d %d", 5, "5 "},
      {"%g and %f", 1.5, "1.5 and "},
      {"a%sb%dc", 5, "ab5c"},
      {"%n", 5, ""},
      {"x%ny", 5, "xy"},
      {"%n%d", 5, "5"},
      {"%hhn%d", 5, "5"},
      {"%s", 5, ""},
      {"<%s>", 5, "<>"},
      {"%*d", 5, ""},
      {"%-*d|", 5, "|"},
      {"%.*f", 5, ""},
      {"%*.*f", 5, ""},
      {"%*1$d", 5, ""},
      {"%1$d", 5, ""},
      {"%1$d %d", 5, " 5"},
      {"abc%", 5, "abc"},
      {"%", 5, ""},
      {"%5", 5, ""},
      {"%-", 5, ""},
      {"%.", 5, ""},
      {"%l", 5, ""},
      {"%5.2", 5, ""},
      {"%lll d", 5, " d"},
      {"%5%", 5, ""},
      {"%p", 5, ""},
      {"%m", 5, ""},
      {"%y", 5, ""},
      {"%C", 5, ""},
      {"%S", 5, ""},
      {"%Z", 5, ""},
      {"%I", 5, ""},
      {"%ID", 5, "D"},
      {"%%d", 5, "%d"},
      {"%%%d", 5, "%5"},
      {"%d%%%", 5, "5%"},
  };
  ExpectNumberCases(kCases, std::size(kCases));
}

TEST(NumberFormatTest, UnusableStringFormats) {
  static constexpr StringCase kCases[] = {
      {"%d", "abc", ""},    {"<%g>", "abc", "<>"},   {"%c", "abc", ""},     {"%s %s", "ab", "ab "},
      {"%d%s", "ab", "ab"}, {"%n", "ab", ""},         {"%n%s", "ab", "ab"}, {"%*s", "ab", ""},
      {"%.*s", "ab", ""},   {"%1$s", "ab", ""},       {"%", "ab", ""},      {"end%", "ab", "end"},
      {"%%", "ab", "%"},    {"plain", "ab", "plain"}, {"%S", "ab", ""},     {"%p", "ab", ""},
  };
  ExpectStringCases(kCases, std::size(kCases));
}

// Width and precision are cut to 350, the longest text, however many digits.
TEST(NumberFormatTest, WidthAndPrecisionCut) {
  EXPECT_EQ(Number("%10000d", 5), std::string(349, ' ') + "5");
  EXPECT_EQ(Number("%-10000d|", 5), "5" + std::string(349, ' ') + "|");
  EXPECT_EQ(Number("%99999999999999999999999999g", 5), std::string(349, ' ') + "5");
  EXPECT_EQ(Number("%.10000f", 1), "1." + std::string(350, '0'));
  EXPECT_EQ(Number("%.10000d", 7), std::string(349, '0') + "7");
  EXPECT_EQ(Number("%351d", 5), std::string(349, ' ') + "5");
  EXPECT_EQ(Number("%350d", 5), std::string(349, ' ') + "5");
  EXPECT_EQ(Number("%349d", 5), std::string(348, ' ') + "5");
  EXPECT_EQ(Number("%10000c", 65), std::string(349, ' ') + "A");
  EXPECT_EQ(Text("%10000s", "ab"), std::string(348, ' ') + "ab");
  const std::string longText(400, 'q');
  EXPECT_EQ(Text("%.10000s", longText), std::string(350, 'q'));
}

// NUMFMT takes formats of up to 20 characters.
TEST(NumberFormatTest, TwentyCharacterFormats) {
  static constexpr NumberCase kCases[] = {
      {"Value=%08.3f units!!", 3.14159, "Value=0003.142 units!!"},
      {"%%%%%%%%%%%%%%%%%%%d", 1, "%%%%%%%%%1"},
      {"x=%-+#20.10e (sci)!!", 1, "x=+1.0000000000e+00    (sci)!!"},
      {"Field:%20d||||||||||", -1, "Field:                  -1||||||||||"},
      {"%d%d%d%d%d%d%d%d%d%d", 7, "7"},
      {"%%%%%%%%%%%%%%%%%%%%", 7, "%%%%%%%%%%"},
  };
  for (const NumberCase& c : kCases) EXPECT_EQ(std::strlen(c.format), 20u) << c.format;
  ExpectNumberCases(kCases, std::size(kCases));
}

// Every output fits: the longest literal text and the longest conversion
// together are never cut by a FormattedText.
TEST(NumberFormatTest, FormattedTextHoldsTheLongestOutput) {
  const std::string literal(350, 'L');
  const std::string format = literal + "%+.350f";
  const FormattedText out = FormatNumber(CompileFormat(format, FormatKind::kNumber), -DBL_MAX);
  ASSERT_EQ(out.length, 350u + 661u);
  EXPECT_EQ(std::string(out.text, 350), literal);
  EXPECT_EQ(std::string(out.text + 350, 4), "-179");
  EXPECT_EQ(out.text[350 + 1 + 309], '.');
  EXPECT_EQ(out.text[out.length], '\0');
}

// Literal text beyond 350 characters is dropped, never stored past the compiled.
TEST(NumberFormatTest, LiteralTextBeyondTheLongestText) {
  const std::string format = std::string(400, 'a') + "%d" + std::string(10, 'b');
  EXPECT_EQ(Number(format, 5), std::string(350, 'a') + "5");
  const std::string after = "%d" + std::string(400, 'b');
  EXPECT_EQ(Number(after, 5), "5" + std::string(350, 'b'));
}

// A compiled of the other kind prints only its literal text.
TEST(NumberFormatTest, KindMismatchPrintsLiteralOnly) {
  char out[32];
  const FormatSpec numberSpec = CompileFormat("<%d>", FormatKind::kNumber);
  EXPECT_EQ(ApplyString(numberSpec, "ab", 2, out, sizeof out), 2u);
  EXPECT_STREQ(out, "<>");
  const FormatSpec stringSpec = CompileFormat("<%s>", FormatKind::kString);
  EXPECT_EQ(ApplyNumber(stringSpec, 5, out, sizeof out), 2u);
  EXPECT_STREQ(out, "<>");
}

// Output of every size from 0 up: the result is the full output cut to
// capacity - 1 characters and a 0 byte, and nothing past the capacity changes.
TEST(NumberFormatTest, CapacityNeverOverrun) {
  constexpr char kGuard = '\x5A';
  struct Case {
    const char* format;
    bool isString;
    double value;
    const char* text;
    const char* full;
  };
  static constexpr Case kCases[] = {
      {"%g", false, 3.14159, "", "3.14159"},
      {"%g", false, -123456, "", "-123456"},
      {"%d", false, -9876, "", "-9876"},
      {"ab%6.2fcd", false, 3.14159, "", "ab  3.14cd"},
      {"[%-5c]", false, 65, "", "[A    ]"},
      {"[%5c]", false, 0, "", "[    ]"},
      {"%#x!", false, 255, "", "0xff!"},
      {"literal only%n", false, 1, "", "literal only"},
      {"<%5s>", true, 0, "abc", "<  abc>"},
      {"%-6s|", true, 0, "abc", "abc   |"},
  };
  for (const Case& c : kCases) {
    const FormatSpec compiled =
        CompileFormat(c.format, c.isString ? FormatKind::kString : FormatKind::kNumber);
    const std::string full = c.full;
    for (size_t capacity = 0; capacity <= full.size() + 2; ++capacity) {
      char buffer[64];
      std::memset(buffer, kGuard, sizeof buffer);
      char* out = buffer + 8;
      const size_t length = c.isString ? ApplyString(compiled, c.text, std::strlen(c.text), out, capacity)
                                       : ApplyNumber(compiled, c.value, out, capacity);
      const size_t expectedLength = capacity == 0 ? 0 : std::min(full.size(), capacity - 1);
      ASSERT_EQ(length, expectedLength) << c.format << " capacity " << capacity;
      if (capacity > 0) {
        EXPECT_EQ(std::string(out, length), full.substr(0, length)) << c.format;
        EXPECT_EQ(out[length], '\0') << c.format << " capacity " << capacity;
      }
      for (size_t i = 0; i < 8; ++i) ASSERT_EQ(buffer[i], kGuard) << c.format;
      for (size_t i = 8 + capacity; i < sizeof buffer; ++i) {
        ASSERT_EQ(buffer[i], kGuard) << c.format << " capacity " << capacity << " byte " << i;
      }
    }
  }
}

// A big field into a small output: cut, never overrun.
TEST(NumberFormatTest, LargeFieldIntoSmallOutput) {
  char buffer[20];
  std::memset(buffer, 'Z', sizeof buffer);
  const FormatSpec compiled = CompileFormat("ab%.10000fcd", FormatKind::kNumber);
  EXPECT_EQ(ApplyNumber(compiled, 1e22, buffer, 10), 9u);
  EXPECT_STREQ(buffer, "ab1000000");
  for (size_t i = 10; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], 'Z');
}

// The compiled is parsed once and reused: applying it twice gives the same text,
// and it does not refer back to the format text.
TEST(NumberFormatTest, CompiledSpecIsSelfContained) {
  char format[] = "v=%5.1f;";
  const FormatSpec compiled = CompileFormat(format, FormatKind::kNumber);
  std::memset(format, 'X', sizeof format - 1);
  char out[32];
  EXPECT_EQ(ApplyNumber(compiled, 2.25, out, sizeof out), 8u);
  EXPECT_STREQ(out, "v=  2.2;");
  EXPECT_EQ(ApplyNumber(compiled, -10, out, sizeof out), 8u);
  EXPECT_STREQ(out, "v=-10.0;");
}

}  // namespace
}  // namespace zantic
