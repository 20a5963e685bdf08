// The machine's CPU: real 8086 machine code run over the machine's 1 MiB image,
// for CALL and for CALL INTERRUPT of a vector the program has hooked.
//
// The ROM holds one default handler per interrupt vector, F000:FE00 + n, and the
// vector table starts out pointing each vector at its own. When the CPU reaches a
// default handler, however it got there (an INT through an untouched vector, or a
// hook of the program chaining on to the vector it found), the native handler of
// that vector runs on the CPU's registers and the handler returns: with IRET and
// the native handler's flags, or for 25h and 26h with RETF, leaving the flags word
// on the stack as DOS does. An INT through a vector the program has pointed at its
// own code (int 21h function 25h, or POKE) runs that code. So hooking and chaining
// behave as on the real machine, and a vector nobody handles returns at once.
//
// A far call returns to F000:FDFF, where a HLT stands; reaching it ends the run.
// Every memory access goes through the 20-bit address (FFFF:FFFF is linear FFEFh,
// as on an 8086), every IN/OUT through the machine's port bus, so nothing the code
// does reaches outside the machine.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/machine.h"

struct x86emu_s;

namespace zantic {

enum class CpuResult : uint8_t {
  kOk,     // the code returned (far return, or IRET for an interrupt)
  kLimit,  // the instruction limit was reached
  kFault,  // an invalid opcode, a HLT, a divide error nobody hooked, a word
           // access across offset FFFFh, 32-bit addressing or protected mode
  kBreak,  // options.shouldStop() asked to end the run (Ctrl-C)
};

// A runaway routine ends after this many instructions: about four seconds of
// emulation, far more than any routine that returns ever needs.
constexpr uint64_t kDefaultInstructionLimit = 100'000'000;
// shouldStop is asked this often (in instructions), so that Ctrl-C ends a loop
// within a few milliseconds without slowing the emulation.
constexpr uint64_t kBreakPollInterval = 0x10000;
// The flags the code starts with: interrupts enabled, and bit 1, which always
// reads 1.
constexpr uint16_t kEntryFlags = 0x0202;

struct CpuOptions {
  // The stack the code runs on; the return address is pushed below SS:SP.
  uint16_t stackSegment = kDataSegment;
  uint16_t stackPointer = 0xFFF0;
  // Each repetition of a REP string instruction counts as one instruction.
  uint64_t instructionLimit = kDefaultInstructionLimit;
  // Asked every kBreakPollInterval instructions; true ends the run with kBreak.
  std::function<bool()> shouldStop;
};

// Writes the default handlers and the far-call return into the ROM, and points
// every vector of the table at 0000:0000 at its default handler. Called at the
// machine's start-up, so that PEEK and int 21h function 35h see the vectors from
// the first statement on; every run also restores these ROM bytes (a program
// cannot change ROM) and gives a vector still at 0000:0000 its default, since no
// handler can live on top of the vector table itself.
void InstallInterruptVectors(Machine& machine);

// The vector still points at its default handler (or was never set).
bool IsDefaultVector(const Machine& machine, uint8_t vector);

// One emulated CPU. Making one costs about 0.15 ms (the emulator's tables), so a
// caller that runs code often keeps one. Not for use by two threads at once;
// a native handler that runs code again from inside a run gets a fresh CPU.
class Cpu {
 public:
  Cpu();
  ~Cpu();
  Cpu(const Cpu&) = delete;
  Cpu& operator=(const Cpu&) = delete;

  // CALL: a far call to segment:offset. AX, BX, CX, DX, SI, DI, BP, DS and ES
  // come from `registers` (the flags start as kEntryFlags); when the run ends
  // `registers` holds the CPU's registers and flags as they were then, whatever
  // the result. An exception thrown by a native handler or a port device ends
  // the run and passes on to the caller.
  CpuResult RunFarCall(Machine& machine, uint16_t segment, uint16_t offset, Registers& registers,
                       const CpuOptions& options = {});

  // CALL INTERRUPT: interrupt `vector` raised with AX..ES from `registers` and
  // the flags kEntryFlags. A default vector runs its native handler directly; a
  // hooked one runs the program's handler on the CPU until it returns, the
  // extra word that 25h and 26h leave on the stack dropped with the stack.
  // `registers` then holds the registers and flags the interrupt left.
  CpuResult CallInterrupt(Machine& machine, uint8_t vector, Registers& registers,
                          const CpuOptions& options = {});

 private:
  CpuResult Run(Machine& machine, Registers& registers, const CpuOptions& options);

  x86emu_s* emu_;
  bool running_ = false;
};

// The same on a CPU made for the one call.
CpuResult RunFarCall(Machine& machine, uint16_t segment, uint16_t offset, Registers& registers,
                     const CpuOptions& options = {});
CpuResult CallInterrupt(Machine& machine, uint8_t vector, Registers& registers,
                        const CpuOptions& options = {});

}  // namespace zantic
