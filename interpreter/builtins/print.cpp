#include "interpreter/builtins/print.h"

#include <cstdint>
#include <cstring>
#include <string_view>

#include "interpreter/builtins/eval_number.h"
#include "interpreter/builtins/eval_string.h"
#include "interpreter/builtins/files.h"
#include "interpreter/builtins/number_format.h"
#include "interpreter/core/bios_calls.h"
#include "interpreter/core/errors.h"
#include "interpreter/core/interpreter.h"
#include "interpreter/core/limits.h"
#include "interpreter/core/numeric.h"
#include "interpreter/core/statements.h"
#include "interpreter/core/tokenizer.h"
#include "interpreter/portfolio/graphics.h"
#include "platform/printer.h"

namespace zantic {

namespace {

// "@p" counts positions on the Portfolio's 40-column screen, on either machine.
constexpr int kPositionColumns = 40;
// A "," moves to the next print zone; zones are 8 columns wide.
constexpr int kZoneWidth = 8;
constexpr char kFormFeed = 12;
constexpr char kPrinterLineEnd[] = "\n\r";
constexpr size_t kPrinterLineEndLength = sizeof kPrinterLineEnd - 1;

// Where the items of one PRINT, LPRINT or WRITE statement go.
enum class Destination : uint8_t { kFile, kGraphics, kPrinter, kScreen };

struct Output {
  Destination destination = Destination::kScreen;
  int file = 0;  // with kFile: the open file number
};

// The destinations in their order of precedence:
// 1. a file, when #f was given;
// 2. the graphics screen, while GraphicsMode is 1: text drawn with
//    DrawGraphicText, line ends made by GraphicNewline, zones counted from
//    GraphicCursor x divided by 6;
// 3. PrinterChannel, in LPRINT mode;
// 4. the text screen.
Destination ChooseDestination(const Interpreter& z, int file) {
  if (file != 0) return Destination::kFile;
  if (z.display.graphicsMode == 1) return Destination::kGraphics;
  if (z.output.lprintMode) return Destination::kPrinter;
  return Destination::kScreen;
}

void AddToCount(uint16_t& count, size_t length) { count = uint16_t(count + length); }

void WriteToScreen(Interpreter& z, const char* bytes, size_t length) {
  z.console.Write(bytes, length);
  AddToCount(z.output.screenColumnCount, length);
}

// Writes to the destination; PrinterEcho copies what goes to the printer or
// the text screen to the printer (so in LPRINT mode the printer gets it twice).
void WriteText(Interpreter& z, const Output& out, const char* bytes, size_t length) {
  switch (out.destination) {
    case Destination::kFile:
      WriteFileBytes(z, out.file, bytes, int(length));
      return;
    case Destination::kGraphics:
      DrawGraphicText(z, bytes, length);
      return;
    case Destination::kPrinter:
      WriteToPrinter(z, bytes, length);
      break;
    case Destination::kScreen:
      WriteToScreen(z, bytes, length);
      break;
  }
  if (z.output.printerEcho) WriteToPrinter(z, bytes, length);
}

// "," in PRINT: a tab to a file, else spaces up to the next zone, counted from
// the text cursor's column (also in LPRINT mode, whose printer has no cursor),
// or on the graphics screen from GraphicCursor x in cells of 6 pixels.
void WriteZoneStep(Interpreter& z, const Output& out) {
  if (out.destination == Destination::kFile) {
    WriteFileBytes(z, out.file, "\t", 1);
    return;
  }
  int column = out.destination == Destination::kGraphics ? z.display.cursorX / 6 : z.console.Column() + 1;
  int step = kZoneWidth - column % kZoneWidth;
  for (int i = 0; i < step; ++i) WriteText(z, out, " ", 1);
}

// "," or ";" in WRITE: a comma to the file, or else always to the text screen.
void WriteSeparator(Interpreter& z, const Output& out) {
  if (out.destination == Destination::kFile) {
    WriteFileBytes(z, out.file, ",", 1);
    return;
  }
  WriteToScreen(z, ",", 1);
  if (z.output.printerEcho) WriteToPrinter(z, ",", 1);
}

void WriteLineEnd(Interpreter& z, const Output& out) {
  switch (out.destination) {
    case Destination::kFile:
      WriteFileBytes(z, out.file, "\n", 1);  // the file layer makes it CR LF
      return;
    case Destination::kGraphics:
      GraphicNewline(z);
      return;
    case Destination::kPrinter:
      PrinterLineEnd(z);
      break;
    case Destination::kScreen:
      z.console.LineEnd();
      z.output.screenColumnCount = 0;
      break;
  }
  if (z.output.printerEcho) PrinterLineEnd(z);
}

// The format of PRINT USING, compiled for an item's kind when the first item
// of that kind comes: the same text serves numbers and strings.
struct UsingFormat {
  char text[kStringWorkingSize];
  int length = 0;
  bool numberReady = false;
  bool stringReady = false;
  FormatSpec number;
  FormatSpec string;

  const FormatSpec& Number() {
    if (!numberReady) {
      number = CompileFormat(std::string_view(text, size_t(length)), FormatKind::kNumber);
      numberReady = true;
    }
    return number;
  }
  const FormatSpec& String() {
    if (!stringReady) {
      string = CompileFormat(std::string_view(text, size_t(length)), FormatKind::kString);
      stringReady = true;
    }
    return string;
  }
};

bool BeginsNumericItem(const Token& t) {
  return t.type == TokenType::kVariable || t.type == TokenType::kNumber || t.type == TokenType::kFunction ||
         t.IsDelimiter('-') || t.IsDelimiter('(');
}

bool BeginsStringItem(const Token& t) {
  return t.type == TokenType::kQuote || t.type == TokenType::kVariableString ||
         t.type == TokenType::kFunctionString;
}

void PrintNumberItem(Interpreter& z, const Output& out, UsingFormat* usingFormat) {
  Unread(z);
  Real value = EvalNumber(z);
  Scan(z);
  const FormatSpec& compiled = usingFormat != nullptr ? usingFormat->Number() : z.output.numberSpec;
  char text[kMaxFormattedText];
  size_t length = ApplyNumber(compiled, double(value), text, sizeof text);
  WriteText(z, out, text, length);
}

void PrintStringItem(Interpreter& z, const Output& out, bool isWrite, UsingFormat* usingFormat) {
  Unread(z);
  // The value goes one byte in, so that WRITE's quotes fit around it.
  char quoted[kStringWorkingSize + 2];
  char* value = quoted + 1;
  int length = EvalString(z, value);
  if (isWrite) {
    quoted[0] = '"';
    quoted[length + 1] = '"';
    WriteText(z, out, quoted, size_t(length) + 2);
  } else if (usingFormat != nullptr) {
    char text[kMaxFormattedText];
    size_t n = ApplyString(usingFormat->String(), value, size_t(length), text, sizeof text);
    WriteText(z, out, text, n);
  } else {
    WriteText(z, out, value, size_t(length));
  }
  Scan(z);
}

// The item list from the current token on, then the line end unless the list
// ended with "," or ";".
void PrintItems(Interpreter& z, const Output& out, bool isWrite, UsingFormat* usingFormat) {
  bool lineEndWanted = true;
  for (;;) {
    const Token& t = z.token;
    if (t.IsDelimiter(',') || t.IsDelimiter(';')) {
      lineEndWanted = false;
      if (isWrite) {
        WriteSeparator(z, out);
      } else if (t.text[0] == ',') {
        WriteZoneStep(z, out);
      }
      Scan(z);
    } else if (BeginsNumericItem(t)) {
      lineEndWanted = true;
      PrintNumberItem(z, out, usingFormat);
    } else if (BeginsStringItem(t)) {
      lineEndWanted = true;
      PrintStringItem(z, out, isWrite, usingFormat);
    } else {
      break;  // a colon, the line end, "+", any other delimiter, a keyword, the end of the text
    }
  }
  if (lineEndWanted) WriteLineEnd(z, out);
  // The token that ended the list is used up, except REM and ELSE, which the
  // statement loop must meet.
  if (z.token.type == TokenType::kCommand && (z.token.code == tc::kRem || z.token.code == tc::kElse)) Unread(z);
}

// PRINT, LPRINT and WRITE: [#f,] [@p,] [USING fmt$;] [items]
void RunPrint(Interpreter& z, bool isWrite) {
  Scan(z);
  Output out;
  if (z.token.IsDelimiter('#')) {
    out.file = ReadFileNumber(z, true);
    Expect(z, ',');
    Scan(z);
  }
  if (z.token.IsDelimiter('@')) {
    int position = TruncInt(EvalNumber(z));
    Expect(z, ',');
    SetCursorPosition(z, position / kPositionColumns, position % kPositionColumns);
    Scan(z);
  }
  out.destination = ChooseDestination(z, out.file);
  if (z.token.type == TokenType::kCommand && z.token.code == tc::kUsing) {
    if (isWrite) RaiseError(z, err::kSyntax);
    UsingFormat usingFormat;
    usingFormat.length = EvalString(z, usingFormat.text);
    Expect(z, ';');
    Scan(z);
    PrintItems(z, out, false, &usingFormat);
    return;
  }
  PrintItems(z, out, isWrite, nullptr);
}

}  // namespace

void WriteToPrinter(Interpreter& z, const char* bytes, size_t length) {
  if (z.host.printer != nullptr) z.host.printer->Write(bytes, length);
  AddToCount(z.output.printerColumn, length);
}

void PrinterLineEnd(Interpreter& z) {
  WriteToPrinter(z, kPrinterLineEnd, kPrinterLineEndLength);
  z.output.printerColumn = 0;
}

// PRINT [#f,] [@p,] [USING fmt$;] [items], also written "?"
void ExecPrint(Interpreter& z) { RunPrint(z, false); }

// LPRINT [#f,] [@p,] [USING fmt$;] [items]: PRINT in LPRINT mode
void ExecLprint(Interpreter& z) {
  z.output.lprintMode = true;
  RunPrint(z, false);
  z.output.lprintMode = false;  // an error leaving the statement clears it as well
}

// WRITE [#f,] [@p,] [items]
void ExecWrite(Interpreter& z) { RunPrint(z, true); }

// NUMFMT = fmt$
void ExecNumfmt(Interpreter& z) {
  Expect(z, '=');
  char text[kStringWorkingSize];
  int length = EvalString(z, text);
  if (length > kMaxNumberFormatLength) RaiseError(z, err::kSyntax);
  std::memcpy(z.output.numberFormat, text, size_t(length));
  z.output.numberFormat[length] = 0;
  z.output.numberSpec = CompileFormat(std::string_view(text, size_t(length)), FormatKind::kNumber);
}

// PRINTER: the printer echo of the screen output on when off, off when on
void ExecPrinter(Interpreter& z) { z.output.printerEcho = !z.output.printerEcho; }

// FORMFEED: a form feed to the printer; LPOS( stays
void ExecFormfeed(Interpreter& z) {
  uint16_t column = z.output.printerColumn;
  WriteToPrinter(z, &kFormFeed, 1);
  z.output.printerColumn = column;
  // A page is done: it goes to the device now, not when the run ends.
  if (z.host.printer != nullptr) z.host.printer->Flush();
}

// LPCHR$(n): the byte n (0..255) to the printer
void ExecLpchr(Interpreter& z) {
  int n = TruncInt(EvalNumber(z));
  if (n < 0 || n > 255) RaiseError(z, err::kIllegalFunctionCall);
  ExpectCurrent(z, ')');
  Scan(z);
  char byte = char(uint8_t(n));
  WriteToPrinter(z, &byte, 1);
}

}  // namespace zantic
