// Hand-assembled 8086 routines run on the machine's CPU. Each routine's bytes
// carry their instructions beside them; the expected registers, flags and
// memory are worked out by hand from the instructions.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/cpu.h"
#include "platform/machine.h"

namespace zantic {
namespace {

using Code = std::vector<uint8_t>;

constexpr uint16_t kCodeSegment = 0x2000;
constexpr uint16_t kHandlerOffset = 0x0500;  // a program's own interrupt handler
constexpr uint16_t kSavedVectorOffset = 0x0600;

constexpr uint16_t kCF = 0x0001, kPF = 0x0004, kAF = 0x0010, kZF = 0x0040;

void Place(Machine& machine, uint16_t segment, uint16_t offset, const Code& code) {
  for (size_t i = 0; i < code.size(); ++i) machine.Write8(segment, uint16_t(offset + i), code[i]);
}

void SetVector(Machine& machine, uint8_t vector, uint16_t segment, uint16_t offset) {
  machine.Write16(0, uint16_t(vector * 4), offset);
  machine.Write16(0, uint16_t(vector * 4 + 2), segment);
}

class CpuTest : public ::testing::Test {
 protected:
  CpuTest() : machine(MachineKind::kPc) { InstallInterruptVectors(machine); }

  CpuResult Call(const Code& code, Registers& registers, const CpuOptions& options = {}) {
    Place(machine, kCodeSegment, 0, code);
    return RunFarCall(machine, kCodeSegment, 0, registers, options);
  }

  Machine machine;
};

// ---------------------------------------------------------------------------
// Far calls: registers in and out, arithmetic flags, loops.

struct RoutineCase {
  const char* name;
  Code code;
  Registers in;
  Registers out;  // the flags included
};

Registers Regs(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx, uint16_t flags = kEntryFlags) {
  Registers r;
  r.ax = ax;
  r.bx = bx;
  r.cx = cx;
  r.dx = dx;
  r.flags = flags;
  return r;
}

TEST_F(CpuTest, RoutinesReturnTheirRegistersAndFlags) {
  const RoutineCase cases[] = {
      {"mov ax,1234h; retf", {0xB8, 0x34, 0x12, 0xCB}, Regs(0, 0x5555, 0x6666, 0x7777),
       Regs(0x1234, 0x5555, 0x6666, 0x7777)},
      // 3333h: no carry, low byte 33h has four bits set (parity even).
      {"add ax,bx; retf", {0x01, 0xD8, 0xCB}, Regs(0x1111, 0x2222, 0, 0),
       Regs(0x3333, 0x2222, 0, 0, kEntryFlags | kPF)},
      // FFFFh + 1: zero with carry, auxiliary carry and even parity.
      {"add ax,bx wraps", {0x01, 0xD8, 0xCB}, Regs(0xFFFF, 0x0001, 0, 0),
       Regs(0x0000, 0x0001, 0, 0, kEntryFlags | kCF | kPF | kAF | kZF)},
      // mov cx,0; mov ax,0; l: inc cx; add ax,cx; cmp cx,10; jne l; retf
      // The last CMP (10 - 10) leaves ZF and PF; 1 + 2 + ... + 10 = 55.
      {"inc cx loop sums 1..10",
       {0xB9, 0x00, 0x00, 0xB8, 0x00, 0x00, 0x41, 0x01, 0xC8, 0x83, 0xF9, 0x0A, 0x75, 0xF8, 0xCB},
       Regs(9, 9, 9, 9), Regs(55, 9, 10, 9, kEntryFlags | kZF | kPF)},
      // mov cx,5; mov ax,1; l: shl ax,1; loop l; retf -> 2^5. The last SHL
      // (10h -> 20h) leaves no carry, and 20h has one bit set (odd parity).
      {"loop doubles five times",
       {0xB9, 0x05, 0x00, 0xB8, 0x01, 0x00, 0xD1, 0xE0, 0xE2, 0xFC, 0xCB}, Regs(0, 0, 0, 0),
       Regs(32, 0, 0, 0)},
  };
  for (const RoutineCase& c : cases) {
    SCOPED_TRACE(c.name);
    Registers r = c.in;
    ASSERT_EQ(Call(c.code, r), CpuResult::kOk);
    EXPECT_EQ(r.ax, c.out.ax);
    EXPECT_EQ(r.bx, c.out.bx);
    EXPECT_EQ(r.cx, c.out.cx);
    EXPECT_EQ(r.dx, c.out.dx);
    // SHL leaves AF undefined; compare the flags the case defines.
    EXPECT_EQ(r.flags & ~kAF, c.out.flags & ~kAF);
    if (c.out.flags & kAF) {
      EXPECT_TRUE(r.flags & kAF);
    }
  }
}

TEST_F(CpuTest, IndexBaseAndSegmentRegistersGoInAndComeBack) {
  // xchg si,di; inc bp; push ds; pop es; retf
  Registers r;
  r.si = 0x1111;
  r.di = 0x2222;
  r.bp = 0x3333;
  r.ds = 0x4444;
  r.es = 0x5555;
  ASSERT_EQ(Call({0x87, 0xF7, 0x45, 0x1E, 0x07, 0xCB}, r), CpuResult::kOk);
  EXPECT_EQ(r.si, 0x2222);
  EXPECT_EQ(r.di, 0x1111);
  EXPECT_EQ(r.bp, 0x3334);
  EXPECT_EQ(r.ds, 0x4444);
  EXPECT_EQ(r.es, 0x4444);
}

TEST_F(CpuTest, TheFarReturnAddressIsPushedBelowTheGivenStack) {
  // mov bp,sp; mov ax,[bp+0]; mov bx,[bp+2]; mov cx,ss; retf
  CpuOptions options;
  options.stackSegment = 0x3000;
  options.stackPointer = 0x8000;
  Registers r;
  ASSERT_EQ(Call({0x89, 0xE5, 0x8B, 0x46, 0x00, 0x8B, 0x5E, 0x02, 0x8C, 0xD1, 0xCB}, r, options),
            CpuResult::kOk);
  EXPECT_EQ(r.ax, kFarCallReturnOffset);
  EXPECT_EQ(r.bx, kRomSegment);
  EXPECT_EQ(r.cx, 0x3000);
  EXPECT_EQ(machine.Read16(0x3000, 0x7FFC), kFarCallReturnOffset);
  EXPECT_EQ(machine.Read16(0x3000, 0x7FFE), kRomSegment);
  EXPECT_EQ(machine.Read8(kRomSegment, kFarCallReturnOffset), 0xF4);  // HLT
}

TEST_F(CpuTest, OneCpuRunsManyCalls) {
  Cpu cpu;
  Place(machine, kCodeSegment, 0, {0x01, 0xD8, 0xCB});  // add ax,bx; retf
  for (uint16_t i = 0; i < 50; ++i) {
    Registers r = Regs(i, 1000, 0, 0);
    ASSERT_EQ(cpu.RunFarCall(machine, kCodeSegment, 0, r), CpuResult::kOk);
    EXPECT_EQ(r.ax, i + 1000);
  }
}

// ---------------------------------------------------------------------------
// Memory.

TEST_F(CpuTest, ARoutineReadsThroughDsSiAndWritesThroughEsDi) {
  // l: lodsb; inc al; stosb; loop l; retf
  const char text[] = "ABC";
  for (int i = 0; i < 3; ++i) machine.Write8(kDataSegment, uint16_t(0x200 + i), uint8_t(text[i]));
  Registers r;
  r.ds = kDataSegment;
  r.si = 0x200;
  r.es = kDataSegment;
  r.di = 0x300;
  r.cx = 3;
  ASSERT_EQ(Call({0xAC, 0xFE, 0xC0, 0xAA, 0xE2, 0xFA, 0xCB}, r), CpuResult::kOk);
  EXPECT_EQ(machine.Read8(kDataSegment, 0x300), 'B');
  EXPECT_EQ(machine.Read8(kDataSegment, 0x301), 'C');
  EXPECT_EQ(machine.Read8(kDataSegment, 0x302), 'D');
  EXPECT_EQ(machine.Read8(kDataSegment, 0x303), 0);  // nothing past the count
  EXPECT_EQ(r.si, 0x203);
  EXPECT_EQ(r.di, 0x303);
  EXPECT_EQ(r.cx, 0);
}

TEST_F(CpuTest, RepMovsCopiesIntoTheScreenAndWordsAreLittleEndian) {
  // cld; rep movsb; mov [bx],ax; mov dx,[bx+2]; retf
  for (int i = 0; i < 4; ++i) machine.Write8(kDataSegment, uint16_t(0x10 + i), uint8_t('W' + i));
  machine.Write16(kDataSegment, 0x42, 0xCAFE);
  Registers r;
  r.ds = kDataSegment;
  r.si = 0x10;
  r.es = kTextScreenSegment;
  r.di = 0;
  r.cx = 4;
  r.ax = 0xBEEF;
  r.bx = 0x40;
  ASSERT_EQ(Call({0xFC, 0xF3, 0xA4, 0x89, 0x07, 0x8B, 0x57, 0x02, 0xCB}, r), CpuResult::kOk);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(machine.Read8(kTextScreenSegment, uint16_t(i)), 'W' + i);
  EXPECT_EQ(machine.Read8(kTextScreenSegment, 4), ' ');  // the blank screen beyond
  EXPECT_EQ(machine.Read8(kDataSegment, 0x40), 0xEF);
  EXPECT_EQ(machine.Read8(kDataSegment, 0x41), 0xBE);
  EXPECT_EQ(r.dx, 0xCAFE);
}

TEST_F(CpuTest, AddressesPastTheTopWrapToTheBottomOfMemory) {
  // mov al,[si]; mov byte [si],77h; retf  with DS:SI = FFFF:FFFF, linear FFEFh
  machine.WriteLinear(0xFFEF, 0x55);
  Registers r;
  r.ds = 0xFFFF;
  r.si = 0xFFFF;
  ASSERT_EQ(Call({0x8A, 0x04, 0xC6, 0x04, 0x77, 0xCB}, r), CpuResult::kOk);
  EXPECT_EQ(r.ax & 0xFF, 0x55);
  EXPECT_EQ(machine.ReadLinear(0xFFEF), 0x77);

  // rep stosb from FFFF:FFF0 for 32 bytes: DI wraps within the segment too, so
  // the bytes land at linear FFE0h-FFEFh and FFFF0h-FFFFFh.
  Registers s;
  s.es = 0xFFFF;
  s.di = 0xFFF0;
  s.cx = 32;
  s.ax = 0x00AA;
  ASSERT_EQ(Call({0xFC, 0xF3, 0xAA, 0xCB}, s), CpuResult::kOk);
  for (uint32_t a = 0xFFE0; a <= 0xFFEF; ++a) EXPECT_EQ(machine.ReadLinear(a), 0xAA) << a;
  for (uint32_t a = 0xFFFF0; a <= 0xFFFFF; ++a) EXPECT_EQ(machine.ReadLinear(a), 0xAA) << a;
  EXPECT_EQ(machine.ReadLinear(0xFFDF), 0);
  EXPECT_EQ(s.di, 0x0010);
}

TEST_F(CpuTest, TheReservedRomIgnoresWritesFromCode) {
  // mov byte [FE21h],90h; int 21h; retf  with DS = F000
  machine.SetHandler(0x21, [](Machine&, Registers& r) { r.bx = 0x2121; });
  Registers r;
  r.ds = kRomSegment;
  ASSERT_EQ(Call({0xC6, 0x06, 0x21, 0xFE, 0x90, 0xCD, 0x21, 0xCB}, r), CpuResult::kOk);
  EXPECT_EQ(r.bx, 0x2121);
  EXPECT_EQ(machine.Read8(kRomSegment, uint16_t(kInterruptStubOffset + 0x21)), 0xCF);  // IRET
}

// ---------------------------------------------------------------------------
// Interrupts inside machine code.

// A DOS of the tests' own: 30h gives a version, 99h fails with carry and code
// 1, 35h gives a vector in ES:BX (here a made-up one). It records the flags
// it was raised with.
struct TestDos {
  uint16_t flagsSeen = 0;
  void Install(Machine& machine) {
    machine.SetHandler(0x21, [this](Machine&, Registers& r) {
      flagsSeen = r.flags;
      switch (r.ah()) {
        case 0x30:
          r.ax = 0x1E03;  // 3.30
          r.SetCarry(false);
          break;
        case 0x99:
          r.ax = 1;
          r.SetCarry(true);
          break;
        case 0x35:
          r.es = 0x1234;
          r.bx = 0x5678;
          break;
        default:
          break;
      }
    });
  }
};

TEST_F(CpuTest, IntReachesTheNativeHandlerAndSeesItsCarry) {
  TestDos dos;
  dos.Install(machine);
  struct IntCase {
    const char* name;
    Code code;
    uint16_t ax, flagsSeen, axOut, dxOut;
    bool carryOut;
  };
  const IntCase cases[] = {
      // int 21h; sbb dx,dx; retf: DX = -CF
      {"error sets carry", {0xCD, 0x21, 0x19, 0xD2, 0xCB}, 0x9900, kEntryFlags, 0x0001, 0xFFFF, true},
      // stc; int 21h; sbb dx,dx; retf: the handler sees the carry and clears it
      {"success clears carry", {0xF9, 0xCD, 0x21, 0x19, 0xD2, 0xCB}, 0x3000, kEntryFlags | kCF, 0x1E03,
       0x0000, false},
  };
  for (const IntCase& c : cases) {
    SCOPED_TRACE(c.name);
    Registers r;
    r.ax = c.ax;
    r.dx = 0x4444;
    ASSERT_EQ(Call(c.code, r), CpuResult::kOk);
    EXPECT_EQ(dos.flagsSeen, c.flagsSeen);
    EXPECT_EQ(r.ax, c.axOut);
    EXPECT_EQ(r.dx, c.dxOut);
    // SBB DX,DX leaves CF as it found it.
    EXPECT_EQ((r.flags & kCF) != 0, c.carryOut);
  }
}

TEST_F(CpuTest, SegmentRegistersSetByAHandlerReachTheCode) {
  TestDos dos;
  dos.Install(machine);
  // mov ah,35h; int 21h; mov ax,es; retf
  Registers r;
  ASSERT_EQ(Call({0xB4, 0x35, 0xCD, 0x21, 0x8C, 0xC0, 0xCB}, r), CpuResult::kOk);
  EXPECT_EQ(r.ax, 0x1234);
  EXPECT_EQ(r.bx, 0x5678);
  EXPECT_EQ(r.es, 0x1234);
}

TEST_F(CpuTest, ANativeHandlerLeavesTheUpperHalvesOfRegisters) {
  TestDos dos;
  dos.Install(machine);
  // mov eax,12343000h; int 21h (version: AX := 1E03h); mov bx,ax; shr eax,16; retf
  const Code code = {0x66, 0xB8, 0x00, 0x30, 0x34, 0x12, 0xCD, 0x21, 0x89, 0xC3, 0x66, 0xC1, 0xE8, 0x10, 0xCB};
  Cpu cpu;
  Place(machine, kCodeSegment, 0, code);
  Registers r;
  ASSERT_EQ(cpu.RunFarCall(machine, kCodeSegment, 0, r), CpuResult::kOk);
  EXPECT_EQ(r.bx, 0x1E03);
  EXPECT_EQ(r.ax, 0x1234);
  // The next call starts with clear upper halves. shr eax,16; retf
  Place(machine, kCodeSegment, 0, {0x66, 0xC1, 0xE8, 0x10, 0xCB});
  r.ax = 0x5555;
  ASSERT_EQ(cpu.RunFarCall(machine, kCodeSegment, 0, r), CpuResult::kOk);
  EXPECT_EQ(r.ax, 0);
}

TEST_F(CpuTest, AVectorNobodyHandlesReturnsWithRegistersUnchanged) {
  // int 77h; retf
  Registers r = Regs(1, 2, 3, 4);
  ASSERT_EQ(Call({0xCD, 0x77, 0xCB}, r), CpuResult::kOk);
  EXPECT_EQ(r.ax, 1);
  EXPECT_EQ(r.bx, 2);
  EXPECT_EQ(r.cx, 3);
  EXPECT_EQ(r.dx, 4);
  EXPECT_EQ(r.flags, kEntryFlags);
}

TEST_F(CpuTest, DiskReadLeavesTheFlagsWordOnTheStack) {
  // int 25h; pop cx; sbb dx,dx; retf: as DOS, the handler returns with its
  // flags in the register and the INT's flags word still on the stack.
  machine.SetHandler(0x25, [](Machine&, Registers& r) {
    r.ax = 0x0200;
    r.SetCarry(true);
  });
  Registers r;
  ASSERT_EQ(Call({0xCD, 0x25, 0x59, 0x19, 0xD2, 0xCB}, r), CpuResult::kOk);
  EXPECT_EQ(r.ax, 0x0200);
  EXPECT_EQ(r.cx, kEntryFlags);  // the flags the INT pushed
  EXPECT_EQ(r.dx, 0xFFFF);
}

TEST_F(CpuTest, AHookedVectorRunsTheProgramsCode) {
  // The native handler must not run once the program owns the vector.
  machine.SetHandler(0x60, [](Machine&, Registers& r) { r.ax = 1; });
  Place(machine, kCodeSegment, kHandlerOffset, {0xB8, 0x42, 0x42, 0xCF});  // mov ax,4242h; iret
  SetVector(machine, 0x60, kCodeSegment, kHandlerOffset);
  EXPECT_FALSE(IsDefaultVector(machine, 0x60));
  Registers r;
  ASSERT_EQ(Call({0xCD, 0x60, 0xCB}, r), CpuResult::kOk);  // int 60h; retf
  EXPECT_EQ(r.ax, 0x4242);
}

TEST_F(CpuTest, AHookChainsOnToTheDefaultHandler) {
  // The native handler sets AX and the carry; the hook counts in BX and calls
  // the vector it found, as a program that saved it with int 21h/35h would.
  machine.SetHandler(0x60, [](Machine&, Registers& r) {
    r.ax = 0x0101;
    r.SetCarry(true);
  });
  machine.Write16(kCodeSegment, kSavedVectorOffset, machine.Read16(0, 0x60 * 4));
  machine.Write16(kCodeSegment, kSavedVectorOffset + 2, machine.Read16(0, 0x60 * 4 + 2));
  EXPECT_EQ(machine.Read16(kCodeSegment, kSavedVectorOffset), kInterruptStubOffset + 0x60);
  EXPECT_EQ(machine.Read16(kCodeSegment, kSavedVectorOffset + 2), kRomSegment);
  struct ChainCase {
    const char* name;
    Code hook;
    uint16_t cx;
    bool carryOut;
  };
  const ChainCase cases[] = {
      // inc bx; pushf; call far cs:[0600h]; sbb cx,cx; iret -- the IRET brings
      // back the caller's flags, CX shows the carry the native handler gave.
      {"pushf and call far", {0x43, 0x9C, 0x2E, 0xFF, 0x1E, 0x00, 0x06, 0x19, 0xC9, 0xCF}, 0xFFFF, false},
      // inc bx; jmp far cs:[0600h] -- the default handler returns to the caller
      // with its own flags.
      {"jmp far", {0x43, 0x2E, 0xFF, 0x2E, 0x00, 0x06}, 0x0000, true},
  };
  for (const ChainCase& c : cases) {
    SCOPED_TRACE(c.name);
    Place(machine, kCodeSegment, kHandlerOffset, c.hook);
    SetVector(machine, 0x60, kCodeSegment, kHandlerOffset);
    Registers r;
    r.bx = 7;
    ASSERT_EQ(Call({0xCD, 0x60, 0xCB}, r), CpuResult::kOk);  // int 60h; retf
    EXPECT_EQ(r.ax, 0x0101);
    EXPECT_EQ(r.bx, 8);
    EXPECT_EQ(r.cx, c.cx);
    EXPECT_EQ((r.flags & kCF) != 0, c.carryOut);
  }
}

TEST_F(CpuTest, AHandlerThatRunsCodeAgainGetsItsOwnCpu) {
  // INT 61h's native handler calls a second routine on the same Cpu.
  Cpu cpu;
  Place(machine, 0x3000, 0, {0xB9, 0x99, 0x00, 0xCB});  // mov cx,99h; retf
  CpuResult inner = CpuResult::kFault;
  machine.SetHandler(0x61, [&](Machine& m, Registers& r) {
    Registers nested;
    CpuOptions options;
    options.stackPointer = 0x8000;  // below the outer routine's stack
    inner = cpu.RunFarCall(m, 0x3000, 0, nested, options);
    r.dx = nested.cx;
  });
  Place(machine, kCodeSegment, 0, {0xCD, 0x61, 0x40, 0xCB});  // int 61h; inc ax; retf
  Registers r;
  ASSERT_EQ(cpu.RunFarCall(machine, kCodeSegment, 0, r), CpuResult::kOk);
  EXPECT_EQ(inner, CpuResult::kOk);
  EXPECT_EQ(r.dx, 0x99);
  EXPECT_EQ(r.ax, 1);
}

TEST_F(CpuTest, AnExceptionFromAHandlerPassesThroughAndTheCpuStaysUsable) {
  machine.SetHandler(0x62, [](Machine&, Registers&) { throw std::runtime_error("break"); });
  Cpu cpu;
  Place(machine, kCodeSegment, 0, {0xCD, 0x62, 0xCB});  // int 62h; retf
  Registers r;
  EXPECT_THROW(cpu.RunFarCall(machine, kCodeSegment, 0, r), std::runtime_error);
  Place(machine, kCodeSegment, 0, {0xB8, 0x01, 0x00, 0xCB});  // mov ax,1; retf
  ASSERT_EQ(cpu.RunFarCall(machine, kCodeSegment, 0, r), CpuResult::kOk);
  EXPECT_EQ(r.ax, 1);
}

// ---------------------------------------------------------------------------
// I/O ports.

TEST_F(CpuTest, InAndOutGoToThePortBusByteByByte) {
  std::vector<std::pair<uint16_t, uint8_t>> written;
  PortDevice device;
  device.in = [](uint16_t port) { return uint8_t(0xA0 + (port & 0x0F)); };
  device.out = [&](uint16_t port, uint8_t value) { written.emplace_back(port, value); };
  machine.AttachPorts(0x300, 0x301, device);
  // mov dx,300h; mov al,5Ah; out dx,al; mov ax,BEEFh; out dx,ax; in ax,dx;
  // mov bx,ax; in al,dx; mov cl,al; in al,61h; out 80h,al; retf
  const Code code = {0xBA, 0x00, 0x03, 0xB0, 0x5A, 0xEE, 0xB8, 0xEF, 0xBE, 0xEF, 0xED,
                     0x89, 0xC3, 0xEC, 0x88, 0xC1, 0xE4, 0x61, 0xE6, 0x80, 0xCB};
  Registers r;
  ASSERT_EQ(Call(code, r), CpuResult::kOk);
  const std::vector<std::pair<uint16_t, uint8_t>> expected = {{0x300, 0x5A}, {0x300, 0xEF}, {0x301, 0xBE}};
  EXPECT_EQ(written, expected);  // port 80h has no device: the write goes nowhere
  EXPECT_EQ(r.bx, 0xA1A0);       // low byte from 300h, high from 301h
  EXPECT_EQ(r.cx & 0xFF, 0xA0);
  EXPECT_EQ(r.ax, 0xA1FF);  // an unknown port reads FFh
}

// ---------------------------------------------------------------------------
// Limits and faults.

TEST_F(CpuTest, TheInstructionLimitStopsAtExactlyItsCount) {
  // mov cx,100; l: loop l; retf = 1 + 100 + 1 instructions.
  const Code loop = {0xB9, 0x64, 0x00, 0xE2, 0xFE, 0xCB};
  // mov cx,1000; mov di,0; rep stosb; retf = 1 + 1 + (1 + 1000) + 1, each
  // repetition counting as one instruction.
  const Code rep = {0xB9, 0xE8, 0x03, 0xBF, 0x00, 0x00, 0xF3, 0xAA, 0xCB};
  struct LimitCase {
    const char* name;
    const Code& code;
    uint64_t limit;
    CpuResult result;
  };
  const LimitCase cases[] = {
      {"loop within", loop, 102, CpuResult::kOk},
      {"loop one short", loop, 101, CpuResult::kLimit},
      {"rep within", rep, 1004, CpuResult::kOk},
      {"rep one short", rep, 1003, CpuResult::kLimit},
      {"no instructions", loop, 0, CpuResult::kLimit},
  };
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.name);
    CpuOptions options;
    options.instructionLimit = c.limit;
    Registers r;
    r.es = 0x3000;
    EXPECT_EQ(Call(c.code, r, options), c.result);
  }
}

TEST_F(CpuTest, AnEndlessLoopEndsAtTheLimitOrOnBreak) {
  const Code endless = {0xEB, 0xFE};  // jmp $
  CpuOptions limited;
  limited.instructionLimit = 5000;
  Registers r;
  EXPECT_EQ(Call(endless, r, limited), CpuResult::kLimit);

  int polls = 0;
  CpuOptions breakable;
  breakable.shouldStop = [&] { return ++polls == 3; };
  EXPECT_EQ(Call(endless, r, breakable), CpuResult::kBreak);
  EXPECT_EQ(polls, 3);
}

TEST_F(CpuTest, InstructionsNoEightySixRunsEndTheRunWithAFault) {
  struct FaultCase {
    const char* name;
    Code code;
  };
  const FaultCase cases[] = {
      {"invalid opcode ff ff", {0xFF, 0xFF, 0xCB}},
      {"ud2", {0x0F, 0x0B, 0xCB}},
      {"hlt", {0xF4, 0xCB}},
      // mov al,0; div al: divide error with the vector at its default
      {"divide by zero", {0xB0, 0x00, 0xF6, 0xF0, 0xCB}},
      // mov si,FFFFh; mov ax,[si]: a word across the end of the segment
      {"word across FFFFh", {0xBE, 0xFF, 0xFF, 0x8B, 0x04, 0xCB}},
      // mov ax,[eax]: 32-bit addressing
      {"address size prefix", {0x67, 0x8B, 0x00, 0xCB}},
      // cs: rep a32 stosb -- the prefix found behind others
      {"address size behind prefixes", {0x2E, 0xF3, 0x67, 0xAA, 0xCB}},
      // mov eax,cr0; or al,1; mov cr0,eax: protected mode
      {"protected mode", {0x0F, 0x20, 0xC0, 0x0C, 0x01, 0x0F, 0x22, 0xC0, 0x90, 0xCB}},
  };
  // A fault that went unnoticed would spin on: the limit makes that quick.
  CpuOptions options;
  options.instructionLimit = 1000;
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    Registers r;
    r.ds = kDataSegment;
    EXPECT_EQ(Call(c.code, r, options), CpuResult::kFault);
  }
}

TEST_F(CpuTest, ADivideErrorReachesTheProgramsHandlerAndReturnsPastTheDiv) {
  struct DivideCase {
    const char* name;
    Code handler;
    Code routine;
    uint16_t bx;
  };
  const DivideCase cases[] = {
      // handler: mov bx,0BADh; add sp,6; retf -- drops the fault's frame and
      // returns for the routine. routine: mov al,0; div al; inc bx; retf
      {"handler returns for the routine", {0xBB, 0xAD, 0x0B, 0x83, 0xC4, 0x06, 0xCB},
       {0xB0, 0x00, 0xF6, 0xF0, 0x43, 0xCB}, 0x0BAD},
      // handler: mov bx,0BADh; iret -- back after the DIV, as on an 8086
      {"iret after div al", {0xBB, 0xAD, 0x0B, 0xCF}, {0xB0, 0x00, 0xF6, 0xF0, 0x43, 0xCB}, 0x0BAE},
      // mov si,0; div byte [bx+si+12h] (DS:0012h holds 0); inc bx; retf
      {"iret after div with displacement", {0xBB, 0xAD, 0x0B, 0xCF},
       {0xBE, 0x00, 0x00, 0xF6, 0x70, 0x12, 0x43, 0xCB}, 0x0BAE},
  };
  machine.Write8(kDataSegment, 0x12, 0);
  for (const DivideCase& c : cases) {
    SCOPED_TRACE(c.name);
    Place(machine, kCodeSegment, kHandlerOffset, c.handler);
    SetVector(machine, 0, kCodeSegment, kHandlerOffset);
    CpuOptions options;
    options.instructionLimit = 1000;
    Registers r;
    r.ds = kDataSegment;
    ASSERT_EQ(Call(c.routine, r, options), CpuResult::kOk);
    EXPECT_EQ(r.bx, c.bx);
  }
}

// ---------------------------------------------------------------------------
// The vector table and CALL INTERRUPT.

TEST_F(CpuTest, VectorsStartAtTheirDefaultHandlers) {
  for (int n = 0; n < 256; ++n) {
    EXPECT_EQ(machine.Read16(0, uint16_t(n * 4)), kInterruptStubOffset + n) << n;
    EXPECT_EQ(machine.Read16(0, uint16_t(n * 4 + 2)), kRomSegment) << n;
    EXPECT_TRUE(IsDefaultVector(machine, uint8_t(n))) << n;
    const uint8_t expected = (n == 0x25 || n == 0x26) ? 0xCB : 0xCF;  // RETF : IRET
    EXPECT_EQ(machine.Read8(kRomSegment, uint16_t(kInterruptStubOffset + n)), expected) << n;
  }
  // A vector the program set stays; one at 0000:0000 counts as never set.
  SetVector(machine, 0x1C, 0x2000, 0x0100);
  SetVector(machine, 0x1D, 0, 0);
  EXPECT_FALSE(IsDefaultVector(machine, 0x1C));
  EXPECT_TRUE(IsDefaultVector(machine, 0x1D));
  InstallInterruptVectors(machine);
  EXPECT_EQ(machine.Read16(0, 0x1C * 4), 0x0100);
  EXPECT_EQ(machine.Read16(0, 0x1D * 4), kInterruptStubOffset + 0x1D);
  // The same handler reached through another segment is still the default.
  SetVector(machine, 0x1E, 0xFFE1, 0x000E);  // FFE10h + Eh = F000:FE1E
  EXPECT_TRUE(IsDefaultVector(machine, 0x1E));
}

TEST(CpuStartUp, AMachineNobodyInstalledGetsItsVectorsOnTheFirstCall) {
  Machine machine(MachineKind::kPortfolio);
  machine.SetHandler(0x61, [](Machine&, Registers& r) { r.ax = 0x6161; });
  Place(machine, kCodeSegment, 0, {0xCD, 0x61, 0xCB});  // int 61h; retf
  Registers r;
  ASSERT_EQ(RunFarCall(machine, kCodeSegment, 0, r), CpuResult::kOk);
  EXPECT_EQ(r.ax, 0x6161);
  EXPECT_EQ(machine.Read8(kRomSegment, kRomSignatureOffset), 'D');  // the ROM's own bytes stay
}

TEST_F(CpuTest, CallInterruptOfADefaultVectorRunsTheNativeHandler) {
  TestDos dos;
  dos.Install(machine);
  struct NativeCase {
    const char* name;
    uint8_t vector;
    uint16_t ax, axOut, flagsOut;
  };
  const NativeCase cases[] = {
      {"version", 0x21, 0x3000, 0x1E03, kEntryFlags},
      {"error with carry", 0x21, 0x9900, 0x0001, kEntryFlags | kCF},
      {"nobody handles it", 0x77, 0x9900, 0x9900, kEntryFlags},
  };
  for (const NativeCase& c : cases) {
    SCOPED_TRACE(c.name);
    Registers r;
    r.ax = c.ax;
    r.bp = 0x1111;
    r.si = 0x2222;
    r.ds = 0x3333;
    r.flags = 0xFFFF;  // not loaded: the interrupt starts from kEntryFlags
    ASSERT_EQ(CallInterrupt(machine, c.vector, r), CpuResult::kOk);
    EXPECT_EQ(r.ax, c.axOut);
    EXPECT_EQ(r.flags, c.flagsOut);
    EXPECT_EQ(r.bp, 0x1111);
    EXPECT_EQ(r.si, 0x2222);
    EXPECT_EQ(r.ds, 0x3333);
  }
  EXPECT_EQ(dos.flagsSeen, kEntryFlags);
}

TEST_F(CpuTest, CallInterruptOfAHookedVectorRunsTheProgramsHandler) {
  machine.SetHandler(0x25, [](Machine&, Registers& r) { r.ax = 1; });
  machine.SetHandler(0x60, [](Machine&, Registers& r) { r.ax = 1; });
  struct HookCase {
    const char* name;
    uint8_t vector;
    Code handler;
    uint16_t axOut;
    bool carryOut;
  };
  const HookCase cases[] = {
      // add ax,bx; stc; retf 2 -- a handler that returns its own flags
      {"retf 2", 0x60, {0x01, 0xD8, 0xF9, 0xCA, 0x02, 0x00}, 0x3000, true},
      // add ax,bx; iret -- the INT's flags come back
      {"iret", 0x60, {0x01, 0xD8, 0xCF}, 0x3000, false},
      // mov ax,7777h; stc; retf -- 25h leaves the flags word, which is dropped
      {"disk read", 0x25, {0xB8, 0x77, 0x77, 0xF9, 0xCB}, 0x7777, true},
      // push es; pop ds; mov bp,ds; iret -- the handler's DS and BP come back
      {"segments", 0x60, {0x06, 0x1F, 0x8C, 0xDD, 0xCF}, 0x1000, false},
  };
  for (const HookCase& c : cases) {
    SCOPED_TRACE(c.name);
    Place(machine, kCodeSegment, kHandlerOffset, c.handler);
    SetVector(machine, c.vector, kCodeSegment, kHandlerOffset);
    Registers r;
    r.ax = 0x1000;
    r.bx = 0x2000;
    r.ds = 0x4000;
    r.es = 0x5000;
    r.bp = 0x6000;
    ASSERT_EQ(CallInterrupt(machine, c.vector, r), CpuResult::kOk);
    EXPECT_EQ(r.ax, c.axOut);
    EXPECT_EQ((r.flags & kCF) != 0, c.carryOut);
    if (std::string(c.name) == "segments") {
      EXPECT_EQ(r.ds, 0x5000);
      EXPECT_EQ(r.bp, 0x5000);
    } else {
      EXPECT_EQ(r.ds, 0x4000);
      EXPECT_EQ(r.bp, 0x6000);
    }
    EXPECT_EQ(r.es, 0x5000);
  }
}

TEST_F(CpuTest, CallInterruptOfARunawayHookEndsAtTheLimit) {
  Place(machine, kCodeSegment, kHandlerOffset, {0xEB, 0xFE});  // jmp $
  SetVector(machine, 0x60, kCodeSegment, kHandlerOffset);
  CpuOptions options;
  options.instructionLimit = 1000;
  Registers r;
  Cpu cpu;
  EXPECT_EQ(cpu.CallInterrupt(machine, 0x60, r, options), CpuResult::kLimit);
}

}  // namespace
}  // namespace zantic
