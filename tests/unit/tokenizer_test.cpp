/*
 * Checks how program text is cut into tokens and how keywords are looked up, against the two
 * interpreter profiles. The scan tests load a text into a fresh interpreter and call Scan
 * repeatedly; each call moves the text position on and leaves its result in the interpreter's one
 * token record, which therefore has to be checked before the next call. Tables of programs and
 * expected tokens drive the broad cases, and separate tests cover stepping back, errors and long
 * tokens. The keyword table tests check the order and index that group keywords by first letter,
 * then look up each keyword by its own text.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "interpreter/core/keyword_table.h"
#include "interpreter/core/reentry.h"
#include "interpreter/core/tokenizer.h"
#include "test_interpreter.h"

namespace zantic {
namespace {

// What one Scan call must leave in the token record. The text is the program's own spelling, so
// "PrInT" stays in mixed case although its code is that of PRINT.
struct Expected {
  TokenType type;
  // Keywords and two-character relations have their own codes, while names, numbers and most
  // punctuation have 0. At the end of text the code tells why it ended: 10 for the real end, a
  // bare line feed or Ctrl-Z, 0 for a character no token can begin with.
  int code;
  std::string text;
};

struct ScanCase {
  const char* program;
  std::vector<Expected> tokens;  // up to and including the first EndOfText
};

// Rows are independent, since each gets its own interpreter. A new row has to list its tokens
// without gaps, because the test calls Scan once for each listed token and compares by position.
const ScanCase kScanCases[] = {
    // Keywords in any case; a longer name is a variable.
    {"PRINT print PrInT PRINTX", {{TokenType::kCommand, 1, "PRINT"}, {TokenType::kCommand, 1, "print"},
                                  {TokenType::kCommand, 1, "PrInT"}, {TokenType::kVariable, 0, "PRINTX"},
                                  {TokenType::kEndOfText, 10, ""}}},
    // ABS( is the function; with a blank, ABS is a name and "(" a delimiter.
    {"ABS(X) ABS (X)", {{TokenType::kFunction, 201, "ABS("}, {TokenType::kVariable, 0, "X"},
                        {TokenType::kDelimiter, 0, ")"}, {TokenType::kVariable, 0, "ABS"},
                        {TokenType::kDelimiter, 0, "("}, {TokenType::kVariable, 0, "X"},
                        {TokenType::kDelimiter, 0, ")"}, {TokenType::kEndOfText, 10, ""}}},
    // REG and LINE take their "(" on a second lookup.
    {"REG REG( LINE LINE(", {{TokenType::kCommand, 97, "REG"}, {TokenType::kFunction, 184, "REG("},
                             {TokenType::kCommand, 80, "LINE"}, {TokenType::kCommand, 92, "LINE("},
                             {TokenType::kEndOfText, 10, ""}}},
    // A keyword without "(" followed by "(" keeps it apart.
    {"PRINT(", {{TokenType::kCommand, 1, "PRINT"}, {TokenType::kDelimiter, 0, "("}, {TokenType::kEndOfText, 10, ""}}},
    // Numbers: dots in any number, exponents with and without sign.
    {"1.2.3 1E+5 1e-5 2E .5", {{TokenType::kNumber, 0, "1.2.3"}, {TokenType::kNumber, 0, "1E+5"},
                               {TokenType::kNumber, 0, "1e-5"}, {TokenType::kNumber, 0, "2E"},
                               {TokenType::kNumber, 0, ".5"}, {TokenType::kEndOfText, 10, ""}}},
    {"&HFF &17 &o7", {{TokenType::kNumber, 0, "&HFF"}, {TokenType::kNumber, 0, "&17"},
                      {TokenType::kNumber, 0, "&o7"}, {TokenType::kEndOfText, 10, ""}}},
    // Arrays keep their parenthesis; string names their "$".
    {"A( A$( B$ C", {{TokenType::kVariable, 0, "A("}, {TokenType::kVariableString, 0, "A$("},
                     {TokenType::kVariableString, 0, "B$"}, {TokenType::kVariable, 0, "C"},
                     {TokenType::kEndOfText, 10, ""}}},
    // Relations: two-character codes, and =< as two tokens.
    {"X<>Y X<=Y X>=Y X=<Y", {{TokenType::kVariable, 0, "X"}, {TokenType::kDelimiter, 250, "<>"},
                             {TokenType::kVariable, 0, "Y"}, {TokenType::kVariable, 0, "X"},
                             {TokenType::kDelimiter, 253, "<="}, {TokenType::kVariable, 0, "Y"},
                             {TokenType::kVariable, 0, "X"}, {TokenType::kDelimiter, 254, ">="},
                             {TokenType::kVariable, 0, "Y"}, {TokenType::kVariable, 0, "X"},
                             {TokenType::kDelimiter, 61, "="}, {TokenType::kDelimiter, 251, "<"},
                             {TokenType::kVariable, 0, "Y"}, {TokenType::kEndOfText, 10, ""}}},
    // Line end, colon, apostrophe and "?".
    {"?:'\r\n", {{TokenType::kCommand, 1, "?"}, {TokenType::kDelimiter, 32, ":"}, {TokenType::kCommand, 23, "'"},
                 {TokenType::kDelimiter, 9, "\r\n"}, {TokenType::kEndOfText, 10, ""}}},
    // A string literal keeps LF and Ctrl-Z; its text has no quotes.
    {"\"a\nb\x1A\" +", {{TokenType::kQuote, 0, "a\nb\x1A"}, {TokenType::kDelimiter, 0, "+"},
                        {TokenType::kEndOfText, 10, ""}}},
    // A line feed without CR, and Ctrl-Z, end the text where a token begins.
    {"A\nB", {{TokenType::kVariable, 0, "A"}, {TokenType::kEndOfText, 10, ""}}},
    {"A\x1A", {{TokenType::kVariable, 0, "A"}, {TokenType::kEndOfText, 10, ""}}},
    // Any other character (a control code, a byte above 127) ends it too, code 0.
    {"A \x01", {{TokenType::kVariable, 0, "A"}, {TokenType::kEndOfText, 0, ""}}},
    {"A \x80", {{TokenType::kVariable, 0, "A"}, {TokenType::kEndOfText, 0, ""}}},
    // Tabs are blanks; punctuation is one character a token.
    {"\t+-*/\\^%,;#", {{TokenType::kDelimiter, 0, "+"}, {TokenType::kDelimiter, 0, "-"},
                       {TokenType::kDelimiter, 0, "*"}, {TokenType::kDelimiter, 0, "/"},
                       {TokenType::kDelimiter, 0, "\\"}, {TokenType::kDelimiter, 0, "^"},
                       {TokenType::kDelimiter, 0, "%"}, {TokenType::kDelimiter, 0, ","},
                       {TokenType::kDelimiter, 0, ";"}, {TokenType::kDelimiter, 0, "#"},
                       {TokenType::kEndOfText, 10, ""}}},
    // String functions and operators.
    {"LEFT$( SPC( NOT AND", {{TokenType::kFunctionString, 122, "LEFT$("}, {TokenType::kFunctionString, 137, "SPC("},
                             {TokenType::kFunction, 255, "NOT"}, {TokenType::kFunction, 244, "AND"},
                             {TokenType::kEndOfText, 10, ""}}},
    // ZTVER is found under Z.
    {"ztver", {{TokenType::kFunction, 227, "ztver"}, {TokenType::kEndOfText, 10, ""}}},
};

TEST(Tokenizer, ScansEachCaseIntoItsTokens) {
  for (const ScanCase& c : kScanCases) {
    testing::TestInterpreter t;
    t.Load(c.program);
    for (size_t i = 0; i < c.tokens.size(); ++i) {
      Scan(t.z);
      const Expected& e = c.tokens[i];
      // The checks below don't stop the test, so one wrong split can fail for the tokens after it
      // too; the program and token index show where the trouble began.
      SCOPED_TRACE(std::string(c.program) + " token " + std::to_string(i));
      EXPECT_EQ(int(t.z.token.type), int(e.type));
      EXPECT_EQ(t.z.token.code, e.code);
      // Built from pointer and length, so the comparison covers exactly the token, including
      // control characters inside a literal.
      EXPECT_EQ(std::string(t.z.token.text, t.z.token.length), e.text);
    }
  }
}

// The trace build's profile: 184 keywords, one REG, the lacking ones names,
// and a literal's first character taken as an operator.
const ScanCase kTraceScanCases[] = {
    {"REG REG( REG(1) LINE(", {{TokenType::kFunction, 184, "REG"}, {TokenType::kFunction, 184, "REG"},
                               {TokenType::kDelimiter, 0, "("}, {TokenType::kFunction, 184, "REG"},
                               {TokenType::kDelimiter, 0, "("}, {TokenType::kNumber, 0, "1"},
                               {TokenType::kDelimiter, 0, ")"}, {TokenType::kCommand, 92, "LINE("},
                               {TokenType::kEndOfText, 10, ""}}},
    {"ENDIF CWD$ EXISTS( INPUT$(", {{TokenType::kVariable, 0, "ENDIF"}, {TokenType::kVariableString, 0, "CWD$"},
                                    {TokenType::kVariable, 0, "EXISTS("}, {TokenType::kFunctionString, 142, "INPUT$("},
                                    {TokenType::kEndOfText, 10, ""}}},
};

// The same walk under the other profile. With its single REG keyword, "REG(" gives REG with code
// 184 and then a separate "(", where the default profile gives one token; "LINE(" stays whole in
// both.
TEST(Tokenizer, TheTraceProfileScansEachCaseIntoItsTokens) {
  for (const ScanCase& c : kTraceScanCases) {
    testing::TestInterpreter t(&kTraceProfile);
    t.Load(c.program);
    for (size_t i = 0; i < c.tokens.size(); ++i) {
      Scan(t.z);
      const Expected& e = c.tokens[i];
      SCOPED_TRACE(std::string(c.program) + " token " + std::to_string(i));
      EXPECT_EQ(int(t.z.token.type), int(e.type));
      EXPECT_EQ(t.z.token.code, e.code);
      EXPECT_EQ(std::string(t.z.token.text, t.z.token.length), e.text);
    }
  }
}

// The three literals begin with "+", "*" and a letter. Under the trace profile they must give add,
// multiply and none; the last also shows that the operator of the literal before it doesn't
// linger. Under the other profile all three give none.
TEST(Tokenizer, OnlyTheTraceProfileTakesALiteralsFirstCharacterForAnOperator) {
  for (const Profile* profile : {&kZanticProfile, &kTraceProfile}) {
    testing::TestInterpreter t(profile);
    t.Load("\"+\" \"*x\" \"a\"");
    Operator expected[] = {Operator::kAdd, Operator::kMultiply, Operator::kNone};
    for (Operator op : expected) {
      Scan(t.z);
      EXPECT_EQ(int(t.z.token.op), int(profile->operatorsByFirstCharacter ? op : Operator::kNone));
    }
  }
}

TEST(KeywordTable, TheTraceBuildsTableLacksSixteenKeywordsAndHasOneReg) {
  const KeywordSet& set = kTraceKeywords;
  ASSERT_EQ(set.count, 184);
  // The index has one slot more than there are letters, so that the group of Z also has an end:
  // letter n runs from index[n] up to, but not including, index[n + 1].
  EXPECT_EQ(set.index[26], 184);
  for (int letter = 0; letter < 26; ++letter) {
    // Starts at the second entry of the group and compares it with the one before, so groups of no
    // or one keyword need no check.
    for (int i = set.index[letter] + 1; i < set.index[letter + 1]; ++i) {
      EXPECT_LT(std::string(set.entries[i - 1].rest), std::string(set.entries[i].rest)) << i;
    }
  }
  for (int i = 0; i < set.count; ++i) {
    char text[16];
    int n = KeywordText(set, i, text, sizeof text);
    // A round trip: the text rebuilt from the table position must lead back to the code at that
    // position.
    EXPECT_EQ(LookupKeyword(set, text, n), set.entries[i].code) << text;
    // The statement dispatch for Command covers 1 to 93 only.
    if (set.entries[i].code < 120) {
      EXPECT_LE(set.entries[i].code, 93) << text;
    }
  }
  for (const char* name : {"CHARPTR", "CMODE", "CWD$", "ENDIF", "EXISTS(", "EXITCMD", "EXITCODE", "FILESIZE",
                           "FINDFILE$(", "FINDNEXT$", "GLOCATE", "GPRINT", "INSTAT", "ISALTR", "ISRUN", "REG("}) {
    EXPECT_EQ(LookupKeyword(set, name, int(std::strlen(name))), 0) << name;
    // The lookup without a set uses the fuller table. Finding the name there proves it is a real
    // keyword, as a misspelt one would also give 0 above.
    EXPECT_NE(LookupKeyword(name, int(std::strlen(name))), 0) << name;
  }
  // The same three letters give the function's code here and the command's code 97 in the fuller
  // table, where only "REG(" has 184.
  EXPECT_EQ(LookupKeyword(set, "REG", 3), 184);
  EXPECT_EQ(LookupKeyword("REG", 3), 97);
  EXPECT_EQ(LookupKeyword(set, "INPUT$(", 7), 142);
}

TEST(Tokenizer, EndOfTextStaysWhereItIsAndUnreadGoesBack) {
  testing::TestInterpreter t;
  t.Load("  X");
  Scan(t.z);
  // The token starts at the X, past the two blanks, so Unread below goes back to offset 2 and not
  // to 0.
  EXPECT_EQ(t.z.token.start - t.z.program.start, 2);
  Unread(t.z);
  EXPECT_EQ(t.Offset(), 2);
  Scan(t.z);
  // The scan before this one reads X again; this one reaches the end of the text, and one more
  // must not move the position.
  Scan(t.z);
  uint16_t at = t.z.textPosition;
  Scan(t.z);
  EXPECT_EQ(t.z.textPosition, at);
  EXPECT_EQ(t.z.token.type, TokenType::kEndOfText);
}

// One text breaks off at a line end and the other at the end of the program; both must fail alike.
TEST(Tokenizer, UnterminatedStringIsSyntaxErrorAtItsQuote) {
  for (const char* program : {"A$=\"abc\r\n", "A$=\"abc"}) {
    testing::TestInterpreter t;
    t.Load(program);
    Scan(t.z);
    Scan(t.z);
    // The first two scans took A$ and "=", so the literal is third. The error record is still
    // readable after the throw.
    EXPECT_THROW(Scan(t.z), ProcessExit);
    EXPECT_EQ(t.z.error.number, 2);
    // A, $ and = fill offsets 0 to 2, which puts the opening quote at 3; the error points there
    // and not to where the text ran out.
    EXPECT_EQ(t.z.error.textOffset, 3);
  }
}

// Both lengths are above 255, so a length cut to one byte would show: 300 would become 44.
TEST(Tokenizer, LongTokensKeepTheirRealLength) {
  testing::TestInterpreter t;
  std::string name(300, 'A');
  std::string digits(400, '7');
  t.Load(name + " " + digits);
  Scan(t.z);
  EXPECT_EQ(t.z.token.type, TokenType::kVariable);
  EXPECT_EQ(t.z.token.length, 300);
  Scan(t.z);
  EXPECT_EQ(t.z.token.type, TokenType::kNumber);
  EXPECT_EQ(t.z.token.length, 400);
  EXPECT_EQ(std::string(t.z.token.text, 400), digits);
}

TEST(Tokenizer, ExpectReportsTheWantedCharacter) {
  testing::TestInterpreter t;
  t.Load("X");
  EXPECT_THROW(Expect(t.z, ')'), ProcessExit);
  // This error has no positive number as the syntax error has; the wanted character is kept in its
  // own field, and the message holds just the words that follow it.
  EXPECT_EQ(t.z.error.number, -1);
  EXPECT_EQ(t.z.error.expectedChar, ')');
  EXPECT_STREQ(t.z.error.message, " expected");
}

TEST(KeywordTable, IndexHasTwentySevenEntriesAndEachGroupIsSorted) {
  EXPECT_EQ(kKeywordIndex[0], 0);
  EXPECT_EQ(kKeywordIndex[26], kKeywordCount);
  for (int letter = 0; letter < 26; ++letter) {
    // Must hold before the order is checked: with a falling index the loop below would not run at
    // all, and an unsorted group would pass unseen.
    ASSERT_LE(kKeywordIndex[letter], kKeywordIndex[letter + 1]);
    for (int i = kKeywordIndex[letter] + 1; i < kKeywordIndex[letter + 1]; ++i) {
      EXPECT_LT(std::string(kKeywords[i - 1].rest), std::string(kKeywords[i].rest)) << i;
    }
  }
  // No keyword begins with J, Q or Y.
  for (int letter : {'J' - 'A', 'Q' - 'A', 'Y' - 'A'}) {
    // Equal neighbours mean an empty group; for Q, letter 16, slots 16 and 17 hold the same
    // position.
    EXPECT_EQ(kKeywordIndex[letter], kKeywordIndex[letter + 1]) << char('A' + letter);
  }
}

TEST(KeywordTable, EveryKeywordIsFoundByItsOwnTextInAnyCase) {
  // One counter for each value up to 255, the code of NOT.
  int perCode[256] = {};
  for (int i = 0; i < kKeywordCount; ++i) {
    char text[32];
    int n = KeywordText(i, text, sizeof text);
    EXPECT_EQ(LookupKeyword(text, n), kKeywords[i].code) << text;
    // Lowers the letters in place; "$" and "(" have no lower case, so the length n still holds.
    for (int j = 0; j < n; ++j) text[j] = char(std::tolower(static_cast<unsigned char>(text[j])));
    EXPECT_EQ(LookupKeyword(text, n), kKeywords[i].code) << text;
    ++perCode[kKeywords[i].code];
  }
  // END and SYSTEM share code 13; every other code belongs to one keyword.
  EXPECT_EQ(perCode[13], 2);
  // No keyword may have these codes. The scan cases expect 9 for a line end and 10 for the end of
  // text, and 32 for a colon.
  for (int code : {9, 10, 24, 32, 73, 139, 249}) EXPECT_EQ(perCode[code], 0) << code;
  // A keyword at the start of a longer name is no match; the whole text has to agree.
  EXPECT_EQ(LookupKeyword("PRINTX", 6), 0);
  // J has an empty group, so this lookup has no entry to compare with and must still give 0.
  EXPECT_EQ(LookupKeyword("JUMP", 4), 0);
}

}  // namespace
}  // namespace zantic
