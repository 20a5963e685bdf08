// The PC's key codes (scan code high, character low) as the BIOS keyboard
// buffer holds them, for every host keyboard: the terminal's keys (decoded by
// libtermkey) and the window's (SDL) go through this one table, so that a key
// gives the same code wherever it is typed.
#pragma once

#include <termkey.h>

#include <cstdint>

namespace zantic {

// Modifier bits of a host key.
constexpr int kKeyShift = 1;
constexpr int kKeyAlt = 2;
constexpr int kKeyCtrl = 4;

// Bits of the shift-flag byte at 0040:0017.
constexpr uint8_t kRightShiftFlag = 0x01;
constexpr uint8_t kLeftShiftFlag = 0x02;
constexpr uint8_t kCtrlFlag = 0x04;
constexpr uint8_t kAltFlag = 0x08;
constexpr uint8_t kHeldFlags = 0x0F;  // the held keys
constexpr uint8_t kScrollLockFlag = 0x10;
constexpr uint8_t kNumLockFlag = 0x20;
constexpr uint8_t kCapsLockFlag = 0x40;
constexpr uint8_t kInsertFlag = 0x80;

struct PcKey {
  uint16_t code;  // 0: the PC has no such key, nothing is pushed
  uint8_t held;   // shift-flag bits for the key
};

// The keys that are not characters.
enum class PcKeyName : uint8_t {
  kEnter, kBackspace, kTab, kEscape, kSpace, kUp, kDown, kLeft, kRight,
  kHome, kEnd, kPageUp, kPageDown, kInsert, kDelete,
};

// A typed character (Unicode) with the modifiers: ASCII with its US-keyboard
// scan code (Ctrl and Alt combinations as the PC gives them), beyond ASCII the
// code page 437 byte that shows it without a scan code, or no key.
PcKey PcCharacterKey(long codepoint, int modifiers);
PcKey PcSpecialKey(PcKeyName name, int modifiers);
// F1 to F12.
PcKey PcFunctionKey(int number, int modifiers);

// A key as libtermkey decoded it from the terminal.
PcKey DecodeTerminalKey(const TermKeyKey& key);

}  // namespace zantic
