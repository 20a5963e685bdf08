// The tokenizer: reads the next token from TextPosition in the program text
// into the single current Token. The program text is the one truth: what
// is derived from it (the token cache, the compiled expressions of
// expression_code.h, the decoded statements of statement_records.h) belongs
// to one generation of the cache and is dropped whenever the text is written.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "interpreter/core/limits.h"

namespace zantic {

struct Interpreter;

enum class TokenType : uint8_t {
  kEndOfText = 0,
  kDelimiter = 1,
  kVariable = 2,
  kNumber = 3,
  kCommand = 4,
  kQuote = 6,
  kFunction = 11,
  kVariableString = 12,  // Variable$
  kFunctionString = 13,  // Function$
};

// TokenCodes: keywords (KeywordTable), delimiters and the two text ends.
namespace tc {
enum : uint8_t {
  kNone = 0,
  kPrint = 1, kInput = 2, kIf = 3, kThen = 4, kFor = 5, kNext = 6, kTo = 7, kGoto = 8,
  kLineEnd = 9, kEndOfText = 10,
  kGosub = 11, kReturn = 12, kEnd = 13, kDial = 14, kOff = 15, kBox = 16, kLocate = 17,
  kCls = 18, kSwap = 19, kBeep = 20, kTron = 21, kTroff = 22, kRem = 23, kRandomize = 25,
  kStep = 26, kOn = 27, kErrwin = 28, kPset = 29, kSound = 30, kAlarm = 31, kColon = 32,
  kLet = 33, kElse = 34, kStop = 35, kStatus = 36, kTick = 37, kRefresh = 38, kClick = 39,
  kDef = 40, kSeg = 41, kPoke = 42, kPrinter = 43, kLprint = 44, kDisplay = 45,
  kVlocate = 46, kVmove = 47, kFormfeed = 48, kPrtsc = 49, kWait = 50, kOut = 51, kDim = 52,
  kRead = 53, kRestore = 54, kData = 55, kPgshow = 56, kPgload = 57, kPgsave = 58,
  kIncr = 59, kDecr = 60, kError = 61, kResume = 62, kEval = 63, kUsing = 64, kChain = 65,
  kRun = 66, kMkdir = 67, kChdir = 68, kKill = 69, kRmdir = 70, kBload = 71, kBsave = 72,
  kCall = 74, kInterrupt = 75, kShell = 76, kOpen = 77, kClose = 78, kWrite = 79,
  kLine = 80, kNumfmt = 81, kRepeat = 82, kUntil = 83, kWhile = 84, kWend = 85,
  kScrsave = 86, kScrload = 87, kLpchr = 88, kComset = 89, kComout = 90, kInvert = 91,
  kLineGraphic = 92, kSsize = 93, kEndif = 94, kExitcmd = 95, kExitcode = 96, kReg = 97,
  kGprint = 98, kGlocate = 99, kCmode = 100,

  kDateS = 120, kInkeyS = 121, kLeftS = 122, kRightS = 123, kTimeS = 124, kChrS = 125,
  kHexS = 126, kOctS = 127, kSpaceS = 128, kStrS = 129, kStringS = 130, kMidS = 131,
  kBinS = 132, kCommandS = 133, kUcaseS = 134, kLcaseS = 135, kWksreadS = 136, kSpc = 137,
  kTab = 138, kLtrimS = 140, kRtrimS = 141, kInputS = 142, kPasswordS = 143, kArgS = 144,
  kReverseS = 145, kErmsgS = 146, kEditS = 147, kFindfileS = 148, kFindnextS = 149,
  kCwdS = 150,

  kCharptr = 176, kFilesize = 177, kExists = 178, kInstat = 179, kIsrun = 180,
  kIsaltr = 181, kProgloc = 182, kScreen = 183, kRegFunction = 184, kCeil = 185,
  kEradr = 186, kFreefile = 187, kArgc = 188, kDosver = 189, kShift = 190, kComstat = 191,
  kComin = 192, kRad = 193, kDeg = 194, kTanh = 195, kSinh = 196, kCosh = 197, kAsin = 198,
  kAcos = 199, kVal = 200, kAbs = 201, kRnd = 202, kSgn = 203, kCsrlin = 204, kPos = 205,
  kPoint = 206, kPeek = 207, kGetdisplay = 208, kVpos = 209, kVcsrlin = 210, kLpos = 211,
  kAtn = 212, kLog = 213, kExp = 214, kFix = 215, kInt = 216, kCos = 217, kSin = 218,
  kSqr = 219, kTan = 220, kTimer = 221, kInp = 222, kPort = 223, kRomver = 224,
  kRand = 225, kFre = 226, kZtver = 227, kErr = 228, kErl = 229, kVarseg = 230,
  kVarptr = 231, kPi = 232, kTrue = 233, kFalse = 234, kWksread = 235, kWkstype = 236,
  kEof = 237, kLen = 238, kAsc = 239, kInstr = 240, kMenu = 241, kDms = 242, kMsd = 243,
  kAnd = 244, kOr = 245, kXor = 246, kEqv = 247, kImp = 248,
  kNotEqual = 250, kLess = 251, kGreater = 252, kLessEqual = 253, kGreaterEqual = 254,
  kNot = 255,
  kEqual = 61,
};
}  // namespace tc

// The binary operators of numeric expressions, by their binding level:
// 1 logical, 3 relation, 4 sum, 5 term, 6 power. A token that is no binary
// operator has kNone (level 0).
enum class Operator : uint8_t {
  kNone, kAnd, kOr, kXor, kEqv, kImp,
  kEqual, kNotEqual, kLess, kGreater, kLessEqual, kGreaterEqual,
  kAdd, kSubtract, kMultiply, kDivide, kIntegerDivide, kModulo, kPower,
};
constexpr uint8_t kOperatorLevel[] = {0, 1, 1, 1, 1, 1, 3, 3, 3, 3, 3, 3, 4, 4, 5, 5, 5, 5, 6};

// What a scan found besides the token's text.
struct TokenHead {
  uint16_t length = 0;  // the real length (may exceed the text kept)
  TokenType type = TokenType::kEndOfText;
  uint8_t code = 0;
  uint16_t start = 0;  // where the token began, after blanks
  uint16_t textFrom = 0;  // where its text stands in the data segment
  Operator op = Operator::kNone;
  // What earlier runs of the same statement worked out, while the text is
  // unchanged: a number's value, a name's VariableTable slot (valid in the
  // VariableTable generation it was found in).
  bool hasValue = false;
  int16_t slot = -1;
  float value = 0;
  uint32_t slotGeneration = 0;
  // A number that stands alone as a line target: the LinePosition it leads to
  // (the LabelTable changes only with the text, which drops the cache). A
  // THEN: where the search of its false one-line IF ends.
  uint16_t linePosition = 0;
};

// The single current token, overwritten by every scan.
struct Token : TokenHead {
  // The token's characters where they stand in the data segment (case kept;
  // a quote's content without its quotes; CR and the byte after it for a
  // line end), `length` of them, not zero-terminated.
  const char* text = "";
  int32_t cacheKey = -1;  // the token cache entry this token came from or went to

  bool Is(char c) const { return length >= 1 && text[0] == c; }
  bool IsDelimiter(char c) const { return type == TokenType::kDelimiter && length == 1 && text[0] == c; }
};

// What a scan of the program text found at a position, so that the same
// scan need not be done again while the text is unchanged. Entries belong to
// one generation; the generation moves on whenever the program is loaded or
// the machine reports a write into the text, which drops them all at once.
struct TokenCacheEntry {
  uint32_t generation = 0;
  uint16_t next = 0;
  TokenHead head;
  // The compiled expression that begins here (ExpressionCodes), 0 for none yet.
  uint32_t expression = 0;
  // The decoded statement that begins here (StatementRecords), 0 for none yet.
  uint32_t statement = 0;
};
struct TokenCache {
  // Zeroed memory from the system (no page touched until used): an entry of
  // generation 0 is never valid.
  struct FreeEntries {
    void operator()(TokenCacheEntry* entries) const { std::free(entries); }
  };
  std::unique_ptr<TokenCacheEntry[], FreeEntries> entries{
      static_cast<TokenCacheEntry*>(std::calloc(0x10000, sizeof(TokenCacheEntry)))};
  uint32_t generation = 1;
  uint32_t seenWrites = 0;
  uint16_t textStart = 0;
  uint32_t textLength = 0;  // the text and its two zero bytes; 0: nothing cached
};

// A new program text stands from `start` on (length bytes and two zeros).
void ResetTokenCache(Interpreter& z, uint16_t start, uint32_t length);
// Keeps a number token's value, or a name token's slot, with its cache entry.
void RememberValue(Interpreter& z, float value);
void RememberSlot(Interpreter& z, int slot);

// Reads the next token from TextPosition and advances past it. The common
// case, a token the cache holds, is inline (interpreter.h); ScanMiss does
// the rest.
inline void Scan(Interpreter& z);
void ScanMiss(Interpreter& z);
// TextPosition := the start of the current token.
void Unread(Interpreter& z);
// Scans a token and requires its first character to be c (else "c expected").
inline void Expect(Interpreter& z, char c);
// The same test on the current token, without scanning.
inline void ExpectCurrent(Interpreter& z, char c);
// The "c expected" error.
[[noreturn]] void RaiseExpected(Interpreter& z, char c);
// Steps TextPosition to just past the next line feed (REM, DATA, skipped lines);
// stops at the end of the text.
void SkipLine(Interpreter& z);

}  // namespace zantic
