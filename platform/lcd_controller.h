// The Portfolio's LCD controller on I/O ports 8011h (instruction) and 8010h
// (data). Instruction 0Ah with a data byte sets the low byte of the write
// address, 0Bh the high byte; after instruction 0Ch every data byte is one
// byte of the display at the write address, which then advances by one. The
// controller takes its bytes with the bit order mirrored: byte b of the
// graphics memory is sent as BitReverse[b].
//
// The display the controller drives is the graphics memory at B000:0000
// (video_modes.h): a data byte sent lands there, un-mirrored, so what a
// program sends through the ports is what the screen shows and what PEEK
// reads. Addresses past the 1920 bytes of the screen are dropped.
#pragma once

#include <array>
#include <cstdint>

#include "platform/machine.h"

namespace zantic {

constexpr uint16_t kLcdDataPort = 0x8010;
constexpr uint16_t kLcdInstructionPort = 0x8011;

// The controller's instructions.
namespace lcd {
constexpr uint8_t kAddressLow = 0x0A;
constexpr uint8_t kAddressHigh = 0x0B;
constexpr uint8_t kWriteData = 0x0C;
}  // namespace lcd

// BitReverse[i] is i with bits 7..0 mirrored (entry 1 is 80h, entry 3 is C0h).
struct BitReverseTable {
  std::array<uint8_t, 256> bytes{};
  constexpr BitReverseTable() {
    for (int i = 0; i < 256; ++i) {
      int mirrored = 0;
      for (int bit = 0; bit < 8; ++bit) {
        if (i & (1 << bit)) mirrored |= 0x80 >> bit;
      }
      bytes[i] = uint8_t(mirrored);
    }
  }
  constexpr uint8_t operator[](uint8_t i) const { return bytes[i]; }
};
inline constexpr BitReverseTable BitReverse;
static_assert(BitReverse[0x01] == 0x80 && BitReverse[0x03] == 0xC0 && BitReverse[0xF0] == 0x0F);

// Attaches the controller to the Portfolio machine's port bus.
void InstallLcdController(Machine& machine);

}  // namespace zantic
