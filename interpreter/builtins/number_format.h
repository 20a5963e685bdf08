// The format engine behind NUMFMT, STR$( and PRINT USING: a printf-style
// format text applied to one value, a number (as a double) or a text.
//
// The format text is program input, so it never reaches printf. It is parsed
// here once into a FormatSpec: its literal text ("%%" already a single "%")
// and at most one conversion, rebuilt from checked parts, that takes the
// value. The caller keeps the FormatSpec and reuses it until the format text
// changes; applying it allocates nothing and never writes past the output.
//
// Which conversion takes the value: the first well-formed conversion of the
// item's kind (d i o u x X e E f F g G a A c for a number, s for a text). Every
// other conversion in the text prints nothing at all and is left out: a second
// conversion of the right kind, a conversion of the other kind, %n, %p and the
// other letters, one with a "*" width or precision or an "n$" argument number,
// and a "%" at the end of the text with no conversion letter after it. The
// literal text around them is printed as written. A format with no usable
// conversion prints its literal text only.
//
// How the value is passed:
// - d i: the value truncated toward zero as a 64-bit integer; NaN gives 0,
//   values beyond the 64-bit range give its largest or smallest value.
// - o u x X: a value of 0 or more truncated toward zero as an unsigned 64-bit
//   integer (NaN gives 0, values of 2^64 or more give its largest value); a
//   negative value gives the 32-bit pattern of its `TruncLong` (-1 is
//   4294967295, ffffffff in hexadecimal), as the language's integers wrap.
// - c: the low 8 bits of the value's `TruncLong`, as a character; the
//   character 0 is left out (texts never hold it), its field padding stays.
// - e E f F g G a A: the double as it is.
// - s: the text, of a given length (it need not end with a 0 byte).
// Width and precision are digits only, and larger values are cut to 350, the
// longest text, so no format makes a field that an output cannot hold. The
// length modifiers hh h l ll L q j z t are accepted and ignored (the engine
// picks the C type). The "'" flag (digit grouping) is accepted and ignored,
// so the output never depends on the host's locale; flags that C leaves
// undefined for a conversion ("#" for d i u c s, "0" for c s) are dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zantic {

// Width and precision beyond this are cut to it: 350 is the largest SSIZE,
// the longest text the language holds.
constexpr int kMaxFieldWidth = 350;

// Literal text kept from a format: a format comes from a string of at most
// 350 characters, so all of its literal text fits; text beyond is dropped.
constexpr int kMaxFormatLiteral = 350;

// The rebuilt conversion: "%", up to five flags, "*.*", "ll", the letter and
// its terminator.
constexpr int kMaxConversionText = 16;

// The longest output of any FormatSpec: 350 literal characters plus the
// longest conversion, %+.350f of the largest double (a sign, 309 digits, the
// point and 350 decimals: 661 characters), plus the terminator. A buffer of
// this size never cuts a number's output, nor a text's of up to 350 characters.
constexpr int kMaxFormattedText = 1024;

enum class FormatKind : uint8_t { kNumber, kString };

// What the value goes through; kNone: the format prints only its literal text.
enum class ConversionClass : uint8_t { kNone, kSigned, kUnsigned, kChar, kFloat, kString };

struct FormatSpec {
  FormatKind kind = FormatKind::kNumber;
  ConversionClass conversion = ConversionClass::kNone;
  // The conversion's flags, width and precision are passed to snprintf as
  // "*" arguments; a precision of -1 means none was given.
  bool leftJustify = false;  // the "-" flag, used where the engine pads itself (%c)
  bool plainGeneral = false;  // the conversion is a bare %g or %G: integers have a fast path
  bool plainInteger = false;  // the conversion is a bare %d or %i: written without snprintf
  int width = 0;
  int precision = -1;
  char conversionText[kMaxConversionText] = {};  // e.g. "%-0*.*lld", built by CompileFormat
  uint16_t prefixLength = 0;   // literal[0, prefixLength) comes before the value
  uint16_t literalLength = 0;  // literal[prefixLength, literalLength) comes after it
  char literal[kMaxFormatLiteral] = {};
};

// Parses `text` as a format for one item of `kind`. Never fails: what cannot
// be used is left out as described above.
FormatSpec CompileFormat(std::string_view text, FormatKind kind);

// Applies a number format to `value`. At most capacity - 1 characters are
// written to out, followed by a 0 byte (nothing at all when capacity is 0); an
// output that does not fit is cut. Returns the number of characters written.
// A string FormatSpec prints its literal text only.
size_t ApplyNumber(const FormatSpec& form, double value, char* out, size_t capacity);

// Applies a string format to the `length` characters at `text`, in the same
// way. A number FormatSpec prints its literal text only.
size_t ApplyString(const FormatSpec& form, const char* text, size_t length, char* out,
                   size_t capacity);

// A whole formatted item, for callers that write it on to a stream: large
// enough for any number and any text of up to 350 characters, uncut.
struct FormattedText {
  size_t length = 0;
  char text[kMaxFormattedText];
};

FormattedText FormatNumber(const FormatSpec& form, double value);
FormattedText FormatString(const FormatSpec& form, std::string_view text);

}  // namespace zantic
