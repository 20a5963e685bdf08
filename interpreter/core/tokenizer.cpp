/*
 * Turns the characters at TextPosition into the single current Token, either by scanning them or
 * by replaying what an earlier scan from the same position stored. ScanMiss chooses: positions
 * inside the program text go through the cache, and others go straight to ScanText. Cache entries
 * count only in the current generation, which moves on when a new text is set and when the
 * machine's count of watched writes has changed. RememberValue and RememberSlot later add
 * evaluated results to the entry that the token's cacheKey names.
 */
#include "interpreter/core/tokenizer.h"

#include <cstring>

#include "interpreter/core/errors.h"
#include "interpreter/core/interpreter.h"
#include "interpreter/core/keyword_table.h"

namespace zantic {

namespace {

constexpr uint8_t kCtrlZ = 0x1A;

// Character classes of plain ASCII.
enum CharClass : uint8_t { kOther, kLetter, kDigit, kPunct, kBlank };

// Bytes not listed stay kOther through the zeroed array: control characters, the terminating zero
// and everything from 0x7F up. The underscore (0x5F) falls in a punctuation range, so it ends a
// name.
constexpr auto MakeClasses() {
  std::array<uint8_t, 256> classes{};
  for (int c = 'A'; c <= 'Z'; ++c) classes[c] = kLetter;
  for (int c = 'a'; c <= 'z'; ++c) classes[c] = kLetter;
  for (int c = '0'; c <= '9'; ++c) classes[c] = kDigit;
  for (int c = 0x21; c <= 0x2F; ++c) classes[c] = kPunct;
  for (int c = 0x3A; c <= 0x40; ++c) classes[c] = kPunct;
  for (int c = 0x5B; c <= 0x60; ++c) classes[c] = kPunct;
  for (int c = 0x7B; c <= 0x7E; ++c) classes[c] = kPunct;
  classes[' '] = kBlank;
  classes['\t'] = kBlank;
  return classes;
}
constexpr std::array<uint8_t, 256> kClasses = MakeClasses();

inline bool IsDigit(uint8_t c) { return kClasses[c] == kDigit; }
inline bool IsAlnum(uint8_t c) { return kClasses[c] == kLetter || kClasses[c] == kDigit; }

// The token's text is where it stands in the data segment: a character
// taken only lengthens it.
inline void Put(Token& t, uint8_t c) {
  (void)c;
  ++t.length;
}

// Relations are missing here because ScanText sets them itself, where < and > may take a second
// character.
Operator ArithmeticOperator(uint8_t c) {
  switch (c) {
    case '+': return Operator::kAdd;
    case '-': return Operator::kSubtract;
    case '*': return Operator::kMultiply;
    case '/': return Operator::kDivide;
    case '\\': return Operator::kIntegerDivide;
    case '%': return Operator::kModulo;
    case '^': return Operator::kPower;
    default: return Operator::kNone;
  }
}

// The numeric ranges of the tc codes carry the type, so a new code must be placed in the right
// one: MID$ (131) gives kFunctionString, LEN (238) kFunction. The word operators, such as AND
// (244), come out as kFunction too.
TokenType TypeForCode(uint8_t code, bool stringName) {
  if (code == 0) return stringName ? TokenType::kVariableString : TokenType::kVariable;
  if (code < 120) return TokenType::kCommand;
  if (code < 170) return TokenType::kFunctionString;
  return TokenType::kFunction;
}

void ScanName(Interpreter& z, Token& t, uint16_t& p) {
  const uint8_t* ds = z.ds;
  bool stringName = false;
  while (IsAlnum(ds[p])) Put(t, ds[p++]);
  if (ds[p] == '$') {
    Put(t, ds[p++]);
    stringName = true;
  }
  uint8_t code = 0;
  const char* text = reinterpret_cast<const char*>(ds + t.start);
  // No keyword is longer than 10 characters.
  const KeywordSet& keywords = *z.profile.keywords;
  // A single letter is never looked up here, so it stays a variable name.
  if (t.length >= 2 && t.length <= 16) code = LookupKeyword(keywords, text, t.length);
  // REG (97) exists only in zantic's table: the trace build's REG (184) is
  // never looked up again.
  if (ds[p] == '(' && (code == 0 || code == tc::kReg || code == tc::kLine)) {
    Put(t, ds[p++]);
    code = t.length <= 16 ? LookupKeyword(keywords, text, t.length) : 0;
  }
  t.code = code;
  t.type = TypeForCode(code, stringName);
  // Relies on both enums listing the five operators in the same order: XOR is 246, two past AND,
  // and gives Operator 1 + 2 = 3, kXor.
  if (code >= tc::kAnd && code <= tc::kImp) t.op = Operator(uint8_t(Operator::kAnd) + (code - tc::kAnd));
}

// Only the extent is found here, with no check of the form: 1.2.3 is one token, and an E directly
// after the digits is taken even when no exponent follows.
void ScanNumber(Token& t, const uint8_t* ds, uint16_t& p) {
  while (IsDigit(ds[p]) || ds[p] == '.') Put(t, ds[p++]);
  if (ds[p] == 'E' || ds[p] == 'e') {
    Put(t, ds[p++]);
    if (ds[p] == '+' || ds[p] == '-') Put(t, ds[p++]);
    while (IsDigit(ds[p])) Put(t, ds[p++]);
  }
  t.type = TokenType::kNumber;
}

}  // namespace

void ResetTokenCache(Interpreter& z, uint16_t start, uint32_t length) {
  TokenCache& cache = z.tokenCache;
  // Moving the generation on invalidates every older entry without touching the table.
  ++cache.generation;
  cache.textStart = start;
  cache.textLength = length + 2;
  // The trace build at level C reports every token read: nothing is cached.
  if (z.trace.level >= kTokenLevel) cache.textLength = 0;
  z.machine.Watch(Machine::Linear(kDataSegment, start), length + 2);
  cache.seenWrites = z.machine.WatchedWrites();
}

namespace {

// The token of a cache entry: its text is copied from the program text.
void Restore(Interpreter& z, const TokenCacheEntry& e, int32_t key) {
  Token& t = z.token;
  // Copying through the base brings back a remembered value or slot as well; text and cacheKey lie
  // outside the head and are set separately.
  static_cast<TokenHead&>(t) = e.head;
  t.cacheKey = key;
  t.text = reinterpret_cast<const char*>(z.ds + e.head.textFrom);
  z.textPosition = e.next;
}

void ScanText(Interpreter& z);

// A scan of text the cache does not hold yet: the token is kept for next time.
[[gnu::noinline]] void ScanAndRemember(Interpreter& z, TokenCacheEntry& e, uint16_t p) {
  // The scan comes first because it may raise on an unclosed quote, and the entry must not be
  // stamped valid then. It also resets cacheKey to -1, so the key is set afterwards.
  ScanText(z);
  Token& t = z.token;
  {
    e.generation = z.tokenCache.generation;
    e.next = z.textPosition;
    e.head = t;
    // These refer to code compiled for an earlier generation and must not survive into this one.
    e.expression = 0;
    e.statement = 0;
    t.cacheKey = p;
  }
}

[[gnu::noinline]] void NoteTextWrites(Interpreter& z) {
  z.tokenCache.seenWrites = z.machine.WatchedWrites();
  ++z.tokenCache.generation;
}

}  // namespace

void ScanMiss(Interpreter& z) {
  TokenCache& cache = z.tokenCache;
  uint16_t p = z.textPosition;
  // The unsigned difference tests both ends at once: with textStart 1000, position 990 wraps to
  // 65526 and falls outside a shorter text.
  if (uint16_t(p - cache.textStart) < cache.textLength) {
    // Must come before the entry is looked at, or a token from overwritten text would still pass
    // as current.
    if (z.machine.WatchedWrites() != cache.seenWrites) NoteTextWrites(z);
    TokenCacheEntry& e = cache.entries[p];
    if (e.generation == cache.generation) {
      Restore(z, e, p);
    } else {
      ScanAndRemember(z, e, p);
    }
    return;
  }
  ScanText(z);
  if (z.trace.level >= kTokenLevel) TraceToken(z);
}

void RememberValue(Interpreter& z, float value) {
  // A negative key marks a token scanned outside the cache, which has no entry to update.
  // Otherwise the token must still be the one the value was read from.
  if (z.token.cacheKey < 0) return;
  TokenCacheEntry& e = z.tokenCache.entries[size_t(z.token.cacheKey)];
  e.head.value = value;
  e.head.hasValue = true;
}

void RememberSlot(Interpreter& z, int slot) {
  if (z.token.cacheKey < 0) return;
  TokenCacheEntry& e = z.tokenCache.entries[size_t(z.token.cacheKey)];
  e.head.slot = int16_t(slot);
  // Stored with the slot so that a reader can tell when the VariableTable has since moved on.
  e.head.slotGeneration = z.variables.generation;
}

namespace {

[[gnu::noinline]] void ScanText(Interpreter& z) {
  Token& t = z.token;
  const uint8_t* ds = z.ds;
  uint16_t p = z.textPosition;
  // The Token is reused, so each field is reset or a previous operator or slot would leak into
  // this one. The type stays kEndOfText unless a branch below sets it.
  t.code = 0;
  t.type = TokenType::kEndOfText;
  t.length = 0;
  t.op = Operator::kNone;
  t.hasValue = false;
  t.slot = -1;
  t.slotGeneration = 0;
  t.linePosition = 0;
  t.cacheKey = -1;
  while (kClasses[ds[p]] == kBlank) ++p;
  t.start = p;
  uint8_t c = ds[p];
  switch (kClasses[c]) {
    case kLetter:
      ScanName(z, t, p);
      break;
    case kDigit:
      ScanNumber(t, ds, p);
      break;
    default:
      switch (c) {
        case '.':
          ScanNumber(t, ds, p);
          break;
        case '\r':
          // A line end steps over the CR and the byte after it, but never
          // over the zero that ends a text (an EVAL string ending in a CR).
          t.length = 2;
          t.code = tc::kLineEnd;
          t.type = TokenType::kDelimiter;
          p = uint16_t(p + (ds[uint16_t(p + 1)] == 0 ? 1 : 2));
          break;
        case ':':
          Put(t, c);
          ++p;
          t.code = tc::kColon;
          t.type = TokenType::kDelimiter;
          break;
        case '\'':
          Put(t, c);
          ++p;
          t.code = tc::kRem;
          t.type = TokenType::kCommand;
          break;
        case '=':
          Put(t, c);
          ++p;
          t.code = tc::kEqual;
          t.type = TokenType::kDelimiter;
          t.op = Operator::kEqual;
          break;
        case '<':
          Put(t, c);
          ++p;
          // Pairs must be adjacent and in this order: =< is read as two tokens.
          if (ds[p] == '>') {
            Put(t, ds[p++]);
            t.code = tc::kNotEqual;
            t.op = Operator::kNotEqual;
          } else if (ds[p] == '=') {
            Put(t, ds[p++]);
            t.code = tc::kLessEqual;
            t.op = Operator::kLessEqual;
          } else {
            t.code = tc::kLess;
            t.op = Operator::kLess;
          }
          t.type = TokenType::kDelimiter;
          break;
        case '>':
          Put(t, c);
          ++p;
          if (ds[p] == '=') {
            Put(t, ds[p++]);
            t.code = tc::kGreaterEqual;
            t.op = Operator::kGreaterEqual;
          } else {
            t.code = tc::kGreater;
            t.op = Operator::kGreater;
          }
          t.type = TokenType::kDelimiter;
          break;
        case '?':
          Put(t, c);
          ++p;
          t.code = tc::kPrint;
          t.type = TokenType::kCommand;
          break;
        case 0:
        case '\n':
        case kCtrlZ:
          // The end of the text: TextPosition stays, every further scan
          // returns the same token.
          t.code = tc::kEndOfText;
          break;
        case '"':
          // The opening quote is stepped over without being counted. For "AB" at 300, start is
          // 300, length 2, textFrom 301 and TextPosition ends at 304.
          ++p;
          while (ds[p] != '"') {
            if (ds[p] == '\r' || ds[p] == 0) {
              // The store at the end of the function is not reached when raising, so the position
              // is set here.
              z.textPosition = p;
              RaiseError(z, err::kSyntax);
            }
            Put(t, ds[p++]);
          }
          ++p;
          t.type = TokenType::kQuote;
          // The trace build takes a literal that begins with an operator's
          // character for that operator.
          if (z.profile.operatorsByFirstCharacter && t.length > 0) t.op = ArithmeticOperator(ds[t.start + 1]);
          break;
        case '&':
          Put(t, c);
          ++p;
          while (IsAlnum(ds[p])) Put(t, ds[p++]);
          t.type = TokenType::kNumber;
          break;
        default:
          // Punctuation that is no arithmetic operator, such as a comma, keeps kNone. For the
          // remaining characters p does not move, so a further scan stops at the same place.
          if (kClasses[c] == kPunct) {
            Put(t, c);
            ++p;
            t.type = TokenType::kDelimiter;
            t.op = ArithmeticOperator(c);
          }
          // Any other character ends the program where it stands.
          break;
      }
  }
  t.textFrom = uint16_t(t.start + (t.type == TokenType::kQuote ? 1 : 0));
  t.text = reinterpret_cast<const char*>(ds + t.textFrom);
  z.textPosition = p;
}

}  // namespace

// start lies after any blanks, so the next scan begins at the token itself.
void Unread(Interpreter& z) { z.textPosition = z.token.start; }

void RaiseExpected(Interpreter& z, char c) {
  z.error.expectedChar = c;
  RaiseError(z, kExpectedError);
}

// Looks at raw bytes, so colons and quotes do not stop it. Call it before the line end is scanned:
// past a CR LF it would skip the following line as well.
void SkipLine(Interpreter& z) {
  const uint8_t* ds = z.ds;
  uint16_t p = z.textPosition;
  while (ds[p] != '\n' && ds[p] != 0) ++p;
  if (ds[p] == '\n') ++p;
  z.textPosition = p;
}

}  // namespace zantic
