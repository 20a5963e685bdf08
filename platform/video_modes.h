// The video modes of the emulated machine: which screen each mode number
// selects, where its pixels live, and the pixel functions of the video service
// (int 10h functions 00h, 0Ch and 0Dh). The current mode is the BIOS data area
// byte 0040:0049, so a program that reads or pokes it sees the truth.
//
// Where the pixels live:
//   - the Portfolio: every graphics mode number selects the 240 x 64 screen,
//     1920 bytes at B000:0000, 30 bytes a row, most significant bit leftmost,
//     a set bit a drawn pixel (the LCD shows these bytes, lcd_controller.h);
//   - a PC: CGA modes 4 and 5 (320 x 200, 4 colours) and 6 (640 x 200, 2
//     colours) interleaved at B800 (even rows from 0000h, odd rows from
//     2000h, 80 bytes a row), mode 13h (320 x 200, 256 colours) one byte a
//     pixel at A000; the EGA and VGA modes 0Dh to 12h keep one byte a pixel
//     in a buffer of the machine outside the image.
// The presenters and the screen dumps read the screen through the first three
// functions, at their own pace; nothing here knows a presenter.
#pragma once

#include <cstdint>

#include "platform/machine.h"

namespace zantic {

// What the emulated screen shows now, for presenters and dumps.
struct DisplayGeometry {
  bool graphics = false;  // false: the text screen at B800 (columns x rows)
  int width = 80;         // pixels (graphics) or columns (text)
  int height = 25;        // pixels (graphics) or rows (text)
  int colours = 16;       // colours of the current graphics mode (2 on the Portfolio)
};
DisplayGeometry CurrentDisplay(const Machine& machine);
// Colour index of pixel (x, y) of the current graphics screen, 0 outside it.
int ReadScreenPixel(const Machine& machine, int x, int y);
// 0xRRGGBB of colour index i in the current graphics mode (Portfolio: 0 blank, 1 drawn).
uint32_t PaletteColour(const Machine& machine, int index);

// Where a mode keeps its pixels.
enum class VideoMemory : uint8_t {
  kText,       // no pixels: the character/attribute screen at B800
  kCga4,       // 2 bits a pixel, interleaved at B800
  kCga2,       // 1 bit a pixel, interleaved at B800
  kLinear256,  // 1 byte a pixel at A000
  kHost,       // 1 byte a pixel in the machine's host frame
  kPortfolio,  // 1 bit a pixel at B000, 30 bytes a row
};

struct VideoModeInfo {
  uint8_t number;
  VideoMemory memory;
  uint16_t width;    // pixels; 0 for a text mode
  uint16_t height;
  uint16_t colours;
  uint8_t columns;   // text columns the BIOS reports for the mode
};

// The mode of that number on that machine, or nullptr when the machine has
// none (a PC's BIOS then leaves the current mode as it is).
const VideoModeInfo* FindVideoMode(MachineKind kind, uint8_t number);
// The mode recorded at 0040:0049; a number the machine does not know (a
// program may poke it) reads as the machine's text mode.
const VideoModeInfo& CurrentVideoMode(const Machine& machine);
inline bool InGraphicsMode(const Machine& machine) {
  return CurrentVideoMode(machine).memory != VideoMemory::kText;
}

// int 10h AH 00h with AL: sets the mode, records it and its columns in the
// BIOS data area and clears the mode's screen memory (not with AL bit 7 set,
// as a BIOS does). A graphics mode clears its pixels; a text mode is cleared
// by the caller's console. Returns the mode set, or nullptr (nothing changed)
// for a number the machine does not have.
const VideoModeInfo* SelectVideoMode(Machine& machine, uint8_t al);

// The screen the pixel functions act on: on the Portfolio always its 240 x 64
// graphics screen at B000 (its one LCD), whatever mode is shown; on a PC the
// current mode's screen, none (0 x 0) in a text mode.
struct PixelArea {
  unsigned width, height;
};
PixelArea PixelScreen(const Machine& machine);

// int 10h AH 0Ch: pixel (x, y) in colour; on a screen of fewer than 256
// colours, bit 7 of the colour exclusive-ors the pixel and only the mode's low
// colour bits count. Outside the pixel screen nothing happens.
void WritePixel(Machine& machine, uint16_t x, uint16_t y, uint8_t colour);
// int 10h AH 0Dh: the colour of pixel (x, y), 0 outside the pixel screen.
uint8_t ReadPixel(const Machine& machine, uint16_t x, uint16_t y);

// The Portfolio's graphics memory.
constexpr int kPortfolioWidth = 240;
constexpr int kPortfolioHeight = 64;
constexpr int kPortfolioRowBytes = 30;
constexpr int kPortfolioGraphicsBytes = 1920;

}  // namespace zantic
