// Direct machine access: POKE, OUT, REG, CALL and CALL INTERRUPT, BLOAD and
// BSAVE, COMSET and COMOUT. Every byte goes through the emulated machine, so
// an address, a port, a count or a routine can reach nothing but the machine;
// whatever it does to the machine is the program's own business.
//
// A CALL that cannot finish is an error of the CALL statement:
// - the instruction limit (the host setting cpu-limit) breaks a runaway
//   routine off with error 38 "BREAK";
// - code no 8086 can run (an invalid opcode, a HLT, a divide error nobody
//   hooked) is error 5 "Illegal Function Call";
// - Ctrl-C while the code runs ends the run as it does between statements:
//   on a PC "^C" and exit status 130, in Portfolio mode error 38 "BREAK";
// - a program end asked for by the code (int 20h, int 21h 00h or 4Ch) ends
//   the interpreter with that exit status, as it ended the DOS program.
// The register slots receive the registers as the code left them, also when
// it failed; a wait for a key that cannot come (error 62) or a break while
// waiting leaves them as they were.
#include <sys/stat.h>

#include <cstdio>
#include <string_view>

#include "interpreter/builtins/eval_number.h"
#include "interpreter/builtins/eval_string.h"
#include "interpreter/core/errors.h"
#include "interpreter/core/interpreter.h"
#include "interpreter/core/main_loop.h"
#include "interpreter/core/numeric.h"
#include "interpreter/core/reentry.h"
#include "interpreter/core/statements.h"
#include "platform/bios_services.h"
#include "platform/cpu.h"
#include "platform/host_signals.h"

namespace zantic {

namespace {

// BLOAD and BSAVE move bytes between a file and memory in pieces this big.
constexpr size_t kImageChunk = 4096;
// A segment: BLOAD wraps within it, so of a longer file only the last this
// many bytes decide what memory holds.
constexpr uint32_t kSegmentSize = 0x10000;

// The RegisterBlock's slots.
enum Slot : size_t { kFlags, kAx, kBx, kCx, kDx, kSi, kDi, kBp, kDs, kEs, kSlotCount };

uint16_t Offset(Real value) { return uint16_t(TruncInt(value)); }
uint8_t Byte(Real value) { return uint8_t(TruncInt(value)); }

// "a, v": two numbers with a comma between.
void ReadPair(Interpreter& z, Real& first, Real& second) {
  first = EvalNumber(z);
  Expect(z, ',');
  second = EvalNumber(z);
}

Cpu& MachineCpu(Interpreter& z) {
  if (!z.access.cpu) z.access.cpu = std::make_unique<Cpu>();
  return *z.access.cpu;
}

// The code runs on the interpreter's stack at the top of its data segment.
CpuOptions CallOptions(const Interpreter& z) {
  CpuOptions options;
  options.stackSegment = kDataSegment;
  options.stackPointer = dseg::kStackTop;
  options.instructionLimit = z.host.cpuLimit;
  options.shouldStop = [] { return BreakPending() || StopSignal() != 0; };
  return options;
}

// Ctrl-C or a stop signal ended the code.
[[noreturn]] void EndAtBreak(Interpreter& z) {
  if (int status = InsistedStatus()) ExitInterpreter(z, status);
  if (int signal = StopSignal()) ExitInterpreter(z, 128 + signal);
  TakeBreak();
  if (z.run.portfolioMode) RaiseError(z, err::kBreak);
  z.console.Write("^C", 2);
  z.console.LineEnd();
  ExitInterpreter(z, 130);
}

void CheckResult(Interpreter& z, CpuResult result) {
  switch (result) {
    case CpuResult::kOk:
      return;
    case CpuResult::kLimit:
      RaiseError(z, err::kBreak);
    case CpuResult::kFault:
      RaiseError(z, err::kIllegalFunctionCall);
    case CpuResult::kBreak:
      EndAtBreak(z);
  }
}

// The slots of AX, BX, CX, DX, SI and DI, which both calls load and store.
void LoadGeneralRegisters(const std::array<uint16_t, 10>& slot, Registers& r) {
  r.ax = slot[kAx];
  r.bx = slot[kBx];
  r.cx = slot[kCx];
  r.dx = slot[kDx];
  r.si = slot[kSi];
  r.di = slot[kDi];
}

void StoreGeneralRegisters(const Registers& r, std::array<uint16_t, 10>& slot) {
  slot[kAx] = r.ax;
  slot[kBx] = r.bx;
  slot[kCx] = r.cx;
  slot[kDx] = r.dx;
  slot[kSi] = r.si;
  slot[kDi] = r.di;
}

// CALL a: AX..DI from slots 1..6, the interpreter's DS and ES, a far call.
void CallRoutine(Interpreter& z, uint16_t offset) {
  std::array<uint16_t, 10>& slot = z.access.registers;
  Registers r;
  LoadGeneralRegisters(slot, r);
  r.bp = dseg::kStackTop;
  r.ds = kDataSegment;
  r.es = kDataSegment;
  z.console.Flush();  // a routine that waits for a key shows the prompt first
  CpuResult result;
  try {
    result = MachineCpu(z).RunFarCall(z.machine, z.access.memorySegment, offset, r, CallOptions(z));
  } catch (const ProgramTerminated& end) {
    ExitInterpreter(z, end.status & 0xFF);
  }
  StoreGeneralRegisters(r, slot);
  CheckResult(z, result);
}

// CALL INTERRUPT n: every slot but the flags in, all ten out.
void CallInterruptVector(Interpreter& z, uint8_t vector) {
  std::array<uint16_t, 10>& slot = z.access.registers;
  Registers r;
  LoadGeneralRegisters(slot, r);
  r.bp = slot[kBp];
  r.ds = slot[kDs];
  r.es = slot[kEs];
  z.console.Flush();
  CpuResult result;
  try {
    result = MachineCpu(z).CallInterrupt(z.machine, vector, r, CallOptions(z));
  } catch (const ProgramTerminated& end) {
    ExitInterpreter(z, end.status & 0xFF);
  }
  StoreGeneralRegisters(r, slot);
  slot[kFlags] = r.flags;
  slot[kBp] = r.bp;
  slot[kDs] = r.ds;
  slot[kEs] = r.es;
  CheckResult(z, result);
}

// The file's bytes from MemorySegment:offset on, wrapping within the segment.
void LoadImage(Interpreter& z, std::FILE* file, uint16_t offset) {
  uint64_t remaining = kSegmentSize;
  struct stat info;
  if (::fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode)) {
    const uint64_t size = uint64_t(info.st_size);
    if (size > kSegmentSize) {
      // The earlier bytes would all be overwritten: start where the last
      // segment's worth begins, at the offset it would have been stored at.
      const uint64_t skip = size - kSegmentSize;
      if (fseeko(file, off_t(skip), SEEK_SET) != 0) return;
      offset = uint16_t(offset + uint16_t(skip & 0xFFFF));
    } else {
      remaining = size;
    }
  }
  uint8_t chunk[kImageChunk];
  while (remaining > 0) {
    size_t want = remaining < kImageChunk ? size_t(remaining) : kImageChunk;
    size_t got = std::fread(chunk, 1, want, file);
    for (size_t i = 0; i < got; ++i) z.machine.Write8(z.access.memorySegment, offset++, chunk[i]);
    if (got < want) return;
    remaining -= got;
  }
}

void SaveImage(Interpreter& z, std::FILE* file, uint16_t offset, uint32_t count) {
  uint8_t chunk[kImageChunk];
  while (count > 0) {
    size_t n = count < kImageChunk ? size_t(count) : kImageChunk;
    for (size_t i = 0; i < n; ++i) chunk[i] = z.machine.Read8(z.access.memorySegment, offset++);
    if (std::fwrite(chunk, 1, n, file) != n) return;
    count -= uint32_t(n);
  }
}

}  // namespace

// POKE a, v
void ExecPoke(Interpreter& z) {
  Real a, v;
  ReadPair(z, a, v);
  // Through the machine, so that a POKE into the program text is seen by the
  // tokenizer's cache.
  z.machine.Write8(z.access.memorySegment, Offset(a), Byte(v));
}

// OUT p, v
void ExecOut(Interpreter& z) {
  Real p, v;
  ReadPair(z, p, v);
  z.machine.Out(Offset(p), Byte(v));
}

// REG n, v
void ExecReg(Interpreter& z) {
  Real n, v;
  ReadPair(z, n, v);
  const uint16_t index = uint16_t(TruncInt(n));
  if (index >= kSlotCount) RaiseError(z, err::kIllegalFunctionCall);
  z.access.registers[index] = uint16_t(uint32_t(TruncLong(v)) & 0xFFFF);
}

// CALL a  or  CALL INTERRUPT n
void ExecCall(Interpreter& z) {
  Scan(z);
  if (z.token.type == TokenType::kCommand && z.token.code == tc::kInterrupt) {
    CallInterruptVector(z, Byte(EvalNumber(z)));
    return;
  }
  Unread(z);
  CallRoutine(z, Offset(EvalNumber(z)));
}

// BLOAD name$, a
void ExecBload(Interpreter& z) {
  char name[kStringWorkingSize];
  int length = EvalString(z, name);
  Expect(z, ',');
  uint16_t offset = Offset(EvalNumber(z));
  if (z.host.dos == nullptr) return;
  OpenedFile opened = z.host.dos->OpenFile(std::string_view(name, size_t(length)), FileMode::kReadBinary);
  if (!opened.file) return;  // no file, no error
  LoadImage(z, opened.file.get(), offset);
}

// BSAVE name$, a, n
void ExecBsave(Interpreter& z) {
  char name[kStringWorkingSize];
  int length = EvalString(z, name);
  Expect(z, ',');
  Real a, n;
  ReadPair(z, a, n);
  uint32_t count = uint16_t(TruncInt(n));
  if (count == 0) count = 1;  // at least one byte is always written
  if (z.host.dos == nullptr) return;
  OpenedFile opened = z.host.dos->OpenFile(std::string_view(name, size_t(length)), FileMode::kWriteBinary);
  if (!opened.file) return;  // cannot be created: no error
  SaveImage(z, opened.file.get(), Offset(a), count);
}

// COMSET = v
void ExecComset(Interpreter& z) {
  Expect(z, '=');
  Registers r;
  r.set_ah(0x00);
  r.set_al(Byte(EvalNumber(z)));
  r.dx = 0;
  z.machine.Interrupt(0x14, r);
}

// COMOUT = v; the trace build sends the byte through the BIOS serial
// service, which waits until the port can take it.
void ExecComout(Interpreter& z) {
  Expect(z, '=');
  uint8_t byte = Byte(EvalNumber(z));
  if (z.profile.serialThroughBios) {
    Registers r;
    r.set_ah(0x01);
    r.set_al(byte);
    r.dx = 0;
    z.machine.Interrupt(0x14, r);
    return;
  }
  z.machine.Out(z.access.serialBase, byte);
}

}  // namespace zantic
