#include "interpreter/portfolio/system_integration.h"

#include <cstdio>
#include <cstring>

#include "interpreter/builtins/eval_number.h"
#include "interpreter/builtins/eval_string.h"
#include "interpreter/core/interpreter.h"
#include "interpreter/core/main_loop.h"
#include "interpreter/core/numeric.h"
#include "interpreter/core/statements.h"
#include "interpreter/portfolio/portfolio_services.h"

namespace zantic {

namespace {

// The keys of the built-in editor's command and of Enter.
constexpr char kEditorCommand[] = "app/e";
constexpr uint8_t kEnterScan = 0x1C;
constexpr uint8_t kEnter = 0x0D;

char Upper(char c) { return c >= 'a' && c <= 'z' ? char(c - ('a' - 'A')) : c; }

// The name at `offset` of the buffer, up to its zero or the buffer's end.
std::string TextAt(const PermData& data, int offset) {
  std::string text;
  for (int i = offset; i < kPermDataSize && data.bytes[size_t(i)] != 0; ++i) text += char(data.bytes[size_t(i)]);
  return text;
}

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Upper(a[i]) != Upper(b[i])) return false;
  }
  return true;
}

}  // namespace

bool ReadPermData(Interpreter& z, PermData& data) {
  data = PermData{};
  if (z.host.dos == nullptr) return false;
  OpenedFile opened = z.host.dos->OpenFile(kPermDataName, FileMode::kReadBinary);
  if (!opened.file) return false;
  data.count = int(std::fread(data.bytes.data(), 1, data.bytes.size(), opened.file.get()));
  data.longer = std::fgetc(opened.file.get()) != EOF;
  return true;
}

bool WritePermData(Interpreter& z, const PermData& data) {
  if (z.host.dos == nullptr) return false;
  OpenedFile opened = z.host.dos->OpenFile(kPermDataName, FileMode::kWriteBinary);
  if (!opened.file) return false;
  size_t written = std::fwrite(data.bytes.data(), 1, size_t(data.count), opened.file.get());
  return written == size_t(data.count) && std::fflush(opened.file.get()) == 0;
}

std::string RememberedProgramName(Interpreter& z) {
  PermData data;
  if (!ReadPermData(z, data)) return {};
  return TextAt(data, permdata::kEditorFileName);
}

bool PushKey(Interpreter& z, uint8_t scan, uint8_t character) {
  return z.machine.PushKey(uint16_t(scan << 8 | character));
}

void StuffKeys(Interpreter& z, const char* text, int length) {
  z.machine.FlushKeys();
  for (int i = 0; i < length; ++i) PushKey(z, 0, uint8_t(text[i]));
  PushKey(z, kEnterScan, kEnter);
}

void OpenBuiltInEditor(Interpreter& z) { StuffKeys(z, kEditorCommand, int(sizeof kEditorCommand - 1)); }

void ErrorHandOff(Interpreter& z) {
  if (!z.run.portfolioMode || z.run.editorMode || !z.run.rememberedFileStart) return;
  PermData data;
  if (!ReadPermData(z, data) || data.longer) return;
  if (!SameIgnoringCase(TextAt(data, permdata::kEditorFileName), z.program.fileName)) return;
  int line = int(z.error.currentLine) - 1;
  data.bytes[permdata::kCursorLine] = uint8_t(line);
  data.bytes[permdata::kFirstLineShown] = uint8_t(line < 4 ? 0 : line - 4);
  data.bytes[permdata::kCursorColumn] = uint8_t(int(z.error.column) - 1);
  WritePermData(z, data);
  OpenBuiltInEditor(z);
}

// EXITCMD text$: the text and Enter typed for the system, then the end.
void ExecExitcmd(Interpreter& z) {
  char text[kStringWorkingSize];
  int length = EvalString(z, text);
  StuffKeys(z, text, length);
  ExitInterpreter(z, 0);
}

// ERRWIN row, col, text$: a message window with the text.
void ExecErrwin(Interpreter& z) {
  RequirePortfolio(z);
  int row = TruncInt(EvalNumber(z));
  Expect(z, ',');
  int column = TruncInt(EvalNumber(z));
  Expect(z, ',');
  char text[kStringWorkingSize];
  int length = EvalString(z, text);
  ShowMessageWindow(z, row - 1, column - 1, text, length);
  // The window takes the token after its text with it (a colon, the line
  // end), but never an ELSE: taken, it would run the other branch of an IF
  // after this one.
  Scan(z);
  if (z.token.type == TokenType::kCommand && z.token.code == tc::kElse) Unread(z);
}

// OFF: the switch-off request.
void ExecOff(Interpreter& z) {
  RequirePortfolio(z);
  RequestSwitchOff(z);
}

// SHIFT = n: the keyboard shift state, on either machine.
void ExecShiftAssignment(Interpreter& z) {
  Expect(z, '=');
  Real value = EvalNumber(z);
  z.machine.Write8(kBiosDataSegment, bda::kShiftFlags, uint8_t(TruncLong(value)));
}

}  // namespace zantic
