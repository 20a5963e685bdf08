// The emulated 8086 machine: one 1 MiB memory image, the interrupt dispatcher
// and the I/O port bus. Everything a BASIC program can reach lives here, so that
// PEEK, POKE, VARPTR, CALL and the services agree with each other.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace zantic {

enum class MachineKind : uint8_t { kPc, kPortfolio };

// The machine's fixed places.
constexpr uint32_t kMemorySize = 0x100000;       // 1 MiB, addresses wrap at 20 bits
constexpr uint16_t kBiosDataSegment = 0x0040;
constexpr uint16_t kDataSegment = 0x1000;        // the interpreter's DS
constexpr uint16_t kTextScreenSegment = 0xB800;  // character/attribute pairs
constexpr uint16_t kPortfolioGraphicsSegment = 0xB000;
constexpr uint16_t kRomSegment = 0xF000;
constexpr uint16_t kRomSignatureOffset = 0xFFEA;  // "DI" on a Portfolio
constexpr uint16_t kFarCallReturnOffset = 0xFDFF;  // F000:FDFF: HLT where CALL's far return lands (cpu.h)
constexpr uint16_t kInterruptStubOffset = 0xFE00;  // F000:FE00+n: vector n's default handler (cpu.h)

// BIOS data area offsets (segment 40h).
namespace bda {
constexpr uint16_t kSerialBase = 0x00;      // first serial port's I/O address
constexpr uint16_t kPrinterBase = 0x08;     // first parallel port's I/O address
constexpr uint16_t kEquipment = 0x10;       // equipment word (int 11h)
constexpr uint16_t kMemorySizeKb = 0x13;
constexpr uint16_t kShiftFlags = 0x17;      // keyboard shift state
constexpr uint16_t kKeyboardHead = 0x1A;
constexpr uint16_t kKeyboardTail = 0x1C;
constexpr uint16_t kKeyboardBufferStart = 0x1E;
constexpr uint16_t kKeyboardBufferEnd = 0x3E;  // one past the last slot
constexpr uint16_t kVideoMode = 0x49;
constexpr uint16_t kScreenColumns = 0x4A;
constexpr uint16_t kCursorPositions = 0x50;  // 8 pages, column then row
constexpr uint16_t kCursorShape = 0x60;
constexpr uint16_t kActivePage = 0x62;
constexpr uint16_t kTickCount = 0x6C;        // 32-bit ticks since midnight
constexpr uint16_t kMidnightFlag = 0x70;
constexpr uint16_t kScreenRowsMinusOne = 0x84;
}  // namespace bda

// The register file of a software interrupt or a far call.
struct Registers {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
  uint16_t si = 0, di = 0, bp = 0;
  uint16_t ds = 0, es = 0;
  uint16_t flags = 0;

  static constexpr uint16_t kCarryFlag = 0x0001;
  static constexpr uint16_t kZeroFlag = 0x0040;

  uint8_t ah() const { return ax >> 8; }
  uint8_t al() const { return ax & 0xFF; }
  uint8_t bh() const { return bx >> 8; }
  uint8_t bl() const { return bx & 0xFF; }
  uint8_t ch() const { return cx >> 8; }
  uint8_t cl() const { return cx & 0xFF; }
  uint8_t dh() const { return dx >> 8; }
  uint8_t dl() const { return dx & 0xFF; }
  void set_ah(uint8_t v) { ax = (ax & 0x00FF) | (v << 8); }
  void set_al(uint8_t v) { ax = (ax & 0xFF00) | v; }
  void set_bh(uint8_t v) { bx = (bx & 0x00FF) | (v << 8); }
  void set_bl(uint8_t v) { bx = (bx & 0xFF00) | v; }
  void set_ch(uint8_t v) { cx = (cx & 0x00FF) | (v << 8); }
  void set_cl(uint8_t v) { cx = (cx & 0xFF00) | v; }
  void set_dh(uint8_t v) { dx = (dx & 0x00FF) | (v << 8); }
  void set_dl(uint8_t v) { dx = (dx & 0xFF00) | v; }
  void SetCarry(bool on) { flags = on ? (flags | kCarryFlag) : (flags & ~kCarryFlag); }
  void SetZero(bool on) { flags = on ? (flags | kZeroFlag) : (flags & ~kZeroFlag); }
};

class Machine;

// A native interrupt handler. It reads and changes the registers in place; a
// vector without a handler returns with the registers unchanged.
using InterruptHandler = std::function<void(Machine&, Registers&)>;

// An emulated I/O device: reads and writes of the ports it claims.
struct PortDevice {
  std::function<uint8_t(uint16_t port)> in;
  std::function<void(uint16_t port, uint8_t value)> out;
};

class Machine {
 public:
  explicit Machine(MachineKind kind);
  // A machine over a memory image that another owns (kMemorySize bytes, a
  // file shared with the editor): it is set up afresh, never freed here.
  Machine(MachineKind kind, uint8_t* sharedImage);
  // The devices on the port bus hold on to their machine: it stays in place.
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  MachineKind kind() const { return kind_; }
  bool IsPortfolio() const { return kind_ == MachineKind::kPortfolio; }
  int ScreenColumns() const { return IsPortfolio() ? 40 : 80; }
  int ScreenRows() const { return IsPortfolio() ? 8 : 25; }

  // Memory: every access goes through the 20-bit address.
  static uint32_t Linear(uint16_t segment, uint16_t offset) {
    return ((uint32_t(segment) << 4) + offset) & (kMemorySize - 1);
  }
  uint8_t Read8(uint16_t segment, uint16_t offset) const { return memory_[Linear(segment, offset)]; }
  void Write8(uint16_t segment, uint16_t offset, uint8_t value) { WriteLinear(Linear(segment, offset), value); }
  uint16_t Read16(uint16_t segment, uint16_t offset) const {
    return Read8(segment, offset) | (Read8(segment, uint16_t(offset + 1)) << 8);
  }
  void Write16(uint16_t segment, uint16_t offset, uint16_t value) {
    Write8(segment, offset, value & 0xFF);
    Write8(segment, uint16_t(offset + 1), value >> 8);
  }
  uint8_t ReadLinear(uint32_t address) const { return memory_[address & (kMemorySize - 1)]; }
  void WriteLinear(uint32_t address, uint8_t value) {
    address &= kMemorySize - 1;
    memory_[address] = value;
    if (address - watchStart_ < watchLength_) ++watchedWrites_;
  }

  // A watched range of memory (the program text): every write into it
  // through the machine (POKE, the services, BLOAD, the CPU's stores) is
  // counted, so that whatever the interpreter derives from that memory can
  // know it has changed.
  void Watch(uint32_t linearStart, uint32_t length) {
    watchStart_ = linearStart;
    watchLength_ = length;
    ++watchedWrites_;
  }
  uint32_t WatchedWrites() const { return watchedWrites_; }
  // For writers that reach the image directly (the CPU emulator): they call
  // this after a run that may have stored anywhere.
  void NoteUnwatchedWrites() { ++watchedWrites_; }

  // The pixels of the graphics modes that keep them outside the image, one
  // byte a pixel (video_modes.h); sized when such a mode is set.
  std::vector<uint8_t>& HostFrame() { return hostFrame_; }
  const std::vector<uint8_t>& HostFrame() const { return hostFrame_; }

  // The whole image, for the CPU emulator and the shared-image hosts.
  uint8_t* image() { return memory_.get(); }
  const uint8_t* image() const { return memory_.get(); }

  // The interpreter's data segment as one 64 KiB window. Offsets are 16-bit,
  // so an access through a uint16_t offset can never leave the segment.
  uint8_t* DataSegment() { return memory_.get() + (uint32_t(kDataSegment) << 4); }

  // Interrupts: one dispatcher for the interpreter's own service calls,
  // CALL INTERRUPT and INT instructions of machine code.
  void SetHandler(uint8_t vector, InterruptHandler handler);
  void Interrupt(uint8_t vector, Registers& registers);

  // I/O ports: unknown ports read FFh and ignore writes.
  void AttachPorts(uint16_t first, uint16_t last, PortDevice device);
  uint8_t In(uint16_t port);
  void Out(uint16_t port, uint8_t value);

  // The BIOS keyboard buffer at 0040:001E, with head and tail at 001A/001C.
  // A key is the character code in the low byte and the scan code in the high.
  bool PushKey(uint16_t key);
  bool PopKey(uint16_t& key);
  bool PeekKey(uint16_t& key) const;
  bool KeyWaiting() const;
  void FlushKeys();  // tail := head, as INPUT and WAIT do

  // The text cursor of page 0 as the BIOS keeps it (row and column from 0).
  int CursorRow() const { return Read8(kBiosDataSegment, bda::kCursorPositions + 1); }
  int CursorColumn() const { return Read8(kBiosDataSegment, bda::kCursorPositions); }
  void SetCursorInBda(int row, int column) {
    Write8(kBiosDataSegment, bda::kCursorPositions, uint8_t(column));
    Write8(kBiosDataSegment, bda::kCursorPositions + 1, uint8_t(row));
  }

 private:
  void SetUp();
  void InitBiosDataArea();

  MachineKind kind_;
  struct FreeMemory {
    bool owned;  // false for an image that another owns
    void operator()(uint8_t* memory) const {
      if (owned) std::free(memory);
    }
  };
  std::unique_ptr<uint8_t[], FreeMemory> memory_;
  std::array<InterruptHandler, 256> handlers_;
  struct PortRange {
    uint16_t first, last;
    PortDevice device;
  };
  std::array<PortRange, 8> ports_{};
  int portCount_ = 0;
  std::vector<uint8_t> hostFrame_;
  uint32_t watchStart_ = 0;
  uint32_t watchLength_ = 0;
  uint32_t watchedWrites_ = 0;
};

}  // namespace zantic
