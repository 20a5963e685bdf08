#include "platform/pc_keys.h"

#include <array>
#include <iterator>

#include "platform/terminal_presenter.h"

namespace zantic {

namespace {

struct AsciiKey {
  uint8_t scan;
  bool shifted;  // typed with Shift on a US keyboard
};

// Scan codes of the printable characters on a US keyboard: one string per row
// of keys, unshifted and shifted, with the scan code of its first key.
struct KeyRow {
  const char* plain;
  const char* shifted;
  uint8_t firstScan;
};
constexpr KeyRow kKeyRows[] = {
    {"1234567890-=", "!@#$%^&*()_+", 0x02},
    {"qwertyuiop[]", "QWERTYUIOP{}", 0x10},
    {"asdfghjkl;'`", "ASDFGHJKL:\"~", 0x1E},
    {"\\zxcvbnm,./", "|ZXCVBNM<>?", 0x2B},
};
constexpr uint8_t kSpaceScan = 0x39;

constexpr std::array<AsciiKey, 128> MakeAsciiKeys() {
  std::array<AsciiKey, 128> keys{};
  for (const KeyRow& row : kKeyRows) {
    for (int i = 0; row.plain[i] != 0; ++i) {
      keys[size_t(row.plain[i])] = AsciiKey{uint8_t(row.firstScan + i), false};
      keys[size_t(row.shifted[i])] = AsciiKey{uint8_t(row.firstScan + i), true};
    }
  }
  keys[' '] = AsciiKey{kSpaceScan, false};
  return keys;
}
constexpr std::array<AsciiKey, 128> kAsciiKeys = MakeAsciiKeys();

constexpr bool EveryPrintableHasAKey() {
  for (int c = 0x20; c < 0x7F; ++c) {
    if (kAsciiKeys[size_t(c)].scan == 0) return false;
  }
  return true;
}
static_assert(EveryPrintableHasAKey(), "each printable ASCII character has its key");
static_assert(kAsciiKeys['a'].scan == 0x1E && kAsciiKeys['Z'].scan == 0x2C && kAsciiKeys['!'].scan == 0x02);

// The special keys: the code alone and with Shift, Ctrl and Alt (0 where the
// PC has no code of its own for the combination: the plain code is used).
struct SpecialKey {
  uint16_t plain, shift, ctrl, alt;
};
constexpr SpecialKey kSpecialKeys[] = {
    {0x1C0D, 0, 0x1C0A, 0},  // Enter
    {0x0E08, 0, 0x0E7F, 0},  // Backspace
    {0x0F09, 0x0F00, 0, 0},  // Tab
    {0x011B, 0, 0, 0},       // Escape
    {0x3920, 0, 0, 0},       // Space
    {0x4800, 0, 0, 0},       // Up
    {0x5000, 0, 0, 0},       // Down
    {0x4B00, 0, 0x7300, 0},  // Left
    {0x4D00, 0, 0x7400, 0},  // Right
    {0x4700, 0, 0x7700, 0},  // Home
    {0x4F00, 0, 0x7500, 0},  // End
    {0x4900, 0, 0x8400, 0},  // Page Up
    {0x5100, 0, 0x7600, 0},  // Page Down
    {0x5200, 0, 0, 0},       // Insert
    {0x5300, 0, 0, 0},       // Delete
};
static_assert(std::size(kSpecialKeys) == size_t(PcKeyName::kDelete) + 1);

// Function keys F1..F12: scan codes alone, with Shift, Ctrl and Alt.
struct FunctionKeyScans {
  uint8_t plain, shift, ctrl, alt;
};
constexpr FunctionKeyScans FunctionKey(int number) {
  return number <= 10 ? FunctionKeyScans{uint8_t(0x3B + number - 1), uint8_t(0x54 + number - 1),
                                         uint8_t(0x5E + number - 1), uint8_t(0x68 + number - 1)}
                      : FunctionKeyScans{uint8_t(0x85 + number - 11), uint8_t(0x87 + number - 11),
                                         uint8_t(0x89 + number - 11), uint8_t(0x8B + number - 11)};
}
static_assert(FunctionKey(1).plain == 0x3B && FunctionKey(10).plain == 0x44 && FunctionKey(10).alt == 0x71);
static_assert(FunctionKey(12).plain == 0x86 && FunctionKey(12).alt == 0x8C);
constexpr int kFunctionKeys = 12;

// Alt with a digit or - or = : the PC's codes 78h..83h.
constexpr char kAltDigitRow[] = "1234567890-=";
constexpr uint8_t kAltDigitFirstScan = 0x78;

uint8_t HeldFlags(int modifiers) {
  uint8_t held = 0;
  if (modifiers & kKeyShift) held |= kLeftShiftFlag;
  if (modifiers & kKeyCtrl) held |= kCtrlFlag;
  if (modifiers & kKeyAlt) held |= kAltFlag;
  return held;
}

uint16_t Modified(uint16_t plain, uint16_t shift, uint16_t ctrl, uint16_t alt, int modifiers) {
  uint16_t code = 0;
  if (modifiers & kKeyAlt) code = alt;
  else if (modifiers & kKeyCtrl) code = ctrl;
  else if (modifiers & kKeyShift) code = shift;
  return code != 0 ? code : plain;
}

}  // namespace

PcKey PcCharacterKey(long codepoint, int modifiers) {
  int mods = modifiers & (kKeyCtrl | kKeyAlt);
  if (codepoint < 0x80 && codepoint >= 0x20) {
    AsciiKey key = kAsciiKeys[size_t(codepoint)];
    uint8_t held = HeldFlags(modifiers) | (key.shifted ? kLeftShiftFlag : 0);
    if (mods == 0) return {uint16_t(key.scan << 8 | codepoint), held};
    if (mods == kKeyCtrl) {
      // Ctrl-H is what many terminals send for Backspace.
      if (codepoint == 'h') return {0x0E08, 0};
      if (codepoint >= 'a' && codepoint <= 'z') return {uint16_t(key.scan << 8 | (codepoint & 0x1F)), held};
      if (codepoint >= 0x40 && codepoint <= 0x5F) return {uint16_t(key.scan << 8 | (codepoint & 0x1F)), held};
      return {0, 0};
    }
    if (mods == kKeyAlt) {
      if ((codepoint >= 'a' && codepoint <= 'z') || (codepoint >= 'A' && codepoint <= 'Z')) {
        return {uint16_t(key.scan << 8), held};
      }
      for (int i = 0; kAltDigitRow[i] != 0; ++i) {
        if (kAltDigitRow[i] == codepoint) return {uint16_t((kAltDigitFirstScan + i) << 8), held};
      }
    }
    return {0, 0};
  }
  if (mods != 0 || codepoint < 0) return {0, 0};
  // Beyond ASCII: the byte of code page 437 that shows the character, typed
  // as the PC's Alt-number entry gives it (no scan code).
  int byte = UnicodeToCp437(char32_t(codepoint));
  if (byte < 0) return {0, 0};
  return {uint16_t(byte), 0};
}


PcKey PcSpecialKey(PcKeyName name, int modifiers) {
  const SpecialKey& special = kSpecialKeys[size_t(name)];
  return {Modified(special.plain, special.shift, special.ctrl, special.alt, modifiers), HeldFlags(modifiers)};
}

PcKey PcFunctionKey(int number, int modifiers) {
  if (number < 1 || number > kFunctionKeys) return {0, 0};
  FunctionKeyScans scans = FunctionKey(number);
  uint16_t code = Modified(uint16_t(scans.plain << 8), uint16_t(scans.shift << 8), uint16_t(scans.ctrl << 8),
                           uint16_t(scans.alt << 8), modifiers);
  return {code, HeldFlags(modifiers)};
}

}  // namespace zantic
