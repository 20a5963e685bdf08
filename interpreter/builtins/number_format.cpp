/*
 * Compiles a printf-like format text into a checked FormatSpec, then applies that spec to a number
 * or a string. CompileFormat gathers the literal characters and takes the first conversion that
 * suits the wanted kind; the snprintf text is rebuilt from table entries, so the caller's own
 * format text never reaches snprintf. ApplyNumber and ApplyString both go through ApplyFormat,
 * which writes the literal before the value, the value, and the literal after it. The append
 * helpers share one running length and cut what does not fit, keeping a byte for the terminator.
 */
#include "interpreter/builtins/number_format.h"

#include "interpreter/core/numeric.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace zantic {
namespace {

// One bit each, so that a single "&" with a letter's allowed set drops the flags it cannot take.
enum FlagBits : uint8_t {
  kFlagMinus = 1,
  kFlagPlus = 2,
  kFlagSpace = 4,
  kFlagHash = 8,
  kFlagZero = 16,
};

// One conversion as read from the format text.
struct ParsedConversion {
  uint8_t flags = 0;
  int width = 0;
  // -1 means none was given; snprintf treats a negative ".*" argument as an absent precision, so
  // it can be passed on unchanged.
  int precision = -1;
  bool usable = true;  // false: "*", an argument number, a bad or missing letter
  char letter = 0;
};

// What each conversion letter takes, and which flags C defines for it.
struct LetterRule {
  char letter;
  FormatKind kind;
  ConversionClass conversion;
  uint8_t allowedFlags;
};

// Flags missing from a letter's set are those C leaves undefined or without effect for it, such as
// "#" with d or "0" with s.
constexpr uint8_t kSignedFlags = kFlagMinus | kFlagPlus | kFlagSpace | kFlagZero;
constexpr uint8_t kUnsignedFlags = kFlagMinus | kFlagZero;
constexpr uint8_t kAlternateFlags = kFlagMinus | kFlagZero | kFlagHash;
constexpr uint8_t kFloatFlags = kFlagMinus | kFlagPlus | kFlagSpace | kFlagZero | kFlagHash;

// This is also the list of what may reach snprintf: a letter without an entry, such as n or p, is
// never accepted.
constexpr LetterRule kLetterRules[] = {
    {'d', FormatKind::kNumber, ConversionClass::kSigned, kSignedFlags},
    {'i', FormatKind::kNumber, ConversionClass::kSigned, kSignedFlags},
    {'o', FormatKind::kNumber, ConversionClass::kUnsigned, kAlternateFlags},
    {'u', FormatKind::kNumber, ConversionClass::kUnsigned, kUnsignedFlags},
    {'x', FormatKind::kNumber, ConversionClass::kUnsigned, kAlternateFlags},
    {'X', FormatKind::kNumber, ConversionClass::kUnsigned, kAlternateFlags},
    {'e', FormatKind::kNumber, ConversionClass::kFloat, kFloatFlags},
    {'E', FormatKind::kNumber, ConversionClass::kFloat, kFloatFlags},
    {'f', FormatKind::kNumber, ConversionClass::kFloat, kFloatFlags},
    {'F', FormatKind::kNumber, ConversionClass::kFloat, kFloatFlags},
    {'g', FormatKind::kNumber, ConversionClass::kFloat, kFloatFlags},
    {'G', FormatKind::kNumber, ConversionClass::kFloat, kFloatFlags},
    {'a', FormatKind::kNumber, ConversionClass::kFloat, kFloatFlags},
    {'A', FormatKind::kNumber, ConversionClass::kFloat, kFloatFlags},
    {'c', FormatKind::kNumber, ConversionClass::kChar, kFlagMinus},
    {'s', FormatKind::kString, ConversionClass::kString, kFlagMinus},
};

const LetterRule* FindLetterRule(char letter) {
  for (const LetterRule& rule : kLetterRules) {
    if (rule.letter == letter) return &rule;
  }
  return nullptr;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads digits at text[pos], saturating at kMaxFieldWidth so that no count of
// digits can overflow.
int ReadCount(std::string_view text, size_t& pos) {
  // Without any digit the result is 0 and pos stays put, so "%.f" gets precision 0, as in C.
  int value = 0;
  while (pos < text.size() && IsDigit(text[pos])) {
    value = value * 10 + (text[pos] - '0');
    if (value > kMaxFieldWidth) value = kMaxFieldWidth;
    ++pos;
  }
  return value;
}

// Passes over an "n$" argument number at text[pos] when there is one.
bool SkipArgumentNumber(std::string_view text, size_t& pos) {
  // pos moves only on a full match: in "%5d" the 5 is left in place to be read as the width.
  size_t end = pos;
  while (end < text.size() && IsDigit(text[end])) ++end;
  if (end == pos || end >= text.size() || text[end] != '$') return false;
  pos = end + 1;
  return true;
}

// A "*" width or precision, with its optional argument number: there is no
// value to take it from, so the conversion cannot be used.
bool SkipStar(std::string_view text, size_t& pos) {
  if (pos >= text.size() || text[pos] != '*') return false;
  ++pos;
  SkipArgumentNumber(text, pos);
  return true;
}

// The modifier is dropped because BuildConversionText supplies the size itself: "%hd", "%ld" and
// "%lld" all act as "%d".
void SkipLengthModifier(std::string_view text, size_t& pos) {
  if (pos >= text.size()) return;
  const char c = text[pos];
  // A doubled h or l must be tried first, or the second one would be taken for the conversion
  // letter.
  if ((c == 'h' || c == 'l') && pos + 1 < text.size() && text[pos + 1] == c) {
    pos += 2;
  } else if (c != '\0' && std::strchr("hlLqjzt", c) != nullptr) {
    ++pos;
  }
}

uint8_t FlagBit(char c) {
  switch (c) {
    case '-': return kFlagMinus;
    case '+': return kFlagPlus;
    case ' ': return kFlagSpace;
    case '#': return kFlagHash;
    // A zero ahead of the width is taken here, so "%05d" gives the zero flag and width 5.
    case '0': return kFlagZero;
    default: return 0;
  }
}

// Reads one conversion; text[pos] is the character after its "%". On return
// pos is past the conversion letter, or at the end of the text.
ParsedConversion ReadConversion(std::string_view text, size_t& pos) {
  ParsedConversion parsed;
  // Reading goes on after an unusable part so that the whole conversion is consumed; "%1$d" would
  // otherwise leave "d" behind as literal text.
  if (SkipArgumentNumber(text, pos)) parsed.usable = false;
  while (pos < text.size()) {
    const char c = text[pos];
    if (c == '\'') {  // digit grouping: accepted, never applied
      ++pos;
    } else if (uint8_t bit = FlagBit(c)) {
      parsed.flags |= bit;
      ++pos;
    } else {
      break;
    }
  }
  if (SkipStar(text, pos)) {
    parsed.usable = false;
  } else {
    parsed.width = ReadCount(text, pos);
  }
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    if (SkipStar(text, pos)) {
      parsed.usable = false;
    } else {
      parsed.precision = ReadCount(text, pos);
    }
  }
  SkipLengthModifier(text, pos);
  if (pos >= text.size()) {
    parsed.usable = false;  // a "%" with no letter after it
    return parsed;
  }
  parsed.letter = text[pos++];
  return parsed;
}

// Builds the snprintf conversion from checked parts: the flags C defines for
// the letter, "*" width and ".*" precision, and the C type the engine passes.
void BuildConversionText(FormatSpec& form, const LetterRule& rule, uint8_t flags) {
  // The longest text is a signed one with all four flags: "%", 4 flags, "*.*", "ll", the letter
  // and the 0 byte, 12 bytes that conversionText must hold. "%-8.3f" becomes "%-*.*f", with 8 and
  // 3 passed as arguments.
  char* p = form.conversionText;
  *p++ = '%';
  constexpr struct { uint8_t bit; char c; } kFlagChars[] = {
      {kFlagMinus, '-'}, {kFlagPlus, '+'}, {kFlagSpace, ' '}, {kFlagHash, '#'}, {kFlagZero, '0'}};
  for (const auto& flag : kFlagChars) {
    if (flags & flag.bit) *p++ = flag.c;
  }
  *p++ = '*';
  *p++ = '.';
  *p++ = '*';
  // "ll" must match the long long types that ToSigned and ToUnsigned return; a double or a text
  // pointer takes no modifier.
  if (rule.conversion == ConversionClass::kSigned || rule.conversion == ConversionClass::kUnsigned) {
    *p++ = 'l';
    *p++ = 'l';
  }
  *p++ = rule.letter;
  *p = '\0';
}

void AcceptConversion(FormatSpec& form, const ParsedConversion& parsed, const LetterRule& rule,
                      uint16_t prefixLength) {
  // The shortcuts below look at the masked flags, so "%#d" still counts as bare.
  const uint8_t flags = parsed.flags & rule.allowedFlags;
  form.conversion = rule.conversion;
  form.prefixLength = prefixLength;
  form.width = parsed.width;
  form.precision = rule.conversion == ConversionClass::kChar ? -1 : parsed.precision;
  form.leftJustify = (flags & kFlagMinus) != 0;
  // Bare conversions can skip snprintf for whole numbers. An explicit precision rules this out,
  // even one equal to the default, as in "%.6g".
  const bool bare = flags == 0 && parsed.width == 0 && parsed.precision < 0;
  form.plainGeneral = bare && (rule.letter == 'g' || rule.letter == 'G');
  form.plainInteger = bare && rule.conversion == ConversionClass::kSigned;
  BuildConversionText(form, rule, flags);
}

// The value of the language's TruncLong as its 32-bit pattern.
uint32_t TruncLongBits(double value) { return static_cast<uint32_t>(TruncLong(value)); }

// Clamps first, because casting a double that is out of range is undefined in C++; NaN becomes 0.
long long ToSigned(double value) {
  if (std::isnan(value)) return 0;
  // The largest long long has no exact double, so the test is against 2^63, the first value too
  // big. -2^63 itself fits, hence the plain "<" below.
  if (value >= 0x1p63) return std::numeric_limits<long long>::max();
  if (value < -0x1p63) return std::numeric_limits<long long>::min();
  return static_cast<long long>(value);  // in range: truncates toward zero
}

unsigned long long ToUnsigned(double value) {
  if (std::isnan(value)) return 0;
  // A negative value is shown as 32 bits, so the result never exceeds 4294967295, while positive
  // values use the full 64 bits.
  if (value < 0) return TruncLongBits(value);
  if (value >= 0x1p64) return std::numeric_limits<unsigned long long>::max();
  return static_cast<unsigned long long>(value);
}

// Appends n characters at from to out[length], keeping room for the 0 byte.
void Append(char* out, size_t capacity, size_t& length, const char* from, size_t n) {
  // Needs length to be at most capacity - 1, or the unsigned subtraction wraps; ApplyFormat
  // ensures it by refusing capacity 0, and each helper keeps it so.
  const size_t room = capacity - 1 - length;
  if (n > room) n = room;
  std::memcpy(out + length, from, n);
  length += n;
}

void AppendRepeated(char* out, size_t capacity, size_t& length, char c, size_t n) {
  const size_t room = capacity - 1 - length;
  if (n > room) n = room;
  std::memset(out + length, c, n);
  length += n;
}

// snprintf's result to out[length]; it may be cut by the room left.
template <typename T>
void AppendPrintf(char* out, size_t capacity, size_t& length, const FormatSpec& form,
                  int precision, T value) {
  const size_t room = capacity - length;  // includes the 0 byte
  // The arguments follow the order of "*", ".*" and the value. The precision is a parameter of its
  // own because ApplyString passes a text limit in its place.
  const int written =
      std::snprintf(out + length, room, form.conversionText, form.width, precision, value);
  if (written <= 0) return;
  // snprintf returns the length it wanted, not what it stored: with room 10 and a result of 25,
  // only 9 characters are counted.
  length += static_cast<size_t>(written) < room ? static_cast<size_t>(written) : room - 1;
}

// Decimal digits of value, as %lld writes them.
void AppendDecimal(char* out, size_t capacity, size_t& length, long long value) {
  // Enough for the 19 digits and sign of the longest long long.
  char digits[24];
  int n = 0;
  // Negated as unsigned, since the lowest long long has no positive counterpart and negating it
  // directly would overflow.
  unsigned long long magnitude =
      value < 0 ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
  // Fills the buffer from its end, lowest digit first: -42 stores "2", "4", then "-". Testing at
  // the bottom lets 0 give one digit.
  do {
    digits[sizeof digits - 1 - n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) digits[sizeof digits - 1 - n++] = '-';
  Append(out, capacity, length, digits + sizeof digits - n, static_cast<size_t>(n));
}

// %c, padded by the engine so that the character 0 can be left out.
void AppendChar(char* out, size_t capacity, size_t& length, const FormatSpec& form, double value) {
  // Only the low byte counts, so 65 and 321 both give "A".
  const char c = static_cast<char>(TruncLongBits(value) & 0xFF);
  // The test keeps width 0 from turning into a huge unsigned count. The character 0 still uses up
  // its column: "%3c" then writes two spaces.
  const size_t padding = form.width > 1 ? static_cast<size_t>(form.width - 1) : 0;
  if (!form.leftJustify) AppendRepeated(out, capacity, length, ' ', padding);
  if (c != '\0') Append(out, capacity, length, &c, 1);
  if (form.leftJustify) AppendRepeated(out, capacity, length, ' ', padding);
}

void AppendNumber(char* out, size_t capacity, size_t& length, const FormatSpec& form, double value) {
  switch (form.conversion) {
    case ConversionClass::kSigned:
      if (form.plainInteger) {
        AppendDecimal(out, capacity, length, ToSigned(value));
      } else {
        AppendPrintf(out, capacity, length, form, form.precision, ToSigned(value));
      }
      return;
    case ConversionClass::kUnsigned:
      AppendPrintf(out, capacity, length, form, form.precision, ToUnsigned(value));
      return;
    case ConversionClass::kChar:
      AppendChar(out, capacity, length, form, value);
      return;
    case ConversionClass::kFloat:
      // %g writes an integer below a million in magnitude as its plain
      // digits ("-0" for minus zero): the usual PRINT of a count.
      if (form.plainGeneral && value == std::trunc(value) && std::fabs(value) < 1e6) {
        // Minus zero compares equal to 0, so only its sign bit tells them apart, and the cast to
        // an integer would lose it.
        if (value == 0 && std::signbit(value)) {
          Append(out, capacity, length, "-0", 2);
        } else {
          AppendDecimal(out, capacity, length, static_cast<long long>(value));
        }
      } else {
        // Fractions, NaN, infinities and large values end here too; 1234567 under "%g" becomes
        // 1.23457e+06.
        AppendPrintf(out, capacity, length, form, form.precision, value);
      }
      return;
    // Nothing is added, so a spec without a number conversion yields its literal text alone.
    case ConversionClass::kString:
    case ConversionClass::kNone:
      return;
  }
}

// The literal is stored as one run and split at prefixLength: "a%db" holds "ab" with prefix length
// 1. The returned length leaves out the 0 byte.
template <typename AppendValue>
size_t ApplyFormat(const FormatSpec& form, char* out, size_t capacity, AppendValue appendValue) {
  if (capacity == 0) return 0;
  size_t length = 0;
  Append(out, capacity, length, form.literal, form.prefixLength);
  appendValue(length);
  Append(out, capacity, length, form.literal + form.prefixLength,
         static_cast<size_t>(form.literalLength - form.prefixLength));
  out[length] = '\0';
  return length;
}

}  // namespace

FormatSpec CompileFormat(std::string_view text, FormatKind kind) {
  FormatSpec form;
  form.kind = kind;
  bool accepted = false;
  size_t literalLength = 0;
  auto addLiteral = [&](char c) {
    // Literal characters beyond the limit are dropped, while scanning continues so that a later
    // conversion is still found.
    if (literalLength < static_cast<size_t>(kMaxFormatLiteral)) form.literal[literalLength++] = c;
  };
  size_t pos = 0;
  while (pos < text.size()) {
    const char c = text[pos++];
    if (c != '%') {
      addLiteral(c);
      continue;
    }
    if (pos < text.size() && text[pos] == '%') {
      addLiteral('%');
      ++pos;
      continue;
    }
    const ParsedConversion parsed = ReadConversion(text, pos);
    // Later or unusable conversions are consumed without output: "%d of %d" prints one number and
    // " of ".
    if (accepted || !parsed.usable) continue;
    const LetterRule* rule = FindLetterRule(parsed.letter);
    // A conversion of the other kind does not use up the single place: for a number, "%s%d" skips
    // "%s" and accepts "%d".
    if (rule == nullptr || rule->kind != kind) continue;
    // What has been gathered so far is the text ahead of the value, so its length becomes the
    // split point.
    AcceptConversion(form, parsed, *rule, static_cast<uint16_t>(literalLength));
    accepted = true;
  }
  form.literalLength = static_cast<uint16_t>(literalLength);
  // With no conversion the whole literal counts as prefix and nothing follows it.
  if (!accepted) form.prefixLength = form.literalLength;
  return form;
}

size_t ApplyNumber(const FormatSpec& form, double value, char* out, size_t capacity) {
  return ApplyFormat(form, out, capacity, [&](size_t& length) {
    if (form.kind == FormatKind::kNumber) AppendNumber(out, capacity, length, form, value);
  });
}

// The text needs no terminator, as the precision passed to snprintf stops the read at its length.
// "%.3s" with 5 characters writes 3; a 0 byte inside the text ends it early.
size_t ApplyString(const FormatSpec& form, const char* text, size_t length, char* out,
                   size_t capacity) {
  return ApplyFormat(form, out, capacity, [&](size_t& written) {
    if (form.kind != FormatKind::kString || form.conversion != ConversionClass::kString) return;
    // The precision bounds what snprintf reads: never past the text's length.
    size_t limit = length;
    if (form.precision >= 0 && static_cast<size_t>(form.precision) < limit) {
      limit = static_cast<size_t>(form.precision);
    }
    // A ".*" argument is an int, and a larger length could turn negative, which would lift the
    // bound.
    if (limit > static_cast<size_t>(std::numeric_limits<int>::max())) {
      limit = static_cast<size_t>(std::numeric_limits<int>::max());
    }
    AppendPrintf(out, capacity, written, form, static_cast<int>(limit), text);
  });
}

// The result carries its own fixed buffer; longer output is cut to fit it.
FormattedText FormatNumber(const FormatSpec& form, double value) {
  FormattedText result;
  result.length = ApplyNumber(form, value, result.text, sizeof result.text);
  return result;
}

FormattedText FormatString(const FormatSpec& form, std::string_view text) {
  FormattedText result;
  result.length = ApplyString(form, text.data(), text.size(), result.text, sizeof result.text);
  return result;
}

}  // namespace zantic
