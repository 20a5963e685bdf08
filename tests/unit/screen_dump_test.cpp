// The PNG dump of the screen, read back and compared with the screen memory,
// and the text font's telling glyphs.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/pc_font.h"
#include "platform/screen_dump.h"
#include "platform/video_modes.h"

namespace zantic {
namespace {

struct Png {
  int width = 0;
  int height = 0;
  bool grey = false;
  std::vector<uint8_t> bytes;  // grey: one byte a pixel; else R, G, B
  uint32_t Rgb(int x, int y) const {
    size_t i = (size_t(y) * size_t(width) + size_t(x)) * 3;
    return uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8 | bytes[i + 2];
  }
  uint8_t Grey(int x, int y) const { return bytes[size_t(y) * size_t(width) + size_t(x)]; }
};

// Writes the machine's PNG dump and reads it back as it was stored.
Png DumpAndRead(const Machine& machine) {
  char path[] = "/tmp/zantic-png-XXXXXX";
  int fd = ::mkstemp(path);
  EXPECT_GE(fd, 0);
  ::close(fd);
  EXPECT_TRUE(WriteScreenPng(machine, path));
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  Png png;
  if (png_image_begin_read_from_file(&image, path) != 0) {
    png.grey = (image.format & PNG_FORMAT_FLAG_COLOR) == 0;
    EXPECT_EQ(image.format & PNG_FORMAT_FLAG_ALPHA, 0u);
    image.format = png.grey ? PNG_FORMAT_GRAY : PNG_FORMAT_RGB;
    png.width = int(image.width);
    png.height = int(image.height);
    png.bytes.resize(PNG_IMAGE_SIZE(image));
    EXPECT_NE(png_image_finish_read(&image, nullptr, png.bytes.data(), 0, nullptr), 0);
  } else {
    ADD_FAILURE() << "no PNG was written";
  }
  png_image_free(&image);
  ::unlink(path);
  return png;
}

TEST(ScreenPng, ThePortfolioGraphicsScreenIsGreyOnePixelAPixelDrawnBlackBlankWhite) {
  Machine machine(MachineKind::kPortfolio);
  ASSERT_NE(SelectVideoMode(machine, 6), nullptr);
  WritePixel(machine, 0, 0, 1);
  WritePixel(machine, 239, 63, 1);
  WritePixel(machine, 10, 5, 1);
  machine.Write8(kPortfolioGraphicsSegment, 30 * 40 + 29, 0x01);  // (239, 40) through the memory
  Png png = DumpAndRead(machine);
  ASSERT_EQ(png.width, 240);
  ASSERT_EQ(png.height, 64);
  ASSERT_TRUE(png.grey);
  int drawn = 0;
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 240; ++x) {
      bool set = (x == 0 && y == 0) || (x == 239 && y == 63) || (x == 10 && y == 5) || (x == 239 && y == 40);
      ASSERT_EQ(png.Grey(x, y), set ? 0 : 255) << x << "," << y;
      drawn += set;
    }
  }
  EXPECT_EQ(drawn, 4);
}

TEST(ScreenPng, PcGraphicsModesInTheirPaletteColours) {
  struct Case {
    uint8_t mode;
    int width, height;
    uint8_t colour;
    uint32_t rgb;  // of that colour; colour 0 is black in each
  };
  const Case kCases[] = {
      {0x04, 320, 200, 1, 0x55FFFF},  // the first CGA palette, high intensity: cyan
      {0x06, 640, 200, 1, 0xFFFFFF},
      {0x13, 320, 200, 4, 0xAA0000},  // the VGA palette starts with the 16 colours
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(int(c.mode));
    Machine machine(MachineKind::kPc);
    ASSERT_NE(SelectVideoMode(machine, c.mode), nullptr);
    WritePixel(machine, 5, 7, c.colour);
    WritePixel(machine, uint16_t(c.width - 1), uint16_t(c.height - 1), c.colour);
    Png png = DumpAndRead(machine);
    ASSERT_EQ(png.width, c.width);
    ASSERT_EQ(png.height, c.height);
    ASSERT_FALSE(png.grey);
    EXPECT_EQ(png.Rgb(5, 7), c.rgb);
    EXPECT_EQ(png.Rgb(c.width - 1, c.height - 1), c.rgb);
    EXPECT_EQ(png.Rgb(6, 7), 0x000000u);
    EXPECT_EQ(png.Rgb(0, 0), 0x000000u);
  }
}

TEST(ScreenPng, ThePcTextScreenIsDrawnWithTheFontInEachCellsColours) {
  Machine machine(MachineKind::kPc);
  for (int i = 0; i < 80 * 25; ++i) {
    machine.Write8(kTextScreenSegment, uint16_t(i * 2), ' ');
    machine.Write8(kTextScreenSegment, uint16_t(i * 2 + 1), 0x07);
  }
  auto put = [&](int row, int column, uint8_t c, uint8_t attribute) {
    machine.Write8(kTextScreenSegment, uint16_t((row * 80 + column) * 2), c);
    machine.Write8(kTextScreenSegment, uint16_t((row * 80 + column) * 2 + 1), attribute);
  };
  put(0, 0, 'A', 0x1E);      // yellow on blue
  put(0, 1, 0, 0x40);        // NUL on red: all red
  put(24, 79, 0xDB, 0x8C);   // the full block in light red; the blink bit is no colour
  Png png = DumpAndRead(machine);
  ASSERT_EQ(png.width, 640);
  ASSERT_EQ(png.height, 400);
  ASSERT_FALSE(png.grey);
  const uint8_t* a = PcGlyph('A');
  int lit = 0;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 8; ++x) {
      bool on = (a[y] & (0x80 >> x)) != 0;
      lit += on;
      ASSERT_EQ(png.Rgb(x, y), on ? 0xFFFF55u : 0x0000AAu) << x << "," << y;
      ASSERT_EQ(png.Rgb(8 + x, y), 0xAA0000u);
      ASSERT_EQ(png.Rgb(632 + x, 384 + y), 0xFF5555u);
      ASSERT_EQ(png.Rgb(16 + x, y), 0x000000u);  // a blank in light grey on black
    }
  }
  EXPECT_GT(lit, 10);
}

TEST(ScreenPng, ThePortfolioTextScreenIsDarkOnTheLightLcd) {
  Machine machine(MachineKind::kPortfolio);
  for (int i = 0; i < 40 * 8; ++i) {
    machine.Write8(kTextScreenSegment, uint16_t(i * 2), ' ');
    machine.Write8(kTextScreenSegment, uint16_t(i * 2 + 1), 0x07);
  }
  machine.Write8(kTextScreenSegment, 0, 0xDB);
  machine.Write8(kTextScreenSegment, 3, 0x70);  // a reversed blank
  Png png = DumpAndRead(machine);
  ASSERT_EQ(png.width, 320);
  ASSERT_EQ(png.height, 128);
  ASSERT_TRUE(png.grey);
  EXPECT_EQ(png.Grey(0, 0), 0);
  EXPECT_EQ(png.Grey(7, 15), 0);
  EXPECT_EQ(png.Grey(8, 0), 0);   // the reversed blank is dark
  EXPECT_EQ(png.Grey(16, 0), 255);
  EXPECT_EQ(png.Grey(319, 127), 255);
}

TEST(ScreenPng, AFileThatCannotBeWrittenIsReported) {
  Machine machine(MachineKind::kPc);
  EXPECT_FALSE(WriteScreenPng(machine, "/nonexistent-folder/screen.png"));
}

TEST(PcFont, BlanksTheFullBlockAndLinesThatJoinTheirNeighbours) {
  for (uint8_t blank : {0x00, 0x20, 0xFF}) {
    const uint8_t* g = PcGlyph(blank);
    for (int y = 0; y < kPcGlyphHeight; ++y) EXPECT_EQ(g[y], 0) << int(blank);
  }
  for (int y = 0; y < kPcGlyphHeight; ++y) EXPECT_EQ(PcGlyph(0xDB)[y], 0xFF);
  // The upper and lower half blocks split the cell at its middle.
  for (int y = 0; y < kPcGlyphHeight; ++y) {
    EXPECT_EQ(PcGlyph(0xDF)[y], y < 8 ? 0xFF : 0x00) << y;
    EXPECT_EQ(PcGlyph(0xDC)[y], y < 8 ? 0x00 : 0xFF) << y;
  }
  // Vertical lines and corners reach the top or the bottom row, horizontal
  // ones both side columns, so that box drawings join cell to cell.
  for (uint8_t vertical : {0xB3, 0xBA, 0xC5, 0xCE, 0xB4, 0xC3}) {
    EXPECT_NE(PcGlyph(vertical)[0], 0) << int(vertical);
    EXPECT_NE(PcGlyph(vertical)[kPcGlyphHeight - 1], 0) << int(vertical);
  }
  for (uint8_t horizontal : {0xC4, 0xCD, 0xC5, 0xCE, 0xC2, 0xC1}) {
    bool left = false, right = false;
    for (int y = 0; y < kPcGlyphHeight; ++y) {
      left |= (PcGlyph(horizontal)[y] & 0x80) != 0;
      right |= (PcGlyph(horizontal)[y] & 0x01) != 0;
    }
    EXPECT_TRUE(left && right) << int(horizontal);
  }
  // Every other printable glyph draws something.
  for (int c = 1; c < 255; ++c) {
    if (c == 0x20) continue;
    int bits = 0;
    for (int y = 0; y < kPcGlyphHeight; ++y) bits |= PcGlyph(uint8_t(c))[y];
    EXPECT_NE(bits, 0) << c;
  }
}

}  // namespace
}  // namespace zantic
