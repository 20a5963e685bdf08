#include "interpreter/builtins/numeric_functions.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "interpreter/builtins/eval_number.h"
#include "interpreter/builtins/eval_string.h"
#include "interpreter/builtins/files.h"
#include "interpreter/builtins/functions.h"
#include "interpreter/builtins/worksheet.h"
#include "interpreter/core/allocation_chain.h"
#include "interpreter/core/bios_calls.h"
#include "interpreter/core/errors.h"
#include "interpreter/core/interpreter.h"
#include "interpreter/core/variables.h"
#include "interpreter/portfolio/portfolio_services.h"

namespace zantic {

namespace {

// RAD( and DEG( use this factor exactly, not pi / 180: RAD(180) is 3.14154.
constexpr double kDegreeFactor = 0.017453;
// PI: the Real nearest to pi.
constexpr Real kPi = 3.1415927f;
// RND divides its draw by 32766, so the draw 32767 gives slightly above 1.
constexpr Real kRandomDivisor = 32766.0f;
// The BIOS clock ticks 18.2 times a second.
constexpr double kTicksPerSecond = 18.2;
// FRE( reports at most one segment's worth of bytes.
constexpr uint32_t kMaxFreeBytes = 0xFFFF;
// A ROM version text is a few characters; reading stops here, so that a text
// without its terminator cannot run through the whole segment.
constexpr int kRomVersionTextLimit = 80;

// The Portfolio menu service reads its texts from the data segment: the list
// is built at the bottom of the stack area, whose top end alone is ever used
// by machine code, in a buffer of 1024 bytes.
constexpr uint16_t kMenuListBuffer = dseg::kHeapLimit;
constexpr int kMenuListSize = 1024;
static_assert(kMenuListBuffer + kMenuListSize <= dseg::kStackTop);

// What the dispatcher has read for a function before calling it.
struct Inputs {
  Real x = 0;                  // form A: the argument
  const char* text = nullptr;  // form S: the string argument
  int length = 0;
};

// How a function's arguments are read.
enum class Form : uint8_t {
  kArgument,  // A: EvalArgument, an additive expression and ")"
  kNone,      // N: the keyword alone; the function runs with it current
  kString,    // S: a string expression and ")"
  kOwn,       // the function reads its own arguments
};

using FunctionBody = Real (*)(Interpreter& z, const Inputs& in);

struct FunctionRow {
  uint8_t code;
  Form form;
  FunctionBody body;
};

// ---------------------------------------------------------------------------
// Helpers

// Zero without a sign, as every result of the language is.
inline Real Unsigned0(Real value) { return value == 0 ? 0.0f : value; }

// The result of a mathematical routine: a NaN is the routine's domain error.
Real MathResult(Interpreter& z, double value) {
  if (std::isnan(value)) RaiseError(z, err::kIllegalFunctionCall);
  return Unsigned0(Real(value));
}

// The result of a routine that reports overflow: beyond the range of a Real.
Real OverflowChecked(Interpreter& z, double value) {
  if (std::isinf(value) || std::isinf(Real(value))) RaiseError(z, err::kOverflow);
  return MathResult(z, value);
}

inline Real Truth(bool holds) { return holds ? kTrue : kFalse; }

// A service or register word taken as a signed 16-bit number.
inline Real Signed16(uint16_t word) { return Real(int16_t(word)); }

// Offsets and ports: TruncInt taken as an unsigned 16-bit number.
inline uint16_t Address(Real value) { return uint16_t(TruncInt(value)); }

// ---------------------------------------------------------------------------
// Mathematical functions (form A)

// The common mathematical functions, through MathFunction: one formula for
// the dispatcher and for compiled expressions.
Real Math(Interpreter& z, uint8_t code, const Inputs& in) {
  Real out;
  if (int error = MathFunction(code, in.x, out)) RaiseError(z, error);
  return out;
}
Real Abs(Interpreter& z, const Inputs& in) { return Math(z, tc::kAbs, in); }
Real Sgn(Interpreter& z, const Inputs& in) { return Math(z, tc::kSgn, in); }
Real Int(Interpreter& z, const Inputs& in) { return Math(z, tc::kInt, in); }
Real Fix(Interpreter& z, const Inputs& in) { return Math(z, tc::kFix, in); }
Real Ceil(Interpreter& z, const Inputs& in) { return Math(z, tc::kCeil, in); }
Real Sqr(Interpreter& z, const Inputs& in) { return Math(z, tc::kSqr, in); }
Real Exp(Interpreter& z, const Inputs& in) { return Math(z, tc::kExp, in); }
Real Log(Interpreter& z, const Inputs& in) { return Math(z, tc::kLog, in); }
Real Sin(Interpreter& z, const Inputs& in) { return Math(z, tc::kSin, in); }
Real Cos(Interpreter& z, const Inputs& in) { return Math(z, tc::kCos, in); }
Real Tan(Interpreter& z, const Inputs& in) { return Math(z, tc::kTan, in); }
Real Atn(Interpreter& z, const Inputs& in) { return Math(z, tc::kAtn, in); }

Real Asin(Interpreter& z, const Inputs& in) {
  if (!(in.x >= -1 && in.x <= 1)) RaiseError(z, err::kIllegalFunctionCall);
  return MathResult(z, std::asin(double(in.x)));
}

Real Acos(Interpreter& z, const Inputs& in) {
  if (!(in.x >= -1 && in.x <= 1)) RaiseError(z, err::kIllegalFunctionCall);
  return MathResult(z, std::acos(double(in.x)));
}

Real Sinh(Interpreter& z, const Inputs& in) { return OverflowChecked(z, std::sinh(double(in.x))); }
Real Cosh(Interpreter& z, const Inputs& in) { return OverflowChecked(z, std::cosh(double(in.x))); }
Real Tanh(Interpreter& z, const Inputs& in) { return MathResult(z, std::tanh(double(in.x))); }
Real Rad(Interpreter&, const Inputs& in) { return Unsigned0(Real(double(in.x) * kDegreeFactor)); }
Real Deg(Interpreter&, const Inputs& in) { return Unsigned0(Real(double(in.x) / kDegreeFactor)); }
Real Dms(Interpreter&, const Inputs& in) { return DegreesToDms(in.x); }
Real Msd(Interpreter& z, const Inputs& in) {
  return z.profile.msdRoundedMinutes ? DmsToDegreesRounded(in.x) : DmsToDegrees(in.x);
}

// RAND(n): a draw modulo n; n below 1 is refused before anything is drawn.
Real Rand(Interpreter& z, const Inputs& in) {
  int32_t n = TruncLong(in.x);
  if (n <= 0) RaiseError(z, err::kIllegalFunctionCall);
  return Real(int32_t(DrawRandom(z.randomState)) % n);
}

// ---------------------------------------------------------------------------
// Constants and the generator (form N)

Real Rnd(Interpreter& z, const Inputs&) { return Real(DrawRandom(z.randomState)) / kRandomDivisor; }
Real Pi(Interpreter&, const Inputs&) { return kPi; }
Real True(Interpreter&, const Inputs&) { return kTrue; }
Real False(Interpreter&, const Inputs&) { return kFalse; }

// ---------------------------------------------------------------------------
// Strings, files and worksheets

Real Len(Interpreter&, const Inputs& in) { return Real(in.length); }
Real Asc(Interpreter&, const Inputs& in) { return in.length == 0 ? 0.0f : Real(uint8_t(in.text[0])); }
Real Val(Interpreter&, const Inputs& in) { return LeadingNumber(in.text, in.length); }

// INSTR(a$, b$): the position of b$ in a$, from 1.
Real Instr(Interpreter& z, const Inputs&) {
  char a[kStringWorkingSize];
  char b[kStringWorkingSize];
  int lengthA = EvalString(z, a);
  Expect(z, ',');
  int lengthB = EvalString(z, b);
  Expect(z, ')');
  // Every other function leaves the token after its ")" current; so does
  // INSTR(, or the statement around it would read its ")" again.
  Scan(z);
  if (lengthA == 0) return 0.0f;
  size_t found = std::string_view(a, size_t(lengthA)).find(std::string_view(b, size_t(lengthB)));
  return found == std::string_view::npos ? 0.0f : Real(found + 1);
}

// EOF f, EOF #f or EOF(f).
Real Eof(Interpreter& z, const Inputs&) {
  Scan(z);
  if (!z.token.IsDelimiter('#')) Unread(z);
  int f = ReadFileNumber(z, true);
  bool atEnd = FileAtEnd(z, f);
  Scan(z);
  return Truth(atEnd);
}

Real Freefile(Interpreter& z, const Inputs&) { return Real(FreeFileNumber(z)); }

Real Exists(Interpreter& z, const Inputs& in) {
  if (z.host.dos == nullptr) return kFalse;
  return Truth(z.host.dos->Exists(std::string_view(in.text, size_t(in.length))));
}

Real Filesize(Interpreter& z, const Inputs&) {
  if (z.host.dos == nullptr || !z.host.dos->LastFound()) return 0.0f;
  return Real(z.host.dos->LastFound()->size);
}

// WKSREAD(file$, row, column) and WKSTYPE(: one pass over the worksheet; the
// file is closed before any error of the reader is raised.
WorksheetResult ReadCell(Interpreter& z) {
  char name[kStringWorkingSize];
  int length = EvalString(z, name);
  Expect(z, ',');
  int row = TruncInt(EvalNumber(z));
  Expect(z, ',');
  int column = TruncInt(EvalNumber(z));
  Expect(z, ')');
  std::string fileName = CompleteWorksheetName(std::string_view(name, size_t(length)));
  if (z.host.dos == nullptr) RaiseError(z, err::kFileNotFound);
  WorksheetResult result;
  {
    OpenedFile opened = z.host.dos->OpenFile(fileName, FileMode::kReadBinary);
    if (!opened.file) RaiseError(z, err::kFileNotFound);
    result = ReadWorksheetCell(opened.file.get(), row, column);
  }
  if (result.error != WorksheetError::kNone) RaiseError(z, int(result.error));
  Scan(z);
  return result;
}

Real Wksread(Interpreter& z, const Inputs&) { return Unsigned0(ReadCell(z).value); }
Real Wkstype(Interpreter& z, const Inputs&) { return Real(ReadCell(z).recordType); }

// ---------------------------------------------------------------------------
// Screen, keyboard and printer

Real Csrlin(Interpreter& z, const Inputs&) { return Real(z.console.Row() + 1); }
Real Pos(Interpreter& z, const Inputs&) { return Real(z.console.Column() + 1); }
Real Screen(Interpreter& z, const Inputs&) { return Real(VideoMode(z)); }

// POINT(x, y): the colour of a pixel from the video service.
Real Point(Interpreter& z, const Inputs&) {
  int16_t x = TruncInt(EvalNumber(z));
  Expect(z, ',');
  int16_t y = TruncInt(EvalNumber(z));
  Expect(z, ')');
  Scan(z);
  Registers r;
  r.set_ah(0x0D);
  r.set_bh(0);
  r.cx = uint16_t(x);
  r.dx = uint16_t(y);
  z.machine.Interrupt(0x10, r);
  return Real(r.al());
}

Real Instat(Interpreter& z, const Inputs&) { return Truth(ProgramKeyAvailable(z)); }
Real Shift(Interpreter& z, const Inputs&) { return Real(z.machine.Read8(kBiosDataSegment, bda::kShiftFlags)); }
Real Lpos(Interpreter& z, const Inputs&) { return Real(z.output.printerColumn); }

// The virtual screen's cursor, service 61h/10h with AL 0.
Registers VirtualCursor(Interpreter& z) {
  Registers r;
  r.set_ah(0x10);
  r.set_al(0);
  CallService(z, kMachineServices, r);
  return r;
}

Real Vcsrlin(Interpreter& z, const Inputs&) {
  RequirePortfolio(z);
  return Real(VirtualCursor(z).dh() + 1);
}

// VPOS(x): the Portfolio test comes before x is read.
Real Vpos(Interpreter& z, const Inputs&) {
  RequirePortfolio(z);
  EvalArgument(z);
  return Real(VirtualCursor(z).dl() + 1);
}

Real Getdisplay(Interpreter& z, const Inputs&) {
  RequirePortfolio(z);
  Registers r;
  r.set_ah(0x0E);
  r.set_al(0);
  CallService(z, kMachineServices, r);
  return Real(r.dl());
}

// The menu's list of texts: each zero-terminated, an empty text last, all in
// kMenuListSize bytes. A text that does not fit is cut short and the texts
// after it are left out, so that the list always ends inside its buffer.
struct MenuList {
  int used = 0;
  bool full = false;
  int size = kMenuListSize;  // 500 bytes in the trace build
};

void AddMenuText(Interpreter& z, MenuList& list, const char* text, int length) {
  if (list.full) return;
  int room = list.size - 1 - list.used - 1;  // this text's zero and the final empty text
  if (room < 0) {
    list.full = true;
    return;
  }
  if (length > room) {
    length = room;
    list.full = true;
  }
  uint8_t* out = z.ds + kMenuListBuffer + list.used;
  std::memcpy(out, text, size_t(length));
  out[length] = 0;
  list.used += length + 1;
}

// MENU(..., n, a$(i)) with n < 0: the -n elements from a$(i) on, as far as
// the array goes.
void AddArrayTexts(Interpreter& z, MenuList& list, int count) {
  Scan(z);
  const Token& t = z.token;
  if (t.type != TokenType::kVariableString || t.length == 0 || t.text[t.length - 1] != '(') {
    RaiseError(z, err::kTypeMismatch);
  }
  bool found;
  int slot = FindVariable(z, t.text, t.length, found);
  StringLocation first = StringRef(z);  // raises 31 for an array not yet made
  uint16_t entry = uint16_t(dseg::kVariableTable + slot * ventry::kSize);
  if (VariableKind(z.ds[entry + ventry::kKind]) != VariableKind::kStringArray) RaiseError(z, err::kTypeMismatch);
  uint32_t base = uint32_t(z.ds[entry + ventry::kValue] | z.ds[entry + ventry::kValue + 1] << 8);
  uint32_t capacity = first.capacity;
  uint32_t end = base + z.variables.elements[size_t(slot)] * capacity;
  uint32_t offset = first.offset;
  for (int i = 0; i < count && capacity > 0 && offset + capacity <= end; ++i, offset += capacity) {
    int length = 0;
    while (uint32_t(length) + 1 < capacity && z.ds[offset + uint32_t(length)] != 0) ++length;
    AddMenuText(z, list, reinterpret_cast<const char*>(z.ds + offset), length);
  }
}

// MENU(row, col, rows, first, current, n, texts): the Portfolio menu service
// 60h/0Fh; the first text is the title.
Real Menu(Interpreter& z, const Inputs&) {
  RequirePortfolio(z);
  int16_t numbers[6];
  for (int i = 0; i < 6; ++i) {
    if (i > 0) Expect(z, ',');
    numbers[i] = TruncInt(EvalNumber(z));
  }
  int row = numbers[0], column = numbers[1], rows = numbers[2];
  int n = numbers[5];
  MenuList list;
  list.size = z.profile.menuListSize;
  if (!z.profile.menuArrayForm) {
    // The trace build: exactly n texts, then ")".
    char text[kStringWorkingSize];
    for (int i = 0; i < n; ++i) {
      Expect(z, ',');
      int length = EvalString(z, text);
      AddMenuText(z, list, text, length);
    }
    Expect(z, ')');
  } else if (n >= 0) {
    char text[kStringWorkingSize];
    for (int i = 0; i < n; ++i) {
      Expect(z, ',');
      int length = EvalString(z, text);
      AddMenuText(z, list, text, length);
    }
    // Further texts are read and not used.
    Scan(z);
    while (z.token.IsDelimiter(',')) {
      EvalString(z, text);
      Scan(z);
    }
    ExpectCurrent(z, ')');
  } else {
    Expect(z, ',');
    AddArrayTexts(z, list, -n);
    Expect(z, ')');
  }
  z.ds[kMenuListBuffer + list.used] = 0;  // the empty text that ends the list
  Scan(z);
  Registers r;
  r.set_ah(0x0F);
  r.set_dh(uint8_t(row - 1));
  r.set_dl(uint8_t(column - 1));
  r.set_al(uint8_t((rows + 2) * 8 + 1));
  r.set_ch(uint8_t(numbers[3]));
  r.set_cl(uint8_t(numbers[4]));
  r.set_bh(0);
  r.di = 0xFFFF;
  r.ds = kDataSegment;
  r.si = kMenuListBuffer;
  CallService(z, kScreenServices, r);
  return Signed16(r.ax);
}

// ---------------------------------------------------------------------------
// System and machine

Real Timer(Interpreter& z, const Inputs&) {
  Registers r;
  r.set_ah(0x00);
  z.machine.Interrupt(0x1A, r);
  uint32_t ticks = uint32_t(r.cx) << 16 | r.dx;
  return Real(double(ticks) / kTicksPerSecond);
}

Real Dosver(Interpreter& z, const Inputs&) {
  Registers r;
  r.set_ah(0x30);
  z.machine.Interrupt(0x21, r);
  return Real(r.al()) + Real(r.ah()) / 100.0f;
}

// ROMVER: service 60h/00h leaves in DS:DX the address of the version text.
Real Romver(Interpreter& z, const Inputs&) {
  RequirePortfolio(z);
  Registers r;
  r.set_ah(0x00);
  CallService(z, kScreenServices, r);
  char text[kRomVersionTextLimit];
  int length = 0;
  while (length < kRomVersionTextLimit) {
    uint8_t c = z.machine.Read8(r.ds, uint16_t(r.dx + length));
    if (c == 0) break;
    text[length++] = char(c);
  }
  return LeadingNumber(text, length);
}

Real Ztver(Interpreter& z, const Inputs&) {
  const char* version = z.profile.versionText;
  return LeadingNumber(version, int(std::strlen(version)));
}
Real Port(Interpreter& z, const Inputs&) { return Truth(z.run.portfolioMode); }
Real Argc(Interpreter& z, const Inputs&) { return Real(z.arguments.size()); }
Real Isrun(Interpreter& z, const Inputs&) { return Real(z.run.runFlag); }
Real Isaltr(Interpreter& z, const Inputs&) { return Truth(z.run.launcherMarker); }

Real Fre(Interpreter& z, const Inputs&) {
  uint32_t free = FreeBytes(z.heap);
  return Real(free > kMaxFreeBytes ? kMaxFreeBytes : free);
}

Real Err(Interpreter& z, const Inputs&) { return Real(z.error.number); }
Real Erl(Interpreter& z, const Inputs&) { return Real(z.error.line); }
Real Eradr(Interpreter& z, const Inputs&) { return Real(z.error.textOffset); }

Real Peek(Interpreter& z, const Inputs& in) { return Real(z.machine.Read8(z.access.memorySegment, Address(in.x))); }
Real Inp(Interpreter& z, const Inputs& in) { return Real(z.machine.In(Address(in.x))); }

// REG(n). The trace build's keyword REG carries no parenthesis: one that
// follows it is stepped over, so REG(n) reads there as in zantic (and so
// does REG n), the argument reader's own ")").
Real RegFunction(Interpreter& z, const Inputs&) {
  if (z.profile.regStatementIsFunction) {
    Scan(z);
    if (!z.token.IsDelimiter('(')) Unread(z);
  }
  int16_t n = TruncInt(EvalArgument(z));
  if (n < 0 || n >= int16_t(z.access.registers.size())) RaiseError(z, err::kIllegalFunctionCall);
  return Real(z.access.registers[size_t(n)]);
}

// COMSTAT: serial service 14h/03h for the first port: line and modem status.
Real Comstat(Interpreter& z, const Inputs&) {
  Registers r;
  r.set_ah(0x03);
  r.dx = 0;
  z.machine.Interrupt(0x14, r);
  return Signed16(r.ax);
}

// COMIN: the receive register at the first serial port's base, unchecked;
// in the trace build a byte received through the BIOS serial service.
Real Comin(Interpreter& z, const Inputs&) {
  if (z.profile.serialThroughBios) {
    Registers r;
    r.set_ah(0x02);
    r.dx = 0;
    z.machine.Interrupt(0x14, r);
    return Real(r.al());
  }
  uint16_t base = z.machine.Read16(kBiosDataSegment, bda::kSerialBase);
  return Real(z.machine.In(base));
}

// VARPTR(v): the offset of a string's buffer or of a numeric value.
Real Varptr(Interpreter& z, const Inputs&) {
  Scan(z);
  uint16_t offset =
      z.token.type == TokenType::kVariableString ? StringRef(z).offset : NumericRef(z);
  Expect(z, ')');
  Scan(z);
  return Signed16(offset);
}

// VARSEG(v): the name is scanned and not used.
Real Varseg(Interpreter& z, const Inputs&) {
  Scan(z);
  Expect(z, ')');
  Scan(z);
  return Real(kDataSegment);
}

Real Charptr(Interpreter&, const Inputs&) { return Real(dseg::kFont); }
Real Progloc(Interpreter& z, const Inputs&) { return Signed16(z.program.start); }

// ---------------------------------------------------------------------------
// The dispatch table, one row per TokenCode from 176 on.

constexpr uint8_t kFirstFunction = tc::kCharptr;

constexpr FunctionRow kFunctions[] = {
    {tc::kCharptr, Form::kNone, Charptr},
    {tc::kFilesize, Form::kNone, Filesize},
    {tc::kExists, Form::kString, Exists},
    {tc::kInstat, Form::kNone, Instat},
    {tc::kIsrun, Form::kNone, Isrun},
    {tc::kIsaltr, Form::kNone, Isaltr},
    {tc::kProgloc, Form::kNone, Progloc},
    {tc::kScreen, Form::kNone, Screen},
    {tc::kRegFunction, Form::kOwn, RegFunction},
    {tc::kCeil, Form::kArgument, Ceil},
    {tc::kEradr, Form::kNone, Eradr},
    {tc::kFreefile, Form::kNone, Freefile},
    {tc::kArgc, Form::kNone, Argc},
    {tc::kDosver, Form::kNone, Dosver},
    {tc::kShift, Form::kNone, Shift},
    {tc::kComstat, Form::kNone, Comstat},
    {tc::kComin, Form::kNone, Comin},
    {tc::kRad, Form::kArgument, Rad},
    {tc::kDeg, Form::kArgument, Deg},
    {tc::kTanh, Form::kArgument, Tanh},
    {tc::kSinh, Form::kArgument, Sinh},
    {tc::kCosh, Form::kArgument, Cosh},
    {tc::kAsin, Form::kArgument, Asin},
    {tc::kAcos, Form::kArgument, Acos},
    {tc::kVal, Form::kString, Val},
    {tc::kAbs, Form::kArgument, Abs},
    {tc::kRnd, Form::kNone, Rnd},
    {tc::kSgn, Form::kArgument, Sgn},
    {tc::kCsrlin, Form::kNone, Csrlin},
    {tc::kPos, Form::kArgument, Pos},
    {tc::kPoint, Form::kOwn, Point},
    {tc::kPeek, Form::kArgument, Peek},
    {tc::kGetdisplay, Form::kNone, Getdisplay},
    {tc::kVpos, Form::kOwn, Vpos},
    {tc::kVcsrlin, Form::kNone, Vcsrlin},
    {tc::kLpos, Form::kArgument, Lpos},
    {tc::kAtn, Form::kArgument, Atn},
    {tc::kLog, Form::kArgument, Log},
    {tc::kExp, Form::kArgument, Exp},
    {tc::kFix, Form::kArgument, Fix},
    {tc::kInt, Form::kArgument, Int},
    {tc::kCos, Form::kArgument, Cos},
    {tc::kSin, Form::kArgument, Sin},
    {tc::kSqr, Form::kArgument, Sqr},
    {tc::kTan, Form::kArgument, Tan},
    {tc::kTimer, Form::kNone, Timer},
    {tc::kInp, Form::kArgument, Inp},
    {tc::kPort, Form::kNone, Port},
    {tc::kRomver, Form::kNone, Romver},
    {tc::kRand, Form::kArgument, Rand},
    {tc::kFre, Form::kArgument, Fre},
    {tc::kZtver, Form::kNone, Ztver},
    {tc::kErr, Form::kNone, Err},
    {tc::kErl, Form::kNone, Erl},
    {tc::kVarseg, Form::kOwn, Varseg},
    {tc::kVarptr, Form::kOwn, Varptr},
    {tc::kPi, Form::kNone, Pi},
    {tc::kTrue, Form::kNone, True},
    {tc::kFalse, Form::kNone, False},
    {tc::kWksread, Form::kOwn, Wksread},
    {tc::kWkstype, Form::kOwn, Wkstype},
    {tc::kEof, Form::kOwn, Eof},
    {tc::kLen, Form::kString, Len},
    {tc::kAsc, Form::kString, Asc},
    {tc::kInstr, Form::kOwn, Instr},
    {tc::kMenu, Form::kOwn, Menu},
    {tc::kDms, Form::kArgument, Dms},
    {tc::kMsd, Form::kArgument, Msd},
};

constexpr int kFunctionCount = int(sizeof kFunctions / sizeof kFunctions[0]);

// Row i holds code 176 + i, and the rows reach the last function, MSD(.
constexpr bool RowsFollowTheCodes() {
  for (int i = 0; i < kFunctionCount; ++i) {
    if (kFunctions[i].code != kFirstFunction + i) return false;
  }
  return kFunctions[kFunctionCount - 1].code == tc::kMsd;
}
static_assert(RowsFollowTheCodes());

}  // namespace

int MathFunction(uint8_t code, Real x, Real& out) {
  double value = x;
  double result;
  switch (code) {
    case tc::kAbs: out = Unsigned0(std::fabs(x)); return 0;
    case tc::kSgn: out = x < 0 ? -1.0f : (x > 0 ? 1.0f : 0.0f); return 0;
    case tc::kFix: out = Real(TruncLong(x)); return 0;
    case tc::kInt: result = std::floor(value); break;
    case tc::kCeil: result = std::ceil(value); break;
    case tc::kSqr:
      if (x < 0) return err::kIllegalFunctionCall;
      result = std::sqrt(value);
      break;
    case tc::kExp:
      // Beyond the range of a Real is an overflow.
      result = std::exp(value);
      if (std::isinf(result) || std::isinf(Real(result))) return err::kOverflow;
      break;
    case tc::kLog:
      if (!(x > 0)) return err::kIllegalFunctionCall;
      result = std::log(value);
      break;
    case tc::kSin: result = std::sin(value); break;
    case tc::kCos: result = std::cos(value); break;
    case tc::kTan: result = std::tan(value); break;
    case tc::kAtn: result = std::atan(value); break;
    default: return kNoMathFunction;
  }
  // A NaN is the routine's domain error.
  if (std::isnan(result)) return err::kIllegalFunctionCall;
  out = Unsigned0(Real(result));
  return 0;
}

uint16_t DrawRandom(uint32_t& state) {
  state = state * 22695477u + 1u;
  return uint16_t((state >> 16) & 0x7FFF);
}

Real DegreesToDms(Real x) {
  Real d = Real(TruncLong(x));
  Real f = x - d;
  Real s = f * 3600.0f;
  Real m = Real(TruncLong(s / 60.0f));
  s = s - m * 60.0f;
  return Unsigned0(d + m / 100.0f + s / 10000.0f);
}

Real DmsToDegrees(Real x) {
  Real d = Real(TruncLong(x));
  Real m = Real(TruncLong((x - d) * 100.0f));
  Real s = ((x - d) - m / 100.0f) * 10000.0f;
  s = s + m * 60.0f;
  return Unsigned0(d + s / 3600.0f);
}

Real DmsToDegreesRounded(Real x) {
  Real d = Real(TruncLong(x));
  Real minutes = (x - d) * 100.0f;
  Real m = d >= 0 ? std::ceil(minutes) : std::floor(minutes);
  Real s = ((x - d) - m / 100.0f) * 10000.0f;
  s = s + m * 60.0f;
  return Unsigned0(d + s / 3600.0f);
}

Real LeadingNumber(const char* text, int length) {
  auto isDigit = [&](int i) { return i < length && text[i] >= '0' && text[i] <= '9'; };
  int i = 0;
  while (i < length && (text[i] == ' ' || text[i] == '\t')) ++i;
  int begin = i;
  if (i < length && (text[i] == '+' || text[i] == '-')) ++i;
  int digits = 0;
  for (; isDigit(i); ++i) ++digits;
  if (i < length && text[i] == '.') {
    for (++i; isDigit(i); ++i) ++digits;
  }
  if (digits == 0) return 0.0f;
  int end = i;
  if (i < length && (text[i] == 'E' || text[i] == 'e')) {
    int j = i + 1;
    if (j < length && (text[j] == '+' || text[j] == '-')) ++j;
    int k = j;
    while (isDigit(k)) ++k;
    if (k > j) end = k;
  }
  // Only the characters checked above reach the conversion, so no other form
  // it knows (hexadecimal, "inf", "nan") can be read.
  char number[kStringWorkingSize];
  int count = end - begin;
  if (count >= kStringWorkingSize) count = kStringWorkingSize - 1;
  std::memcpy(number, text + begin, size_t(count));
  number[count] = 0;
  return Unsigned0(std::strtof(number, nullptr));
}

Real CallNumericFunction(Interpreter& z) {
  uint8_t code = z.token.code;
  if (code < kFirstFunction || code >= kFirstFunction + kFunctionCount) RaiseError(z, err::kSyntax);
  const FunctionRow& row = kFunctions[code - kFirstFunction];
  Inputs in;
  switch (row.form) {
    case Form::kArgument:
      in.x = EvalArgument(z);
      return row.body(z, in);
    case Form::kNone: {
      Real value = row.body(z, in);
      Scan(z);
      return value;
    }
    case Form::kString: {
      char text[kStringWorkingSize];
      in.length = EvalStringArgument(z, text);
      in.text = text;
      Scan(z);  // the string argument leaves TextPosition just past its ")"
      return row.body(z, in);
    }
    case Form::kOwn:
      break;
  }
  return row.body(z, in);
}

}  // namespace zantic
