#include "interpreter/builtins/files.h"

#include <cassert>
#include <string_view>

#include "interpreter/builtins/eval_number.h"
#include "interpreter/builtins/eval_string.h"
#include "interpreter/core/errors.h"
#include "interpreter/core/interpreter.h"
#include "interpreter/core/numeric.h"
#include "interpreter/core/statements.h"

namespace zantic {

namespace {

constexpr int kCtrlZ = 0x1A;

// Text-mode output is gathered in pieces of this size before each write; an
// LF takes two bytes, so a piece is flushed when fewer than two are left.
constexpr int kWriteChunk = 512;

FileSlot& Slot(Interpreter& z, int f) {
  assert(f >= 1 && f <= kFileCount);
  return z.files.slots[size_t(f)];
}

bool ValidNumber(int f) { return f >= 1 && f <= kFileCount; }

void CloseSlot(FileSlot& slot) {
  if (slot.stream != nullptr) std::fclose(slot.stream);  // writes out what is buffered
  slot = FileSlot{};
}

struct ModeChoice {
  char letter;
  FileMode open;
  FileSlotMode slot;
};
constexpr ModeChoice kModes[] = {
    {'O', FileMode::kWrite, FileSlotMode::kOutput},
    {'I', FileMode::kRead, FileSlotMode::kInput},
    {'A', FileMode::kAppend, FileSlotMode::kAppend},
};

}  // namespace

void ResetFileSlots(Interpreter& z) {
  CloseAllFiles(z);
  z.files.lineMark = false;
}

void CloseAllFiles(Interpreter& z) {
  for (int f = 1; f <= kFileCount; ++f) CloseSlot(Slot(z, f));
}

int ReadFileNumber(Interpreter& z, bool mustBeOpen) {
  int f = TruncInt(EvalNumber(z));
  if (!ValidNumber(f)) RaiseError(z, err::kBadFileNumber);
  if (mustBeOpen && Slot(z, f).stream == nullptr) RaiseError(z, err::kBadFileNumber);
  return f;
}

int ReadFileByte(Interpreter& z, int f) {
  if (!ValidNumber(f)) return EOF;
  FileSlot& slot = Slot(z, f);
  if (slot.pending >= 0) {
    int byte = slot.pending;
    slot.pending = -1;
    return byte;
  }
  // A file open for writing has nothing to read: it reads as at its end.
  if (slot.stream == nullptr || slot.mode != FileSlotMode::kInput) return EOF;
  int c = std::fgetc(slot.stream);
  if (c == kCtrlZ) {
    // Ctrl-Z ends the file; put back, it ends every later read as well.
    std::ungetc(c, slot.stream);
    return EOF;
  }
  if (c == '\r') {
    // CR LF arrives as one LF. A CR before anything else is an ordinary
    // byte and stays a CR: nothing of the file is lost.
    int next = std::fgetc(slot.stream);
    if (next == '\n') return '\n';
    if (next != EOF) std::ungetc(next, slot.stream);
  }
  return c;
}

void UnreadFileByte(Interpreter& z, int f, int byte) {
  if (!ValidNumber(f) || byte == EOF) return;
  FileSlot& slot = Slot(z, f);
  assert(slot.pending < 0);
  slot.pending = byte & 0xFF;
}

bool FileAtEnd(Interpreter& z, int f) {
  int c = ReadFileByte(z, f);
  if (c == EOF) return true;
  UnreadFileByte(z, f, c);
  return false;
}

void WriteFileBytes(Interpreter& z, int f, const char* bytes, int length) {
  if (!ValidNumber(f)) return;
  FileSlot& slot = Slot(z, f);
  // A file open for reading takes no output; a write error (a full disk) is
  // no error of the language.
  if (slot.stream == nullptr || slot.mode == FileSlotMode::kInput) return;
  char chunk[kWriteChunk];
  int used = 0;
  for (int i = 0; i < length; ++i) {
    if (used > kWriteChunk - 2) {
      std::fwrite(chunk, 1, size_t(used), slot.stream);
      used = 0;
    }
    if (bytes[i] == '\n') chunk[used++] = '\r';
    chunk[used++] = bytes[i];
  }
  if (used > 0) std::fwrite(chunk, 1, size_t(used), slot.stream);
}

int FreeFileNumber(Interpreter& z) {
  for (int f = 1; f <= kFileCount; ++f) {
    if (Slot(z, f).stream == nullptr) return f;
  }
  RaiseError(z, err::kBadFileNumber);
}

// OPEN mode$, [#]f, name$
void ExecOpen(Interpreter& z) {
  char text[kStringWorkingSize];
  int length = EvalString(z, text);
  const ModeChoice* mode = nullptr;
  if (length > 0) {
    char letter = text[0];
    if (letter >= 'a' && letter <= 'z') letter = char(letter - ('a' - 'A'));
    for (const ModeChoice& m : kModes) {
      if (m.letter == letter) mode = &m;
    }
  }
  if (mode == nullptr) RaiseError(z, err::kBadFileMode);
  Expect(z, ',');
  // Only a "#" right after the comma is stepped over; after a blank it
  // reaches the expression, where it is a syntax error.
  if (z.ds[z.textPosition] == '#') ++z.textPosition;
  int f = ReadFileNumber(z, false);
  if (Slot(z, f).stream != nullptr) RaiseError(z, err::kFileAlreadyOpen);
  Expect(z, ',');
  length = EvalString(z, text);
  OpenedFile opened = z.host.dos->OpenFile(std::string_view(text, size_t(length)), mode->open);
  if (!opened.file) RaiseError(z, err::kFileNotFound);
  FileSlot& slot = Slot(z, f);
  slot.stream = opened.file.release();
  slot.mode = mode->slot;
  slot.pending = -1;
}

// CLOSE [#]f
void ExecClose(Interpreter& z) {
  Scan(z);
  if (!z.token.IsDelimiter('#')) Unread(z);
  int f = ReadFileNumber(z, false);
  CloseSlot(Slot(z, f));  // an empty slot: nothing to do
}

}  // namespace zantic
