// Keys as the PC's keyboard service gives them: the character in the low
// byte, the scan code in the high byte; an extended key (a function key, an
// arrow, an Alt key) has character 0. The editor's key sources deliver these.
#pragma once

#include <cstdint>

#include "editor/screen.h"

namespace zantic {

// The key source has ended: the terminal has gone or a stop signal came.
constexpr int kEndOfKeys = -1;
// No key came within the time asked.
constexpr int kNoKey = -2;

namespace pc_key {
constexpr int kEnter = 0x1C0D;
constexpr int kEscape = 0x011B;
constexpr int kBackspace = 0x0E08;
constexpr int kTab = 0x0F09;
constexpr int Extended(int scan) { return scan << 8; }
constexpr int kF1 = Extended(0x3B), kF2 = Extended(0x3C), kF3 = Extended(0x3D), kF5 = Extended(0x3F);
constexpr int kF7 = Extended(0x41), kF8 = Extended(0x42), kF9 = Extended(0x43), kF10 = Extended(0x44);
constexpr int kAltX = Extended(0x2D), kAltR = Extended(0x13);
constexpr int kUp = Extended(0x48), kDown = Extended(0x50), kLeft = Extended(0x4B), kRight = Extended(0x4D);
constexpr int kHome = Extended(0x47), kEnd = Extended(0x4F), kPageUp = Extended(0x49), kPageDown = Extended(0x51);
constexpr int kInsert = Extended(0x52), kDelete = Extended(0x53);
constexpr int kCtrlHome = Extended(0x77), kCtrlEnd = Extended(0x75);
constexpr int kCtrlLeft = Extended(0x73), kCtrlRight = Extended(0x74);
constexpr int kCtrlPageUp = Extended(0x84), kCtrlPageDown = Extended(0x76);
constexpr int Ctrl(char letter) { return letter & 0x1F; }
}  // namespace pc_key

inline uint8_t KeyCharacter(int key) { return uint8_t(key & 0xFF); }
inline uint8_t KeyScan(int key) { return uint8_t((key >> 8) & 0xFF); }

// What the editing component and the shell talk to: a screen to draw on, a
// way to show it, and keys.
class EditorTerminal {
 public:
  virtual ~EditorTerminal() = default;
  virtual Screen& screen() = 0;
  // Brings the host's view up to date with the screen.
  virtual void Show() = 0;
  // The host's view is unknown (something else wrote to it): draw it anew.
  virtual void Invalidate() {}
  // Waits for a key: milliseconds < 0 waits for ever. kNoKey after the time,
  // kEndOfKeys when no key can come any more.
  virtual int ReadKey(int milliseconds = -1) = 0;
  // Waits that long (keys typed meanwhile stay for later).
  virtual void Pause(int milliseconds) = 0;
};

}  // namespace zantic
