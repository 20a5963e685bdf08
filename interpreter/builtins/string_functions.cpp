// The string functions (TokenType Function$, codes 120..150) and the MID$
// assignment statement. Each function is entered with its keyword as the
// current token, reads its own arguments straight from the text, writes its
// result into the caller's working buffer and returns the length, leaving
// TextPosition just past its last token.
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "interpreter/builtins/eval_number.h"
#include "interpreter/builtins/eval_string.h"
#include "interpreter/builtins/files.h"
#include "interpreter/builtins/functions.h"
#include "interpreter/builtins/number_format.h"
#include "interpreter/builtins/worksheet.h"
#include "interpreter/core/bios_calls.h"
#include "interpreter/core/errors.h"
#include "interpreter/core/interpreter.h"
#include "interpreter/core/statements.h"
#include "interpreter/core/variables.h"
#include "interpreter/portfolio/portfolio_services.h"

namespace zantic {

namespace {

// PASSWORD$ reads at most eight keys.
constexpr int kPasswordLength = 8;
// EDIT$'s title goes into a buffer of 40 bytes: 39 characters and the zero.
constexpr int kMaxEditTitle = 39;
// Without an m, the MID$ assignment replaces up to 300 characters, more than
// any target can hold.
constexpr int kMidAssignmentAll = 300;
// Bytes that INPUT$( takes past the end of its file.
constexpr char kPastEndByte = char(0xFF);

// EDIT$'s line-edit request lives in the data segment, where the service finds
// it through DS:SI: at the bottom of the segment's stack area, which nothing
// else uses while the service runs (the service is answered synchronously).
namespace edit_area {
constexpr uint16_t kText = dseg::kHeapLimit;                           // the text, edited in place
constexpr uint16_t kBlock = uint16_t(kText + kStringWorkingSize);      // the EditBlock
constexpr uint16_t kTitles = uint16_t(kBlock + 36);                    // title, zero, " ", zero
constexpr uint16_t kEndKeys = uint16_t(kTitles + kMaxEditTitle + 4);   // Enter, Esc, empty
constexpr uint16_t kKeyReader = uint16_t(kEndKeys + 5);                // far routine
constexpr uint16_t kReturnAtOnce = uint16_t(kKeyReader + 16);          // far routine: RETF
constexpr uint16_t kEnd = uint16_t(kReturnAtOnce + 1);
static_assert(kEnd <= dseg::kStackTop, "the line-edit request fits below the stack top");
}  // namespace edit_area

// The offsets of the EditBlock's fields.
namespace edit_block {
constexpr uint16_t kText = 0;         // far pointer
constexpr uint16_t kMaxLength = 6;    // word
constexpr uint16_t kColumn = 8;       // byte
constexpr uint16_t kRow = 9;          // byte
constexpr uint16_t kTitles = 13;      // far pointer
constexpr uint16_t kEndKeys = 17;     // far pointer
constexpr uint16_t kKeyReader = 21;   // far pointer
constexpr uint16_t kWidth = 25;       // byte
constexpr uint16_t kFrame = 26;       // byte
constexpr uint16_t kSecondRoutine = 31;  // far pointer
constexpr uint16_t kSize = 35;
}  // namespace edit_block

// The key reader the EditBlock names: a far routine that reads a key through
// int 16h and returns AL = the character and AH = 0, or for an extended key
// AL = its second code and AH = 1.
constexpr uint8_t kKeyReaderCode[16] = {
    0xB4, 0x00,  // mov ah, 0
    0xCD, 0x16,  // int 16h
    0x0A, 0xC0,  // or al, al
    0x75, 0x05,  // jnz ordinary
    0x88, 0xE0,  // mov al, ah
    0xB4, 0x01,  // mov ah, 1
    0xCB,        // retf
    0x30, 0xE4,  // ordinary: xor ah, ah
    0xCB,        // retf
};
constexpr uint8_t kRetf = 0xCB;

using StringFunction = int (*)(Interpreter&, char*);

int StringSize(const Interpreter& z) { return z.variables.stringSize; }

int Empty(char* out) {
  out[0] = 0;
  return 0;
}

// A range check: TruncInt of the value, error 5 below lo or above hi.
int InRange(Interpreter& z, Real value, int lo, int hi) {
  int n = TruncInt(value);
  if (n < lo || n > hi) RaiseError(z, err::kIllegalFunctionCall);
  return n;
}

// ")" on the current token, then past it.
void CloseArgument(Interpreter& z) {
  ExpectCurrent(z, ')');
  Scan(z);
}

// Text that comes from the host (the command line, a directory, a file
// name): it becomes the result when it fits a string at all.
int HostText(Interpreter& z, char* out, std::string_view text) {
  if (text.size() > size_t(kMaxStringSize)) RaiseError(z, err::kStringTooLong);
  size_t length = 0;
  // A string ends at its first zero byte.
  while (length < text.size() && text[length] != 0) {
    out[length] = text[length];
    ++length;
  }
  out[length] = 0;
  return int(length);
}

int Repeated(char* out, int count, char c) {
  if (c == 0) return Empty(out);
  std::memset(out, c, size_t(count));
  out[count] = 0;
  return count;
}

// An unsigned 32-bit number in base 2, 8 or 16, lower-case digits, no
// leading zeros.
int InBase(char* out, uint32_t value, uint32_t base) {
  char digits[32];
  int count = 0;
  do {
    digits[count++] = "0123456789abcdef"[value % base];
    value /= base;
  } while (value != 0);
  for (int i = 0; i < count; ++i) out[i] = digits[count - 1 - i];
  out[count] = 0;
  return count;
}

int BaseFunction(Interpreter& z, char* out, uint32_t base) {
  Real value = EvalNumber(z);
  CloseArgument(z);
  return InBase(out, uint32_t(TruncLong(value)), base);
}

// Count spaces for SPACE$(, SPC( and TAB(: n in 0..SSIZE.
int CountArgument(Interpreter& z) {
  int n = InRange(z, EvalNumber(z), 0, StringSize(z));
  CloseArgument(z);
  return n;
}

// DATE$
int DateFunction(Interpreter& z, char* out) {
  Registers r;
  r.set_ah(0x2A);
  z.machine.Interrupt(0x21, r);
  return std::snprintf(out, kStringWorkingSize, "%02d-%02d-%04d", r.dh(), r.dl(), r.cx);
}

// INKEY$
int InkeyFunction(Interpreter& z, char* out) {
  if (!ProgramKeyAvailable(z)) return Empty(out);
  uint16_t key = ReadKey(z);
  char character = char(key & 0xFF);
  char scan = char(key >> 8);
  if (character != 0) {
    out[0] = character;
    out[1] = 0;
    return 1;
  }
  // An extended key gives its second code twice.
  return Repeated(out, 2, scan);
}

// LEFT$(s$, n)
int LeftFunction(Interpreter& z, char* out) {
  int length = EvalString(z, out);
  Expect(z, ',');
  int n = InRange(z, EvalNumber(z), 0, StringSize(z));
  CloseArgument(z);
  if (n < length) length = n;
  out[length] = 0;
  return length;
}

// RIGHT$(s$, n)
int RightFunction(Interpreter& z, char* out) {
  int length = EvalString(z, out);
  Expect(z, ',');
  int n = InRange(z, EvalNumber(z), 0, StringSize(z));
  CloseArgument(z);
  if (n < length) {
    std::memmove(out, out + (length - n), size_t(n));
    length = n;
  }
  out[length] = 0;
  return length;
}

// TIME$
int TimeFunction(Interpreter& z, char* out) {
  Registers r;
  r.set_ah(0x2C);
  z.machine.Interrupt(0x21, r);
  return std::snprintf(out, kStringWorkingSize, "%02d:%02d:%02d", r.ch(), r.cl(), r.dh());
}

// CHR$(n); the trace build takes n up to SSIZE and its low byte, so that
// 256 gives the empty string.
int ChrFunction(Interpreter& z, char* out) {
  int n = InRange(z, EvalNumber(z), 0, z.profile.chrUpToStringSize ? StringSize(z) : 255);
  CloseArgument(z);
  return Repeated(out, 1, char(n & 0xFF));
}

// HEX$(n)
int HexFunction(Interpreter& z, char* out) { return BaseFunction(z, out, 16); }

// OCT$(n)
int OctFunction(Interpreter& z, char* out) { return BaseFunction(z, out, 8); }

// BIN$(n)
int BinFunction(Interpreter& z, char* out) { return BaseFunction(z, out, 2); }

// SPACE$(n)
int SpaceFunction(Interpreter& z, char* out) { return Repeated(out, CountArgument(z), ' '); }

// SPC(n)
int SpcFunction(Interpreter& z, char* out) { return Repeated(out, CountArgument(z), ' '); }

// TAB(n): spaces up to column n of the printer while LPRINT runs, else of
// the screen, whose columns count from 1 here.
int TabFunction(Interpreter& z, char* out) {
  int n = CountArgument(z);
  int column = z.output.lprintMode ? int(z.output.printerColumn) : z.console.Column() + 1;
  int count = n - column;
  return count > 0 ? Repeated(out, count, ' ') : Empty(out);
}

// STR$(n): the number in the current NumberFormat. The format "% g " that
// pads numbers for PRINT gives them here without the trailing space.
int StrFunction(Interpreter& z, char* out) {
  Real value = EvalNumber(z);
  CloseArgument(z);
  // The trace build writes the number truncated to a 32-bit integer.
  if (!z.profile.strFormatted) return std::snprintf(out, kStringWorkingSize, "%ld", long(TruncLong(value)));
  size_t length;
  if (std::strcmp(z.output.numberFormat, "% g ") == 0) {
    FormatSpec spaced = CompileFormat("% g", FormatKind::kNumber);
    length = ApplyNumber(spaced, double(value), out, kStringWorkingSize);
  } else {
    length = ApplyNumber(z.output.numberSpec, double(value), out, kStringWorkingSize);
  }
  // The buffer holds one character more than the longest string: a longer
  // text is cut to that and then refused.
  if (length > size_t(kMaxStringSize)) RaiseError(z, err::kStringTooLong);
  return int(std::strlen(out));
}

// STRING$(n, c)
int StringDollarFunction(Interpreter& z, char* out) {
  int n = InRange(z, EvalNumber(z), 0, StringSize(z));
  Expect(z, ',');
  int c = InRange(z, EvalNumber(z), 0, 255);
  CloseArgument(z);
  return Repeated(out, n, char(c));
}

// The "n [, m])" of MID$( and the MID$ assignment: n is checked before m is
// read; without m the count is `allCount`.
struct MidRange {
  int start;
  int count;
};
MidRange ReadMidRange(Interpreter& z, int allCount) {
  int n = InRange(z, EvalNumber(z), 1, StringSize(z));
  Scan(z);
  int m = allCount;
  if (z.token.IsDelimiter(',')) {
    Real count = EvalNumber(z);
    Scan(z);
    m = InRange(z, count, 1, StringSize(z));
  }
  ExpectCurrent(z, ')');
  return {n, m};
}

// MID$(s$, n, m) in the trace build: every argument required, m from 0,
// and a start beyond the string is error 5.
int MidOfThree(Interpreter& z, char* out) {
  int length = EvalString(z, out);
  Expect(z, ',');
  int n = InRange(z, EvalNumber(z), 1, StringSize(z));
  Expect(z, ',');
  int m = InRange(z, EvalNumber(z), 0, StringSize(z));
  Expect(z, ')');
  if (n > length) RaiseError(z, err::kIllegalFunctionCall);
  int available = length - (n - 1);
  if (m > available) m = available;
  std::memmove(out, out + (n - 1), size_t(m));
  out[m] = 0;
  return m;
}

// MID$(s$, n [, m])
int MidFunction(Interpreter& z, char* out) {
  if (!z.profile.midOptionalCount) return MidOfThree(z, out);
  int length = EvalString(z, out);
  Expect(z, ',');
  MidRange range = ReadMidRange(z, length);
  int n = range.start, m = range.count;
  if (n > length) return Empty(out);
  int available = length - (n - 1);
  if (m > available) m = available;
  std::memmove(out, out + (n - 1), size_t(m));
  out[m] = 0;
  return m;
}

// COMMAND$: the words after the interpreter's name, joined by single spaces.
int CommandFunction(Interpreter& z, char* out) {
  size_t total = 0;
  for (const std::string& word : z.arguments) total += word.size() + (total != 0 ? 1 : 0);
  if (total > size_t(kMaxStringSize)) RaiseError(z, err::kStringTooLong);
  int length = 0;
  for (const std::string& word : z.arguments) {
    if (length != 0) out[length++] = ' ';
    std::memcpy(out + length, word.data(), word.size());
    length += int(word.size());
  }
  out[length] = 0;
  // A word cannot hold a zero byte, so the length is the string's.
  return length;
}

int UpperCase(char c) { return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c; }
int LowerCase(char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

// UCASE$(s$)
int UcaseFunction(Interpreter& z, char* out) {
  int length = EvalStringArgument(z, out);
  for (int i = 0; i < length; ++i) out[i] = char(UpperCase(out[i]));
  return length;
}

// LCASE$(s$)
int LcaseFunction(Interpreter& z, char* out) {
  int length = EvalStringArgument(z, out);
  for (int i = 0; i < length; ++i) out[i] = char(LowerCase(out[i]));
  return length;
}

// WKSREAD$(file$, row, column): a label cell's text, "" for any other cell.
int WksreadFunction(Interpreter& z, char* out) {
  char name[kStringWorkingSize];
  int nameLength = EvalString(z, name);
  Expect(z, ',');
  int row = TruncInt(EvalNumber(z));
  Expect(z, ',');
  int column = TruncInt(EvalNumber(z));
  Expect(z, ')');
  std::string fileName = CompleteWorksheetName(std::string_view(name, size_t(nameLength)));
  WorksheetResult cell;
  {
    OpenedFile opened = z.host.dos->OpenFile(fileName, FileMode::kReadBinary);
    if (!opened.file) RaiseError(z, err::kFileNotFound);
    cell = ReadWorksheetCell(opened.file.get(), row, column);
  }  // closed before any error of the reader is raised
  if (cell.error != WorksheetError::kNone) RaiseError(z, int(cell.error));
  if (cell.recordClass != WorksheetRecordClass::kLabel) return Empty(out);
  return HostText(z, out, cell.label);
}

// LTRIM$(s$)
int LtrimFunction(Interpreter& z, char* out) {
  int length = EvalStringArgument(z, out);
  int first = 0;
  while (first < length && out[first] == ' ') ++first;
  length -= first;
  std::memmove(out, out + first, size_t(length));
  out[length] = 0;
  return length;
}

// RTRIM$(s$)
int RtrimFunction(Interpreter& z, char* out) {
  int length = EvalStringArgument(z, out);
  while (length > 0 && out[length - 1] == ' ') --length;
  out[length] = 0;
  return length;
}

// INPUT$(n, [#]f): n bytes of the file, character 255 for each one past its
// end. The string ends at a zero byte, though all n bytes are read.
int InputFunction(Interpreter& z, char* out) {
  int n = TruncInt(EvalNumber(z));
  // A count beyond SSIZE could never be given back: refused before the file
  // is touched, as the other functions refuse such counts.
  if (n > StringSize(z)) RaiseError(z, err::kIllegalFunctionCall);
  Expect(z, ',');
  // Only a "#" right after the comma is stepped over.
  if (z.ds[z.textPosition] == '#') Scan(z);
  int f = ReadFileNumber(z, true);
  CloseArgument(z);
  int length = -1;
  for (int i = 0; i < n; ++i) {
    int byte = ReadFileByte(z, f);
    out[i] = byte == EOF ? kPastEndByte : char(byte);
    if (out[i] == 0 && length < 0) length = i;
  }
  if (length < 0) length = n > 0 ? n : 0;
  out[length] = 0;
  return length;
}

// PASSWORD$: up to eight keys without echo, Enter ending early (not kept),
// then the screen line end. An extended key's character is 0, which ends the
// string there, though the keys after it are still read.
int PasswordFunction(Interpreter& z, char* out) {
  int length = -1;
  int count = 0;
  while (count < kPasswordLength) {
    // A last piped line without its line feed counts as a line, as the
    // other line reads take it; nothing typed at all is the end of input.
    uint16_t key = 0;
    if (!ReadKeyUnlessEnded(z, &key)) {
      if (count == 0) RaiseError(z, err::kInputPastEnd);
      break;
    }
    char character = char(key & 0xFF);
    if (character == '\r') break;
    out[count] = character;
    if (character == 0 && length < 0) length = count;
    ++count;
  }
  if (length < 0) length = count;
  out[length] = 0;
  z.console.LineEnd();
  return length;
}

// ARG$(n): 0 the interpreter's path, 1.. the words after it, "" beyond.
int ArgFunction(Interpreter& z, char* out) {
  int n = TruncInt(EvalNumber(z));
  Expect(z, ')');
  if (n == 0) return HostText(z, out, z.interpreterPath);
  if (n < 0 || size_t(n) > z.arguments.size()) return Empty(out);
  return HostText(z, out, z.arguments[size_t(n - 1)]);
}

// REVERSE$(s$)
int ReverseFunction(Interpreter& z, char* out) {
  int length = EvalStringArgument(z, out);
  for (int i = 0, j = length - 1; i < j; ++i, --j) {
    char c = out[i];
    out[i] = out[j];
    out[j] = c;
  }
  return length;
}

// ERMSG$
int ErmsgFunction(Interpreter& z, char* out) { return HostText(z, out, ErrorMessageText(z)); }

void WriteFarPointer(Interpreter& z, uint16_t at, uint16_t offset) {
  z.machine.Write16(kDataSegment, at, offset);
  z.machine.Write16(kDataSegment, uint16_t(at + 2), kDataSegment);
}

// Fills the line-edit request in the data segment: the text, the EditBlock,
// the title list, the end keys and the two routines.
void FillEditRequest(Interpreter& z, const char* title, int titleLength, const char* text, int textLength,
                     int row, int column) {
  namespace a = edit_area;
  namespace b = edit_block;
  std::memcpy(z.ds + a::kText, text, size_t(textLength));
  z.ds[a::kText + textLength] = 0;

  std::memset(z.ds + a::kBlock, 0, b::kSize);
  WriteFarPointer(z, a::kBlock + b::kText, a::kText);
  z.machine.Write16(kDataSegment, a::kBlock + b::kMaxLength, uint16_t(StringSize(z)));
  z.ds[a::kBlock + b::kColumn] = uint8_t(column);
  z.ds[a::kBlock + b::kRow] = uint8_t(row);
  WriteFarPointer(z, a::kBlock + b::kTitles, a::kTitles);
  WriteFarPointer(z, a::kBlock + b::kEndKeys, a::kEndKeys);
  WriteFarPointer(z, a::kBlock + b::kKeyReader, a::kKeyReader);
  z.ds[a::kBlock + b::kWidth] = uint8_t(38 - column);  // low 8 bits, as the byte holds them
  z.ds[a::kBlock + b::kFrame] = 1;
  WriteFarPointer(z, a::kBlock + b::kSecondRoutine, a::kReturnAtOnce);

  // The title, then the field's prompt: a single space.
  std::memcpy(z.ds + a::kTitles, title, size_t(titleLength));
  uint16_t p = uint16_t(a::kTitles + titleLength);
  z.ds[p] = 0;
  z.ds[p + 1] = ' ';
  z.ds[p + 2] = 0;

  constexpr uint8_t kEndKeyList[5] = {0x0D, 0, 0x1B, 0, 0};  // Enter, Esc, the empty text
  std::memcpy(z.ds + a::kEndKeys, kEndKeyList, sizeof kEndKeyList);
  std::memcpy(z.ds + a::kKeyReader, kKeyReaderCode, sizeof kKeyReaderCode);
  z.ds[a::kReturnAtOnce] = kRetf;
}

// EDIT$(p$, s$): s$ as the user edits it with the Portfolio's line editor.
int EditFunction(Interpreter& z, char* out) {
  RequirePortfolio(z);
  char title[kStringWorkingSize];
  int titleLength = EvalString(z, title);
  // The title buffer holds 39 characters; a longer title is an argument out
  // of range rather than an overrun.
  if (titleLength > kMaxEditTitle) RaiseError(z, err::kIllegalFunctionCall);
  Expect(z, ',');
  int length = EvalStringArgument(z, out);

  Registers cursor;
  cursor.set_ah(0x03);
  cursor.set_bh(0);
  z.machine.Interrupt(0x10, cursor);
  FillEditRequest(z, title, titleLength, out, length, cursor.dh(), cursor.dl());

  Registers r;
  r.set_ah(0x01);
  r.ds = kDataSegment;
  r.si = edit_area::kBlock;
  CallService(z, kScreenServices, r);

  // The edited text, whichever key ended the editing. The service may have
  // written more than any string holds; such a text is refused.
  length = 0;
  while (z.ds[edit_area::kText + length] != 0) {
    if (length == kMaxStringSize) RaiseError(z, err::kStringTooLong);
    out[length] = char(z.ds[edit_area::kText + length]);
    ++length;
  }
  out[length] = 0;
  return length;
}

// FINDFILE$(s$)
int FindfileFunction(Interpreter& z, char* out) {
  char pattern[kStringWorkingSize];
  int length = EvalStringArgument(z, pattern);
  return HostText(z, out, z.host.dos->FindFirst(std::string_view(pattern, size_t(length))));
}

// FINDNEXT$
int FindnextFunction(Interpreter& z, char* out) { return HostText(z, out, z.host.dos->FindNext()); }

// CWD$
int CwdFunction(Interpreter& z, char* out) { return HostText(z, out, z.host.dos->CurrentDirectory()); }

struct StringFunctionRow {
  uint8_t code;
  StringFunction function;
};

constexpr StringFunctionRow kStringFunctionRows[] = {
    {tc::kDateS, DateFunction},         {tc::kInkeyS, InkeyFunction},
    {tc::kLeftS, LeftFunction},         {tc::kRightS, RightFunction},
    {tc::kTimeS, TimeFunction},         {tc::kChrS, ChrFunction},
    {tc::kHexS, HexFunction},           {tc::kOctS, OctFunction},
    {tc::kSpaceS, SpaceFunction},       {tc::kStrS, StrFunction},
    {tc::kStringS, StringDollarFunction},    {tc::kMidS, MidFunction},
    {tc::kBinS, BinFunction},           {tc::kCommandS, CommandFunction},
    {tc::kUcaseS, UcaseFunction},       {tc::kLcaseS, LcaseFunction},
    {tc::kWksreadS, WksreadFunction},   {tc::kSpc, SpcFunction},
    {tc::kTab, TabFunction},            {tc::kLtrimS, LtrimFunction},
    {tc::kRtrimS, RtrimFunction},       {tc::kInputS, InputFunction},
    {tc::kPasswordS, PasswordFunction}, {tc::kArgS, ArgFunction},
    {tc::kReverseS, ReverseFunction},   {tc::kErmsgS, ErmsgFunction},
    {tc::kEditS, EditFunction},         {tc::kFindfileS, FindfileFunction},
    {tc::kFindnextS, FindnextFunction}, {tc::kCwdS, CwdFunction},
};

constexpr uint8_t kFirstStringFunction = tc::kDateS;
constexpr uint8_t kLastStringFunction = tc::kCwdS;
constexpr int kStringFunctionSlots = kLastStringFunction - kFirstStringFunction + 1;

// The dispatch table by TokenCode - 120; 139 belongs to no keyword.
constexpr auto MakeStringFunctionTable() {
  std::array<StringFunction, kStringFunctionSlots> table{};
  for (const StringFunctionRow& row : kStringFunctionRows) table[row.code - kFirstStringFunction] = row.function;
  return table;
}
constexpr std::array<StringFunction, kStringFunctionSlots> kStringFunctionTable = MakeStringFunctionTable();

constexpr bool EveryCodeButOneHasAFunction() {
  for (int i = 0; i < kStringFunctionSlots; ++i) {
    bool unused = i + kFirstStringFunction == 139;
    if ((kStringFunctionTable[size_t(i)] == nullptr) != unused) return false;
  }
  return std::size(kStringFunctionRows) == size_t(kStringFunctionSlots - 1);
}
static_assert(EveryCodeButOneHasAFunction());

}  // namespace

int CallStringFunction(Interpreter& z, char* out) {
  uint8_t code = z.token.code;
  if (code < kFirstStringFunction || code > kLastStringFunction) RaiseError(z, err::kSyntax);
  StringFunction function = kStringFunctionTable[size_t(code - kFirstStringFunction)];
  if (function == nullptr) RaiseError(z, err::kSyntax);
  return function(z, out);
}

// MID$(v$, n [, m]) = s$
void ExecMidAssignment(Interpreter& z) {
  Scan(z);
  StringLocation target = StringRef(z);
  Expect(z, ',');
  MidRange range = ReadMidRange(z, kMidAssignmentAll);
  int n = range.start, m = range.count;
  int length = StringLength(z, target.offset);
  if (n > length) RaiseError(z, err::kIllegalFunctionCall);
  Expect(z, '=');
  char value[kStringWorkingSize];
  int valueLength = EvalString(z, value);
  // As many as the value has, at most m, never beyond the target's length:
  // the target keeps its length.
  int count = valueLength;
  if (count > m) count = m;
  if (count > length - (n - 1)) count = length - (n - 1);
  for (int i = 0; i < count; ++i) z.ds[uint16_t(target.offset + n - 1 + i)] = uint8_t(value[i]);
}

}  // namespace zantic
