// The interpreter's state: a few plain records gathered in one context that
// is passed explicitly, with the emulated machine holding every byte a
// program can address. No mutable globals: two interpreters can run in one
// process.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "interpreter/builtins/expression_code.h"
#include "interpreter/builtins/number_format.h"
#include "interpreter/core/allocation_chain.h"
#include "interpreter/core/errors.h"
#include "interpreter/core/limits.h"
#include "interpreter/core/profile.h"
#include "interpreter/core/program_text.h"
#include "interpreter/core/statement_records.h"
#include "interpreter/core/tokenizer.h"
#include "interpreter/core/variables.h"
#include "interpreter/trace/trace_output.h"
#include "platform/console.h"
#include "platform/cpu.h"
#include "platform/dos_names.h"
#include "platform/host_keyboard.h"
#include "platform/machine.h"

namespace zantic {

class Printer;

// The layout of the data segment.
namespace dseg {
constexpr uint16_t kVariableTable = 0x0100;  // 131 entries of 16 bytes
constexpr uint16_t kFunctionResult = 0x0940; // the one shared DEF result
constexpr uint16_t kFont = 0x0950;           // 256 glyphs of 6 column bytes
constexpr uint16_t kHeapBase = 0x1000;
constexpr uint16_t kHeapLimit = 0xF000;      // the stack lies above
// The bottom of the stack's room: the buffer a service call reads or fills
// (the screen image of SCRSAVE and SCRLOAD, a picture's file name), used only
// while the call runs, far below anything a CALL's stack reaches.
constexpr uint16_t kServiceBuffer = 0xF000;
constexpr uint16_t kServiceBufferSize = 0x400;
constexpr uint16_t kStackTop = 0xFFF0;
}  // namespace dseg

// What the host gives the interpreter: the machine, the screen, the keys and
// the way to open the program's files.
struct Host {
  // zantic's behaviour, or the trace build's.
  const Profile* profile = &kZanticProfile;
  Machine* machine = nullptr;
  Console* console = nullptr;
  HostKeyboard* keyboard = nullptr;
  // The DOS names of the program's files, mapped to host folders.
  DosFileSystem* dos = nullptr;
  // The launcher marker is present (a host setting: the Portfolio's launcher
  // leaves "RA" in its keyboard handler).
  bool launcherMarker = false;
  // PrinterChannel: LPRINT, the printer echo, FORMFEED and LPCHR$(; none drops it.
  Printer* printer = nullptr;
  // The most instructions one CALL may run before it is broken off.
  uint64_t cpuLimit = kDefaultInstructionLimit;
  // For the whole-program fuzz target: the run ends (status 1) after about
  // this many statements; 0, the interpreter's own setting, is no limit.
  uint64_t statementLimit = 0;
  // Opens a program file for reading in binary: a DOS name, or for the name
  // given on the interpreter's command line also a host path.
  std::function<std::FILE*(const char* name, bool fromCommandLine)> openProgram;
  // Called when the run ends, however it ends, before the video mode is
  // given back: the screen as the program left it (the screen dumps).
  std::function<void()> atRunEnd;
  // A note for the user beside the screen (standard error), without a line
  // end; none drops it.
  std::function<void(const std::string& text)> note;
  // What was tried for a program file that cannot be opened, for the note
  // beside "File Not Found"; none: no note.
  std::function<std::string(const char* name, bool fromCommandLine)> describeMissing;
  // The banner line at start; a host setting leaves it out for pipelines.
  bool banner = true;
};

// The mode flags and counters of the start-up and the main loop.
struct RunState {
  bool portfolioMode = false;
  bool editorMode = false;
  bool rememberedFileStart = false;
  bool launcherMarker = false;
  int16_t runFlag = 0;  // ISRUN: -1 after RUN
  bool traceSwitch = false;
  bool traceFromCommandLine = false;
  bool switchOff = false;  // -P
  uint16_t lastTracedLine = 0;
  uint16_t statementCounter = 0;
  uint64_t periodicChecks = 0;  // every 64 statements, for the statement limit
  uint8_t savedVideoMode = 0;
  uint16_t statementStart = 0;
  uint16_t startMark = 0;  // the AllocationChain mark of the first start
  uint16_t evalPosition = kNoPosition;  // the one saved EVAL position
  bool commandLineFile = true;  // the next load is the file the command line named
};

// The pacing of INKEY$ and INSTAT loops that find no key (bios_calls.cpp).
struct KeyPolling {
  uint16_t lastCounter = 0;  // the statement counter at the last empty poll
  uint32_t idleRun = 0;      // empty polls in a row with next to nothing between them
  bool pastEnd = false;      // the input had ended at the last idle poll
  std::chrono::steady_clock::time_point pastEndSince{};
};

// The FOR, GOSUB, WHILE and REPEAT stacks. Errors do not unwind them.
struct ForRecord {
  uint16_t variable = 0;  // the location of the loop variable
  Real limit = 0;
  Real step = 0;
  uint16_t loopPosition = 0;  // just after the FOR statement
};
struct ControlStacks {
  std::array<ForRecord, kForDepth> forStack{};
  int forDepth = 0;
  std::array<uint16_t, kGosubDepth> gosubStack{};
  int gosubDepth = 0;
  std::array<uint16_t, kWhileDepth> whileStack{};
  int whileDepth = 0;
  std::array<uint16_t, kRepeatDepth> repeatStack{};
  int repeatDepth = 0;
};

// One slot of the FileTable: empty, an open host stream in one mode, or a
// DOS device (NUL, CON, PRN, AUX) opened by its name.
enum class FileSlotMode : uint8_t { kEmpty, kInput, kOutput, kAppend };
struct FileSlot {
  std::FILE* stream = nullptr;
  DosDevice device = DosDevice::kNone;
  FileSlotMode mode = FileSlotMode::kEmpty;
  int pending = -1;  // a byte put back by the text-mode reader
  // CON read: the line typed last, handed out byte by byte, then its LF.
  std::array<char, kDeviceLineSize> typedLine{};
  int16_t typedLength = -1;  // -1: no line waiting
  int16_t typedNext = 0;
  bool IsOpen() const { return stream != nullptr || device != DosDevice::kNone; }
};
struct FileTable {
  std::array<FileSlot, kFileCount + 1> slots{};  // 1..10; slot 0 unused
  bool lineMark = false;                         // LINE INPUT's mark
};

// The output counters that the error report and the statements share.
struct OutputState {
  uint16_t screenColumnCount = 0;  // characters PRINT wrote since its line end
  uint16_t printerColumn = 0;      // LPOS(
  bool printerEcho = false;        // PRINTER
  bool lprintMode = false;         // on while an LPRINT statement runs
  char numberFormat[kMaxNumberFormatLength + 1] = "%g";  // NUMFMT
  FormatSpec numberSpec = CompileFormat("%g", FormatKind::kNumber);
};

// The display state: GraphicsMode (0 text, 1 graphics, set only by SCREEN),
// GraphicCursor (where graphic text is drawn next, in pixels) and CharMode
// (the bits CMODE stores).
struct DisplayState {
  int16_t graphicsMode = 0;
  int16_t cursorX = 0;
  int16_t cursorY = 0;
  uint16_t charMode = 0;
};

// Direct machine access: the segment of PEEK and POKE and the ten register
// slots (flags, AX, BX, CX, DX, SI, DI, BP, DS, ES).
struct MachineAccess {
  uint16_t memorySegment = kDataSegment;
  std::array<uint16_t, 10> registers{};
  uint16_t serialBase = 0;  // COM1's I/O base, read from 0040:0000 at start-up
  std::unique_ptr<Cpu> cpu;  // made at the first CALL and kept
};

struct Interpreter {
  explicit Interpreter(const Host& host);

  Host host;
  const Profile& profile;
  Machine& machine;
  Console& console;
  uint8_t* ds;  // the data segment: ds[offset] for every text position

  // The scanner.
  uint16_t textPosition = 0;
  Token token;
  TokenCache tokenCache;
  ExpressionCodes expressions;
  StatementRecords statementRecords;

  ProgramText program;
  AllocationChain heap;
  ErrorState error;
  RunState run;
  KeyPolling keyPolling;
  OutputState output;
  DisplayState display;
  ControlStacks stacks;
  FileTable files;
  VariableTable variables;
  MachineAccess access{kDataSegment, {}, machine.Read16(kBiosDataSegment, bda::kSerialBase), nullptr};
  uint32_t randomState = 1;  // RND and RAND(
  TraceState trace;  // the trace build's panes and account; level 0 in zantic

  // The DOS command line: the words after the interpreter's own name.
  std::string interpreterPath;
  std::vector<std::string> arguments;
};

inline void Scan(Interpreter& z) {
  const TokenCache& cache = z.tokenCache;
  uint16_t p = z.textPosition;
  if (uint16_t(p - cache.textStart) < cache.textLength && z.machine.WatchedWrites() == cache.seenWrites) {
    const TokenCacheEntry& e = cache.entries[p];
    if (e.generation == cache.generation) {
      static_cast<TokenHead&>(z.token) = e.head;
      z.token.cacheKey = p;
      z.token.text = reinterpret_cast<const char*>(z.ds + e.head.textFrom);
      z.textPosition = e.next;
      return;
    }
  }
  ScanMiss(z);
}

inline Real ReadReal(const Interpreter& z, uint16_t offset) {
  Real value;
  std::memcpy(&value, z.ds + offset, sizeof value);
  return value;
}

inline void WriteReal(Interpreter& z, uint16_t offset, Real value) { std::memcpy(z.ds + offset, &value, sizeof value); }

inline uint16_t NumericRef(Interpreter& z) {
  const Token& t = z.token;
  if (t.type == TokenType::kVariable && t.slot >= 0 && t.slotGeneration == z.variables.generation) {
    uint16_t entry = uint16_t(dseg::kVariableTable + t.slot * ventry::kSize);
    if (z.ds[entry + ventry::kKind] == uint8_t(VariableKind::kNumber)) return uint16_t(entry + ventry::kValue);
  }
  return NumericRefSlow(z);
}

inline void ExpectCurrent(Interpreter& z, char c) {
  if (z.token.length >= 1 && z.token.text[0] == c) return;
  RaiseExpected(z, c);
}

inline void Expect(Interpreter& z, char c) {
  Scan(z);
  ExpectCurrent(z, c);
}

inline StringLocation StringRef(Interpreter& z) {
  const Token& t = z.token;
  if (t.type == TokenType::kVariableString && t.slot >= 0 && t.slotGeneration == z.variables.generation) {
    uint16_t entry = uint16_t(dseg::kVariableTable + t.slot * ventry::kSize);
    if (z.ds[entry + ventry::kKind] == uint8_t(VariableKind::kString)) {
      uint16_t buffer = uint16_t(z.ds[entry + ventry::kValue] | z.ds[entry + ventry::kValue + 1] << 8);
      return {buffer, z.variables.capacity[size_t(t.slot)]};
    }
  }
  return StringRefSlow(z);
}

}  // namespace zantic
