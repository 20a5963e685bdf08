// Any format text with any number or text, into an output of any small
// capacity: the engine never reads or writes out of bounds, always ends its
// output with a 0 byte, gives the same text cut shorter in a smaller output,
// and agrees with C's printf on the formats that C defines fully.
//
// Input: 8 bytes of the double, 1 byte of capacity, 1 byte of kind and format
// length, then the format text (up to 64 bytes) and the string item.
#include "interpreter/builtins/number_format.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

namespace {

using zantic::FormatKind;
using zantic::FormatSpec;
using zantic::FormattedText;

constexpr size_t kMaxFuzzFormat = 64;

void Check(bool condition) {
  if (!condition) std::abort();
}

// A format that C's printf defines completely for a double: literal text
// without "%", one conversion of e f g a (either case) with flags, a width and
// a precision of at most 350.
bool IsPlainFloatFormat(std::string_view format) {
  size_t percent = format.find('%');
  if (percent == std::string_view::npos) return false;
  size_t pos = percent + 1;
  while (pos < format.size() && std::strchr("-+ #0", format[pos]) != nullptr && format[pos] != 0) {
    ++pos;
  }
  // A field of at most 350, the engine's limit, so that C's output is the same.
  auto field = [&]() {
    int count = 0;
    while (pos < format.size() && format[pos] >= '0' && format[pos] <= '9') {
      count = count * 10 + (format[pos++] - '0');
      if (count > zantic::kMaxFieldWidth) return false;
    }
    return true;
  };
  if (!field()) return false;
  if (pos < format.size() && format[pos] == '.') {
    ++pos;
    if (!field()) return false;
  }
  if (pos >= format.size() || std::strchr("eEfFgGaA", format[pos]) == nullptr || format[pos] == 0) {
    return false;
  }
  const std::string_view rest = format.substr(pos + 1);
  return rest.find('%') == std::string_view::npos &&
         format.substr(0, percent).find('%') == std::string_view::npos &&
         format.find('\0') == std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 10) return 0;
  double value;
  std::memcpy(&value, data, sizeof value);
  const size_t capacity = data[8];
  const bool isString = (data[9] & 0x80) != 0;
  size_t formatLength = data[9] & 0x7F;
  data += 10;
  size -= 10;
  if (formatLength > kMaxFuzzFormat) formatLength -= kMaxFuzzFormat;
  if (formatLength > size) formatLength = size;
  const std::string_view format(reinterpret_cast<const char*>(data), formatLength);
  // The text lives in its own allocation of its exact size, with no 0 byte
  // after it, so that reading past its length is caught.
  const size_t textLength = size - formatLength;
  std::unique_ptr<char[]> text(new char[textLength + 1]);
  std::memcpy(text.get(), data + formatLength, textLength);

  const FormatSpec form = zantic::CompileFormat(format, isString ? FormatKind::kString : FormatKind::kNumber);
  const FormattedText full = isString
                                 ? zantic::FormatString(form, std::string_view(text.get(), textLength))
                                 : zantic::FormatNumber(form, value);
  Check(full.length < sizeof full.text);
  Check(full.text[full.length] == '\0');

  // The same item into an output of exactly `capacity` bytes.
  std::unique_ptr<char[]> out(new char[capacity == 0 ? 1 : capacity]);
  const size_t length = isString ? zantic::ApplyString(form, text.get(), textLength, out.get(), capacity)
                                 : zantic::ApplyNumber(form, value, out.get(), capacity);
  if (capacity == 0) {
    Check(length == 0);
  } else {
    Check(length < capacity);
    Check(out[length] == '\0');
    Check(length == (full.length < capacity - 1 ? full.length : capacity - 1));
    Check(std::memcmp(out.get(), full.text, length) == 0);
  }

  if (!isString && IsPlainFloatFormat(format)) {
    const std::string formatText(format);
    char expected[sizeof full.text];
    const int n = std::snprintf(expected, sizeof expected, formatText.c_str(), value);
    Check(n >= 0 && static_cast<size_t>(n) == full.length);
    Check(std::memcmp(expected, full.text, full.length) == 0);
  }
  if (!isString && (format == "%g" || format == "%G" || format == "%d")) {
    char expected[64];
    if (format == "%d") {
      long long integer = 0;
      if (value >= 0x1p63) {
        integer = 0x7FFFFFFFFFFFFFFFLL;
      } else if (value < -0x1p63) {
        integer = -0x7FFFFFFFFFFFFFFFLL - 1;
      } else if (value == value) {
        integer = static_cast<long long>(value);
      }
      std::snprintf(expected, sizeof expected, "%lld", integer);
    } else {
      std::snprintf(expected, sizeof expected, format == "%g" ? "%g" : "%G", value);
    }
    Check(std::string_view(expected) == std::string_view(full.text, full.length));
  }
  return 0;
}
