// The picture of the emulated screen, as the PNG dump and the window show it:
// a graphics mode one picture pixel per screen pixel in the mode's colours
// (the Portfolio's 240 x 64 LCD in grey, a drawn pixel black, a blank one
// white); a text mode drawn with the 8 x 16 font (pc_font.h), each cell in its
// attribute's colours (foreground the low four bits, background bits 4 to 6;
// on the Portfolio's LCD dark on light, or light on dark where the attribute's
// background is the brighter).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/machine.h"

namespace zantic {

struct ScreenPicture {
  int width = 0;
  int height = 0;
  bool grey = false;              // the Portfolio's LCD: every pixel a shade of grey
  std::vector<uint32_t> pixels;   // 0xRRGGBB, rows top first
};

ScreenPicture PictureOfScreen(const Machine& machine);

}  // namespace zantic
