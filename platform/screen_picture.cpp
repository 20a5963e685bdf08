/*
 * Renders the emulated screen into a flat array of colour values, without changing the machine.
 * PictureOfScreen sizes and clears the array, then one of two painters fills it. The painters
 * index the array without checking bounds, so width, height and pixels must be set before either
 * runs.
 */
#include "platform/screen_picture.h"

#include "platform/pc_font.h"
#include "platform/video_modes.h"

namespace zantic {

namespace {

constexpr uint32_t kLcdDark = 0x000000;
constexpr uint32_t kLcdLight = 0xFFFFFF;

// Looks the colours up once, so that each pixel costs only an array index; the count is held to 1
// to 256, the size of the table.
void DrawGraphics(const Machine& machine, const DisplayGeometry& display, ScreenPicture& picture) {
  uint32_t palette[256];
  int colours = display.colours < 1 ? 1 : display.colours > 256 ? 256 : display.colours;
  for (int i = 0; i < colours; ++i) palette[i] = PaletteColour(machine, i);
  for (int y = 0; y < display.height; ++y) {
    for (int x = 0; x < display.width; ++x) {
      int index = ReadScreenPixel(machine, x, y);
      // Entries from `colours` upward are never filled in, so an index outside the range is drawn
      // in colour 0.
      picture.pixels[size_t(y) * size_t(display.width) + size_t(x)] =
          palette[index >= 0 && index < colours ? index : 0];
    }
  }
}

void DrawText(const Machine& machine, ScreenPicture& picture) {
  const int rows = machine.ScreenRows();
  const int columns = machine.ScreenColumns();
  const bool lcd = machine.IsPortfolio();
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      // A cell is two bytes, character then attribute: with 80 columns, row 2 column 5 is cell
      // 165, at offsets 330 and 331.
      uint16_t offset = uint16_t((row * columns + column) * 2);
      uint8_t character = machine.Read8(kTextScreenSegment, offset);
      uint8_t attribute = machine.Read8(kTextScreenSegment, uint16_t(offset + 1));
      uint32_t foreground;
      uint32_t background;
      if (lcd) {
        // Attribute 70h compares 7 with 0 and is inverse; 07h is not, and equal halves stay dark
        // on light.
        bool inverse = ((attribute >> 4) & 7) > (attribute & 7);
        foreground = inverse ? kLcdLight : kLcdDark;
        background = inverse ? kLcdDark : kLcdLight;
      } else {
        foreground = PaletteColour(machine, attribute & 15);
        background = PaletteColour(machine, (attribute >> 4) & 7);
      }
      const uint8_t* glyph = PcGlyph(character);
      for (int y = 0; y < kPcGlyphHeight; ++y) {
        uint32_t* line = &picture.pixels[size_t(row * kPcGlyphHeight + y) * size_t(picture.width) +
                                         size_t(column * kPcGlyphWidth)];
        // Bit 7 of a glyph byte is the leftmost pixel.
        for (int x = 0; x < kPcGlyphWidth; ++x) line[x] = (glyph[y] & (0x80 >> x)) ? foreground : background;
      }
    }
  }
}

}  // namespace

ScreenPicture PictureOfScreen(const Machine& machine) {
  ScreenPicture picture;
  DisplayGeometry display = CurrentDisplay(machine);
  picture.grey = machine.IsPortfolio();
  if (display.graphics) {
    picture.width = display.width;
    picture.height = display.height;
  } else {
    picture.width = machine.ScreenColumns() * kPcGlyphWidth;
    picture.height = machine.ScreenRows() * kPcGlyphHeight;
  }
  picture.pixels.assign(size_t(picture.width) * size_t(picture.height), 0);
  if (display.graphics) {
    DrawGraphics(machine, display, picture);
  } else {
    DrawText(machine, picture);
  }
  return picture;
}

}  // namespace zantic
