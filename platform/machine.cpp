/*
 * Sets up the emulated machine's memory and runs its interrupt table, its port bus and its
 * keyboard buffer. Both constructors end in SetUp, which needs a zeroed image and the machine
 * kind. Port devices are searched in the order they were attached. The keyboard functions keep no
 * state of their own: the keys and both pointers lie in the BIOS data area, so a program's PEEK
 * and POKE work on the same buffer.
 */
#include "platform/machine.h"

#include "platform/cpu.h"
#include "platform/lcd_controller.h"

#include <cstdlib>
#include <new>

namespace zantic {

Machine::Machine(MachineKind kind) : kind_(kind), memory_(static_cast<uint8_t*>(std::calloc(kMemorySize, 1)), FreeMemory{true}) {
  if (!memory_) throw std::bad_alloc();
  SetUp();
}

Machine::Machine(MachineKind kind, uint8_t* sharedImage) : kind_(kind), memory_(sharedImage, FreeMemory{false}) {
  // SetUp writes only some places and relies on the rest being zero, so bytes already in the image
  // must go first. The caller has to keep the image alive as long as the machine.
  std::memset(sharedImage, 0, kMemorySize);
  SetUp();
}

void Machine::SetUp() {
  InitBiosDataArea();
  // Blank text screen: spaces on light grey.
  for (uint32_t i = 0; i < 80u * 25u; ++i) {
    Write8(kTextScreenSegment, uint16_t(i * 2), ' ');
    Write8(kTextScreenSegment, uint16_t(i * 2 + 1), 0x07);
  }
  InstallInterruptVectors(*this);
  if (IsPortfolio()) {
    Write8(kRomSegment, kRomSignatureOffset, 'D');
    Write8(kRomSegment, kRomSignatureOffset + 1, 'I');
    InstallLcdController(*this);
  }
}

void Machine::InitBiosDataArea() {
  // Equipment: 80-column colour video, one parallel printer. The host adds the
  // serial port when one is mapped (bits 9-11).
  Write16(kBiosDataSegment, bda::kEquipment, 0x4020);
  Write16(kBiosDataSegment, bda::kMemorySizeKb, 640);
  Write16(kBiosDataSegment, bda::kPrinterBase, 0x0378);
  Write16(kBiosDataSegment, bda::kKeyboardHead, bda::kKeyboardBufferStart);
  Write16(kBiosDataSegment, bda::kKeyboardTail, bda::kKeyboardBufferStart);
  Write8(kBiosDataSegment, bda::kVideoMode, IsPortfolio() ? 7 : 3);
  Write16(kBiosDataSegment, bda::kScreenColumns, uint16_t(ScreenColumns()));
  Write8(kBiosDataSegment, bda::kScreenRowsMinusOne, uint8_t(ScreenRows() - 1));
  Write16(kBiosDataSegment, bda::kCursorShape, 0x0607);
}

void Machine::SetHandler(uint8_t vector, InterruptHandler handler) {
  handlers_[vector] = std::move(handler);
}

void Machine::Interrupt(uint8_t vector, Registers& registers) {
  if (handlers_[vector]) handlers_[vector](*this, registers);
}

void Machine::AttachPorts(uint16_t first, uint16_t last, PortDevice device) {
  if (portCount_ < int(ports_.size())) ports_[portCount_++] = PortRange{first, last, std::move(device)};
}

uint8_t Machine::In(uint16_t port) {
  for (int i = 0; i < portCount_; ++i) {
    const PortRange& range = ports_[i];
    // The function is tested along with the range, so a device that only takes writes lets the
    // search go on to a later one.
    if (port >= range.first && port <= range.last && range.device.in) return range.device.in(port);
  }
  return 0xFF;
}

void Machine::Out(uint16_t port, uint8_t value) {
  for (int i = 0; i < portCount_; ++i) {
    const PortRange& range = ports_[i];
    if (port >= range.first && port <= range.last && range.device.out) {
      range.device.out(port, value);
      return;
    }
  }
}

namespace {
uint16_t NextSlot(uint16_t slot) {
  slot += 2;
  // The end is one past the last slot: 3Ch + 2 = 3Eh wraps to 1Eh.
  return slot >= bda::kKeyboardBufferEnd ? bda::kKeyboardBufferStart : slot;
}
// A program may POKE the pointers; keep them inside the buffer and even.
uint16_t SaneSlot(uint16_t slot) {
  // A key takes two bytes, so an odd slot such as 3Dh would reach past the end.
  if (slot < bda::kKeyboardBufferStart || slot >= bda::kKeyboardBufferEnd || (slot & 1)) {
    return bda::kKeyboardBufferStart;
  }
  return slot;
}
}  // namespace

bool Machine::PushKey(uint16_t key) {
  uint16_t head = SaneSlot(Read16(kBiosDataSegment, bda::kKeyboardHead));
  uint16_t tail = SaneSlot(Read16(kBiosDataSegment, bda::kKeyboardTail));
  uint16_t next = NextSlot(tail);
  // One slot stays free, since equal pointers already mean empty: with head at 1Eh, fifteen keys
  // bring tail to 3Ch, and a sixteenth would move it onto head.
  if (next == head) return false;  // full: the BIOS beeps and drops the key
  Write16(kBiosDataSegment, tail, key);
  Write16(kBiosDataSegment, bda::kKeyboardTail, next);
  return true;
}

bool Machine::PeekKey(uint16_t& key) const {
  uint16_t head = SaneSlot(Read16(kBiosDataSegment, bda::kKeyboardHead));
  uint16_t tail = SaneSlot(Read16(kBiosDataSegment, bda::kKeyboardTail));
  if (head == tail) return false;
  key = Read16(kBiosDataSegment, head);
  return true;
}

bool Machine::KeyWaiting() const {
  uint16_t key;
  return PeekKey(key);
}

bool Machine::PopKey(uint16_t& key) {
  if (!PeekKey(key)) return false;
  uint16_t head = SaneSlot(Read16(kBiosDataSegment, bda::kKeyboardHead));
  Write16(kBiosDataSegment, bda::kKeyboardHead, NextSlot(head));
  return true;
}

void Machine::FlushKeys() {
  // The head needs no check here: both pointers now hold the same value, so SaneSlot maps them to
  // the same slot and the buffer reads as empty.
  Write16(kBiosDataSegment, bda::kKeyboardTail, Read16(kBiosDataSegment, bda::kKeyboardHead));
}

}  // namespace zantic
