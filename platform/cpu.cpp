#include "platform/cpu.h"

#include <exception>
#include <new>
#include <optional>

// Last: the library's header defines short macros (u8, u16...).
#include <x86emu.h>

namespace zantic {

namespace {

constexpr uint8_t kOpHlt = 0xF4;
constexpr uint8_t kOpIret = 0xCF;
constexpr uint8_t kOpRetf = 0xCB;
constexpr uint8_t kOpAddressSize = 0x67;
constexpr uint16_t kFlagTrap = 0x0100;
constexpr uint16_t kFlagInterrupt = 0x0200;
constexpr uint16_t kFlagAlwaysOn = 0x0002;
constexpr uint8_t kDivideErrorVector = 0x00;
constexpr uint32_t kAddressMask = kMemorySize - 1;
// An instruction is at most 15 bytes, prefixes included.
constexpr int kMaxInstructionLength = 15;

constexpr uint32_t kReturnLinear = (uint32_t(kRomSegment) << 4) + kFarCallReturnOffset;
constexpr uint32_t kStubLinear = (uint32_t(kRomSegment) << 4) + kInterruptStubOffset;
constexpr uint32_t kVectorCount = 256;
// The reserved ROM bytes: the far-call return, then one handler per vector.
constexpr uint32_t kReservedLinear = kReturnLinear;
constexpr uint32_t kReservedLength = kStubLinear + kVectorCount - kReturnLinear;
static_assert(kReturnLinear + 1 == kStubLinear, "the return HLT sits just below the handlers");
static_assert(kInterruptStubOffset + kVectorCount <= kRomSignatureOffset,
              "the handlers stay clear of the ROM signature");

constexpr uint8_t kOpAam = 0xD4;
constexpr uint8_t kOpGroup3Word = 0xF7;  // TEST/NOT/NEG/MUL/IMUL/DIV/IDIV r/m16 (r/m32 after 66h)
constexpr uint8_t kModRmIdiv = 7;

// DOS's absolute disk read and write return with RETF, leaving the flags the
// INT pushed on the stack.
bool ReturnsWithRetf(uint8_t vector) { return vector == 0x25 || vector == 0x26; }

bool IsPrefix(uint8_t byte) {
  switch (byte) {
    case 0x26: case 0x2E: case 0x36: case 0x3E:  // segment overrides
    case 0x64: case 0x65:                        // FS, GS
    case 0x66: case 0x67:                        // operand and address size
    case 0xF0: case 0xF2: case 0xF3:             // LOCK, REPNE, REP
      return true;
    default:
      return false;
  }
}

bool IsStringOp(uint8_t opcode) {
  return (opcode >= 0xA4 && opcode <= 0xA7) || (opcode >= 0xAA && opcode <= 0xAF) ||
         (opcode >= 0x6C && opcode <= 0x6F);
}

// The bytes of a ModR/M byte and its displacement (16-bit addressing only).
int ModRmLength(uint8_t modrm) {
  const int mod = modrm >> 6;
  if (mod == 3) return 1;
  if (mod == 1) return 2;
  if (mod == 2) return 3;
  return (modrm & 7) == 6 ? 3 : 1;
}

// The divisions the host cannot compute itself (its own divide instruction
// traps on them, which would end the process): AAM 0, and a signed word or
// doubleword division of the most negative dividend, which overflows on an
// 8086 whatever the divisor is. Both are the CPU's divide error. The length
// of the instruction after its prefixes, or 0 for any other instruction.
int HostTrappingDivide(const x86emu_t* emu, const Machine& machine, uint32_t at, uint8_t opcode,
                       bool operand32) {
  if (opcode == kOpAam) return machine.ReadLinear(at + 1) == 0 ? 2 : 0;
  if (opcode != kOpGroup3Word) return 0;
  const uint8_t modrm = machine.ReadLinear(at + 1);
  if (((modrm >> 3) & 7) != kModRmIdiv) return 0;
  const bool lowest = operand32 ? emu->x86.R_EDX == 0x80000000u && emu->x86.R_EAX == 0
                                : emu->x86.R_DX == 0x8000 && emu->x86.R_AX == 0;
  return lowest ? 1 + ModRmLength(modrm) : 0;
}

// What the callbacks of one run share.
struct RunState {
  RunState(Machine& m, const CpuOptions& o) : machine(m), options(o) {}
  Machine& machine;
  const CpuOptions& options;
  uint64_t steps = 0;
  uint64_t nextPoll = kBreakPollInterval;
  bool repPending = false;  // the instruction just run was a REP string instruction
  uint16_t repCountBefore = 0;
  std::optional<CpuResult> result;
  std::exception_ptr error;  // thrown by a native handler or a device
};

RunState& StateOf(x86emu_t* emu) { return *static_cast<RunState*>(emu->_private); }

void Stop(x86emu_t* emu, RunState& state, CpuResult result) {
  if (!state.result) state.result = result;
  x86emu_stop(emu);
}

void Push(Machine& machine, uint16_t segment, uint16_t& sp, uint16_t value) {
  sp = uint16_t(sp - 2);
  machine.Write16(segment, sp, value);
}

// The 16-bit halves only: a default handler leaves the upper halves of the
// 32-bit registers as the code had them.
void LoadRegisters(x86emu_t* emu, const Registers& r) {
  emu->x86.R_AX = r.ax;
  emu->x86.R_BX = r.bx;
  emu->x86.R_CX = r.cx;
  emu->x86.R_DX = r.dx;
  emu->x86.R_SI = r.si;
  emu->x86.R_DI = r.di;
  emu->x86.R_BP = r.bp;
  x86emu_set_seg_register(emu, emu->x86.R_DS_SEL, r.ds);
  x86emu_set_seg_register(emu, emu->x86.R_ES_SEL, r.es);
}

void StoreRegisters(x86emu_t* emu, Registers& r) {
  r.ax = emu->x86.R_AX;
  r.bx = emu->x86.R_BX;
  r.cx = emu->x86.R_CX;
  r.dx = emu->x86.R_DX;
  r.si = emu->x86.R_SI;
  r.di = emu->x86.R_DI;
  r.bp = emu->x86.R_BP;
  r.ds = emu->x86.R_DS;
  r.es = emu->x86.R_ES;
  r.flags = uint16_t(emu->x86.R_FLG);
}

void SetFlags(x86emu_t* emu, uint16_t flags) {
  emu->x86.R_EFLG = (emu->x86.R_EFLG & 0xFFFF0000u) | flags | kFlagAlwaysOn;
}

// The CPU has reached vector n's default handler: the native handler runs on the
// CPU's registers, with the flags the INT pushed, and its flags are what the code
// sees after the return (the IRET pops them from the stack; the RETF of 25h and
// 26h leaves them in the flags register).
void RunDefaultHandler(x86emu_t* emu, RunState& state, uint8_t vector) {
  Machine& machine = state.machine;
  const uint16_t ss = emu->x86.R_SS;
  const uint16_t flagsSlot = uint16_t(emu->x86.R_SP + 4);
  Registers r;
  StoreRegisters(emu, r);
  r.flags = machine.Read16(ss, flagsSlot);
  machine.Interrupt(vector, r);
  LoadRegisters(emu, r);
  if (ReturnsWithRetf(vector)) {
    SetFlags(emu, r.flags);
  } else {
    machine.Write16(ss, flagsSlot, r.flags | kFlagAlwaysOn);
  }
}

void RaiseThroughVector(x86emu_t* emu, Machine& machine, uint8_t vector);

// Before each instruction: the end of the run, the limits, the default
// handlers, and the instructions an 8086 does not have.
int CodeCheck(x86emu_t* emu) {
  RunState& state = StateOf(emu);
  Machine& machine = state.machine;
  const uint32_t linear = (emu->x86.R_CS_BASE + emu->x86.R_EIP) & kAddressMask;
  if (state.repPending) {
    state.steps += uint16_t(state.repCountBefore - emu->x86.R_CX);
    state.repPending = false;
  }
  if (linear == kReturnLinear) {
    Stop(emu, state, CpuResult::kOk);
    return 1;
  }
  if (emu->x86.R_CR0 & 1) {  // protected mode: no 8086 gets here
    Stop(emu, state, CpuResult::kFault);
    return 1;
  }
  if (state.steps >= state.options.instructionLimit) {
    Stop(emu, state, CpuResult::kLimit);
    return 1;
  }
  try {
    if (state.steps >= state.nextPoll) {
      state.nextPoll = state.steps + kBreakPollInterval;
      if (state.options.shouldStop && state.options.shouldStop()) {
        Stop(emu, state, CpuResult::kBreak);
        return 1;
      }
    }
    if (linear - kStubLinear < kVectorCount) RunDefaultHandler(emu, state, uint8_t(linear - kStubLinear));
  } catch (...) {
    state.error = std::current_exception();
    Stop(emu, state, CpuResult::kFault);
    return 1;
  }
  // 32-bit addressing is refused: an 8086 has none, and a REP with a 32-bit
  // count would run for minutes inside one instruction.
  int length = 0;
  uint8_t byte = machine.ReadLinear(linear);
  bool rep = false;
  bool operand32 = false;
  while (IsPrefix(byte) && length < kMaxInstructionLength) {
    if (byte == kOpAddressSize) {
      Stop(emu, state, CpuResult::kFault);
      return 1;
    }
    rep = rep || byte == 0xF2 || byte == 0xF3;
    operand32 = operand32 || byte == 0x66;
    byte = machine.ReadLinear(linear + ++length);
  }
  if (int divideLength = HostTrappingDivide(emu, machine, linear + length, byte, operand32)) {
    ++state.steps;
    if (IsDefaultVector(machine, kDivideErrorVector)) {
      Stop(emu, state, CpuResult::kFault);
      return 1;
    }
    // As for the library's own divide errors: on to the program's handler,
    // returning after the instruction.
    emu->x86.R_EIP = uint16_t(emu->x86.R_IP + length + divideLength);
    RaiseThroughVector(emu, machine, kDivideErrorVector);
    return 0;
  }
  if (rep && IsStringOp(byte)) {
    state.repPending = true;
    state.repCountBefore = emu->x86.R_CX;
  }
  ++state.steps;
  return 0;
}

int ByteCount(unsigned size) {
  switch (size) {
    case X86EMU_MEMIO_16: return 2;
    case X86EMU_MEMIO_32: return 4;
    default: return 1;  // X86EMU_MEMIO_8, X86EMU_MEMIO_8_NOPERM
  }
}

// Every memory and port access of the code. Addresses wrap at 20 bits, so no
// access leaves the image; the reserved ROM bytes ignore writes, as ROM does.
unsigned MemIo(x86emu_t* emu, u32 address, u32* value, unsigned type) {
  RunState& state = StateOf(emu);
  Machine& machine = state.machine;
  const int count = ByteCount(type & 0xFF);
  switch (type & ~0xFFu) {
    case X86EMU_MEMIO_R:
    case X86EMU_MEMIO_X: {
      uint32_t v = 0;
      for (int i = 0; i < count; ++i) v |= uint32_t(machine.ReadLinear(address + i)) << (8 * i);
      *value = v;
      return 0;
    }
    case X86EMU_MEMIO_W:
      for (int i = 0; i < count; ++i) {
        const uint32_t linear = (address + i) & kAddressMask;
        if (linear - kReservedLinear < kReservedLength) continue;
        machine.WriteLinear(linear, uint8_t(*value >> (8 * i)));
      }
      return 0;
    case X86EMU_MEMIO_I:
    case X86EMU_MEMIO_O:
      break;
    default:
      *value = 0;
      return 0;
  }
  // Ports: a 16- or 32-bit access is that many byte accesses, low byte first.
  const bool in = (type & ~0xFFu) == X86EMU_MEMIO_I;
  try {
    uint32_t v = 0;
    for (int i = 0; i < count; ++i) {
      const uint16_t port = uint16_t(address + i);
      if (in) {
        v |= uint32_t(machine.In(port)) << (8 * i);
      } else {
        machine.Out(port, uint8_t(*value >> (8 * i)));
      }
    }
    if (in) *value = v;
  } catch (...) {
    state.error = std::current_exception();
    Stop(emu, state, CpuResult::kFault);
    if (in) *value = 0xFFFFFFFFu;
  }
  return 0;
}

// As the INT instruction does: flags, CS and IP pushed, IF and TF cleared, and
// on to the address in the vector table.
void RaiseThroughVector(x86emu_t* emu, Machine& machine, uint8_t vector) {
  const uint16_t ss = emu->x86.R_SS;
  uint16_t sp = emu->x86.R_SP;
  Push(machine, ss, sp, uint16_t(emu->x86.R_FLG));
  Push(machine, ss, sp, emu->x86.R_CS);
  Push(machine, ss, sp, emu->x86.R_IP);
  emu->x86.R_SP = sp;
  emu->x86.R_EFLG &= ~uint32_t(kFlagInterrupt | kFlagTrap);
  x86emu_set_seg_register(emu, emu->x86.R_CS_SEL, machine.Read16(0, uint16_t(vector * 4 + 2)));
  emu->x86.R_EIP = machine.Read16(0, uint16_t(vector * 4));
}

// Interrupts. INT n goes through the vector table (and so to a default handler
// or the program's own). Of the CPU's own interrupts (the library marks them as
// faults or as restarting, an INT instruction is neither), the divide error
// reaches a handler the program installed; everything else (invalid opcode, a
// word across offset FFFFh) has no place on an 8086 and ends the run, as does a
// divide error nobody hooked. (The library does not trap single steps.)
int Interrupt(x86emu_t* emu, u8 vector, unsigned type) {
  RunState& state = StateOf(emu);
  const bool raisedByCpu = (type & 0xFF) == INTR_TYPE_FAULT || (type & INTR_MODE_RESTART);
  if (!raisedByCpu) return 0;
  if (vector == kDivideErrorVector && !IsDefaultVector(state.machine, vector)) {
    // The 8086 returns after the DIV (the library, as later CPUs, would return
    // to the DIV itself, which a handler that only IRETs would repeat forever).
    // The instruction has been decoded, so IP is already past it.
    RaiseThroughVector(emu, state.machine, vector);
    return 1;
  }
  Stop(emu, state, CpuResult::kFault);
  return 1;
}

// CALL INTERRUPT of a vector still at its default: the native handler alone.
bool RunNativeIfDefault(Machine& machine, uint8_t vector, Registers& registers) {
  InstallInterruptVectors(machine);
  if (!IsDefaultVector(machine, vector)) return false;
  registers.flags = kEntryFlags;
  machine.Interrupt(vector, registers);
  return true;
}

}  // namespace

void InstallInterruptVectors(Machine& machine) {
  machine.WriteLinear(kReturnLinear, kOpHlt);
  for (uint32_t n = 0; n < kVectorCount; ++n) {
    machine.WriteLinear(kStubLinear + n, ReturnsWithRetf(uint8_t(n)) ? kOpRetf : kOpIret);
    const uint16_t slot = uint16_t(n * 4);
    if (machine.Read16(0, slot) == 0 && machine.Read16(0, uint16_t(slot + 2)) == 0) {
      machine.Write16(0, slot, uint16_t(kInterruptStubOffset + n));
      machine.Write16(0, uint16_t(slot + 2), kRomSegment);
    }
  }
}

bool IsDefaultVector(const Machine& machine, uint8_t vector) {
  const uint16_t offset = machine.Read16(0, uint16_t(vector * 4));
  const uint16_t segment = machine.Read16(0, uint16_t(vector * 4 + 2));
  if (offset == 0 && segment == 0) return true;
  return Machine::Linear(segment, offset) == kStubLinear + vector;
}

Cpu::Cpu() : emu_(x86emu_new(X86EMU_PERM_RWX, X86EMU_PERM_RW)) {
  if (!emu_) throw std::bad_alloc();
  x86emu_set_memio_handler(emu_, MemIo);
  x86emu_set_code_handler(emu_, CodeCheck);
  x86emu_set_intr_handler(emu_, Interrupt);
}

Cpu::~Cpu() { x86emu_done(emu_); }

CpuResult Cpu::RunFarCall(Machine& machine, uint16_t segment, uint16_t offset, Registers& registers,
                          const CpuOptions& options) {
  if (running_) {
    Cpu nested;
    return nested.RunFarCall(machine, segment, offset, registers, options);
  }
  InstallInterruptVectors(machine);
  x86emu_reset(emu_);
  LoadRegisters(emu_, registers);
  SetFlags(emu_, kEntryFlags);
  uint16_t sp = options.stackPointer;
  Push(machine, options.stackSegment, sp, kRomSegment);
  Push(machine, options.stackSegment, sp, kFarCallReturnOffset);
  x86emu_set_seg_register(emu_, emu_->x86.R_SS_SEL, options.stackSegment);
  emu_->x86.R_ESP = sp;
  x86emu_set_seg_register(emu_, emu_->x86.R_CS_SEL, segment);
  emu_->x86.R_EIP = offset;
  return Run(machine, registers, options);
}

CpuResult Cpu::CallInterrupt(Machine& machine, uint8_t vector, Registers& registers,
                             const CpuOptions& options) {
  if (RunNativeIfDefault(machine, vector, registers)) return CpuResult::kOk;
  if (running_) {
    Cpu nested;
    return nested.CallInterrupt(machine, vector, registers, options);
  }
  // An INT raised at the far-call return, so that the handler's IRET ends the run.
  x86emu_reset(emu_);
  LoadRegisters(emu_, registers);
  SetFlags(emu_, kEntryFlags);
  x86emu_set_seg_register(emu_, emu_->x86.R_SS_SEL, options.stackSegment);
  emu_->x86.R_ESP = options.stackPointer;
  x86emu_set_seg_register(emu_, emu_->x86.R_CS_SEL, kRomSegment);
  emu_->x86.R_EIP = kFarCallReturnOffset;
  RaiseThroughVector(emu_, machine, vector);
  return Run(machine, registers, options);
}

CpuResult Cpu::Run(Machine& machine, Registers& registers, const CpuOptions& options) {
  RunState state{machine, options};
  emu_->_private = &state;
  running_ = true;
  x86emu_run(emu_, 0);
  running_ = false;
  emu_->_private = nullptr;
  StoreRegisters(emu_, registers);
  if (state.error) std::rethrow_exception(state.error);
  // Anything else that ends the run is a HLT outside the far-call return.
  return state.result.value_or(CpuResult::kFault);
}

CpuResult RunFarCall(Machine& machine, uint16_t segment, uint16_t offset, Registers& registers,
                     const CpuOptions& options) {
  Cpu cpu;
  return cpu.RunFarCall(machine, segment, offset, registers, options);
}

CpuResult CallInterrupt(Machine& machine, uint8_t vector, Registers& registers,
                        const CpuOptions& options) {
  if (RunNativeIfDefault(machine, vector, registers)) return CpuResult::kOk;
  Cpu cpu;
  return cpu.CallInterrupt(machine, vector, registers, options);
}

}  // namespace zantic
