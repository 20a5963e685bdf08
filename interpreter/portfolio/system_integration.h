// The Portfolio's own software and the interpreter: the settings file
// PERMDATA.DAT (the built-in editor's current file and cursor), the keys
// typed into the BIOS keyboard buffer for the system to run once the
// interpreter has ended, and the hand-off that reopens the built-in editor on
// the line of an error.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace zantic {

struct Interpreter;

// The settings file, read and written whole as raw bytes.
constexpr const char kPermDataName[] = "C:\\SYSTEM\\PERMDATA.DAT";
// Its buffer. A longer file is not one this system knows how to keep: it is
// read only as far as the buffer goes, and never written back (writing back
// the part read would cut the rest off).
constexpr int kPermDataSize = 800;

// The fields the interpreter uses (offsets from the start of the file).
namespace permdata {
constexpr int kEditorFileName = 182;  // zero-terminated: the file open in the built-in editor
constexpr int kFirstLineShown = 261;  // byte, from 0
constexpr int kCursorLine = 263;      // byte, from 0
constexpr int kCursorColumn = 265;    // byte, from 0
}  // namespace permdata

struct PermData {
  std::array<uint8_t, kPermDataSize> bytes{};  // zero beyond what was read
  int count = 0;                               // bytes read
  bool longer = false;                         // the file went on past the buffer
};

// Reads the settings file untranslated into the buffer; false, without any
// message, when it cannot be opened.
bool ReadPermData(Interpreter& z, PermData& data);
// Creates the settings file with the first `count` bytes of the buffer; no
// message on failure.
bool WritePermData(Interpreter& z, const PermData& data);

// The built-in editor's current file, from the settings file; empty when the
// file cannot be read or names none. A name is taken whole, as the command
// line's is, up to its zero or the end of the buffer.
std::string RememberedProgramName(Interpreter& z);

// The BIOS keyboard buffer holds at most 15 keys: it is full when advancing
// the tail would make it equal to the head.
constexpr int kKeyboardBufferKeys = 15;

// Stores the key (scan code, character) at the tail of the BIOS keyboard
// buffer; false (the key dropped) when the buffer is full.
bool PushKey(Interpreter& z, uint8_t scan, uint8_t character);
// Empties the buffer, then types each character of the text (scan code 0)
// and Enter. Keys that do not fit are dropped, Enter included.
void StuffKeys(Interpreter& z, const char* text, int length);
// Types "app/e" and Enter: the command that opens the Portfolio's editor
// once the interpreter has ended.
void OpenBuiltInEditor(Interpreter& z);

// After the error window of a Portfolio report, for a program started as the
// remembered program: the built-in editor's cursor moved to the error's line
// and column in the settings file, and the editor's command typed.
void ErrorHandOff(Interpreter& z);

}  // namespace zantic
