#include "interpreter/builtins/files.h"

#include <cassert>
#include <cstring>
#include <string_view>

#include "interpreter/builtins/eval_number.h"
#include "interpreter/builtins/eval_string.h"
#include "interpreter/builtins/input.h"
#include "interpreter/core/errors.h"
#include "interpreter/core/interpreter.h"
#include "interpreter/core/numeric.h"
#include "interpreter/core/statements.h"
#include "platform/bios_services.h"
#include "platform/printer.h"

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

// The BIOS serial service, for AUX and COM1.
constexpr uint8_t kSerialInterrupt = 0x14;
constexpr uint8_t kSerialTimedOut = 0x80;

// The next byte read from a device, already in text mode (a line typed at
// CON ends in one LF), or EOF.
int ReadDeviceByte(Interpreter& z, FileSlot& slot) {
  switch (slot.device) {
    case DosDevice::kConsole: {
      if (slot.typedLength < 0) {
        // A line typed with the DOS buffered input, echoed, then its line end.
        char line[kMaxTypedLine + 1];
        int count = ReadLine(z.machine, *z.host.keyboard, z.console, line, kMaxTypedLine);
        z.console.LineEnd();
        std::memcpy(slot.typedLine.data(), line, size_t(count));
        slot.typedLine[size_t(count)] = '\n';
        slot.typedLength = int16_t(count + 1);
        slot.typedNext = 0;
      }
      const char c = slot.typedLine[size_t(slot.typedNext++)];
      if (slot.typedNext >= slot.typedLength) slot.typedLength = -1;
      // Ctrl-Z typed at the keyboard ends the file, as DOS read it.
      if (c == kCtrlZ) {
        slot.typedLength = -1;
        return EOF;
      }
      return static_cast<unsigned char>(c);
    }
    case DosDevice::kSerial: {
      Registers r;
      r.set_ah(0x02);
      r.dx = 0;
      z.machine.Interrupt(kSerialInterrupt, r);
      if (r.ah() & kSerialTimedOut) return EOF;
      return r.al();
    }
    default:  // NUL and the printer have nothing to read
      return EOF;
  }
}

// Bytes to a device; LF has become CR LF already. On the screen a CR LF is
// the screen line end (one LF on a stream), as PRINT writes it.
void WriteDeviceBytes(Interpreter& z, FileSlot& slot, const char* bytes, size_t length) {
  switch (slot.device) {
    case DosDevice::kConsole:
      for (size_t i = 0; i < length; ++i) {
        if (bytes[i] == '\r' && i + 1 < length && bytes[i + 1] == '\n') {
          z.console.LineEnd();
          ++i;
        } else {
          z.console.Write(uint8_t(bytes[i]));
        }
      }
      break;
    case DosDevice::kPrinter:
      if (z.host.printer != nullptr) z.host.printer->Write(bytes, length);
      break;
    case DosDevice::kSerial:
      for (size_t i = 0; i < length; ++i) {
        Registers r;
        r.set_ah(0x01);
        r.set_al(uint8_t(bytes[i]));
        r.dx = 0;
        z.machine.Interrupt(kSerialInterrupt, r);
      }
      break;
    default:  // NUL takes everything
      break;
  }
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
  if (mustBeOpen && !Slot(z, f).IsOpen()) RaiseError(z, err::kBadFileNumber);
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
  if (!slot.IsOpen() || slot.mode != FileSlotMode::kInput) return EOF;
  if (slot.device != DosDevice::kNone) return ReadDeviceByte(z, slot);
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
  // The keyboard has no end: EOF of CON waits for no line.
  if (ValidNumber(f) && Slot(z, f).device == DosDevice::kConsole && Slot(z, f).pending < 0 &&
      Slot(z, f).typedLength < 0) {
    return false;
  }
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
  if (!slot.IsOpen() || slot.mode == FileSlotMode::kInput) return;
  auto put = [&](const char* piece, int count) {
    if (slot.device != DosDevice::kNone) {
      WriteDeviceBytes(z, slot, piece, size_t(count));
    } else {
      std::fwrite(piece, 1, size_t(count), slot.stream);
    }
  };
  char chunk[kWriteChunk];
  int used = 0;
  for (int i = 0; i < length; ++i) {
    if (used > kWriteChunk - 2) {
      put(chunk, used);
      used = 0;
    }
    if (bytes[i] == '\n') chunk[used++] = '\r';
    chunk[used++] = bytes[i];
  }
  if (used > 0) put(chunk, used);
}

int FreeFileNumber(Interpreter& z) {
  for (int f = 1; f <= kFileCount; ++f) {
    if (!Slot(z, f).IsOpen()) return f;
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
  if (Slot(z, f).IsOpen()) RaiseError(z, err::kFileAlreadyOpen);
  Expect(z, ',');
  length = EvalString(z, text);
  const std::string_view name(text, size_t(length));
  // The DOS devices open by their names, in any folder, with any extension.
  if (const DosDevice device = DeviceOf(name); device != DosDevice::kNone) {
    FileSlot& slot = Slot(z, f);
    slot.device = device;
    slot.mode = mode->slot;
    slot.pending = -1;
    return;
  }
  OpenedFile opened = z.host.dos->OpenFile(name, mode->open);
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
