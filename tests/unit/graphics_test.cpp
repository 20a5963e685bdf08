// DrawLine, DrawGlyphColumn and DrawGraphicText seen through the video
// service: a stand-in for int 10h records every pixel written, in order, and
// answers reads from what was written; and the Font's telling glyphs and
// layout rule.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <vector>

#include "interpreter/core/interpreter.h"
#include "interpreter/portfolio/font.h"
#include "interpreter/portfolio/graphics.h"
#include "platform/video_modes.h"

namespace zantic {
namespace {

struct Write {
  int x, y, colour;
  bool operator==(const Write&) const = default;
};

struct GraphicsBench {
  Machine machine{MachineKind::kPortfolio};
  int devNull = ::open("/dev/null", O_WRONLY);
  Console console{machine, MakeStreamPresenter(devNull)};
  Host host = MakeHost();
  Interpreter z{host};
  std::vector<Write> writes;
  std::array<std::array<uint8_t, 64>, 64> pixels{};

  GraphicsBench() {
    machine.Write8(kBiosDataSegment, bda::kVideoMode, 4);  // the 240 x 64 screen
    machine.SetHandler(0x10, [this](Machine&, Registers& r) {
      int x = int16_t(r.cx), y = int16_t(r.dx);
      bool inside = x >= 0 && y >= 0 && x < 64 && y < 64;
      if (r.ah() == 0x0C) {
        writes.push_back({x, y, r.al()});
        if (inside) pixels[size_t(y)][size_t(x)] = r.al();
      } else if (r.ah() == 0x0D) {
        r.set_al(inside ? pixels[size_t(y)][size_t(x)] : 0);
      }
    });
  }
  ~GraphicsBench() { ::close(devNull); }
  Host MakeHost() {
    Host h;
    h.machine = &machine;
    h.console = &console;
    return h;
  }
  // The 8 pixels of column x from row y on, bit 0 the top one.
  uint8_t Column(int x, int y = 0) const {
    uint8_t v = 0;
    for (int i = 0; i < 8; ++i) v |= uint8_t((pixels[size_t(y + i)][size_t(x)] & 1) << i);
    return v;
  }
  // The 8 pixels of row y from column x on, bit 0 the leftmost one.
  uint8_t Row(int y, int x = 0) const {
    uint8_t v = 0;
    for (int i = 0; i < 8; ++i) v |= uint8_t((pixels[size_t(y)][size_t(x + i)] & 1) << i);
    return v;
  }
};

struct LineCase {
  int x1, y1, x2, y2;
  std::vector<Write> expected;
};

TEST(DrawLine, FirstPointTwiceAndTheMinorAxisStepsOnlyWhenItsSumExceedsN) {
  const LineCase cases[] = {
      {0, 0, 3, 1, {{0, 0, 1}, {0, 0, 1}, {1, 0, 1}, {2, 0, 1}, {3, 1, 1}}},
      {0, 0, 4, 2, {{0, 0, 1}, {0, 0, 1}, {1, 0, 1}, {2, 1, 1}, {3, 1, 1}, {4, 2, 1}}},
      {5, 5, 5, 5, {{5, 5, 1}, {5, 5, 1}}},
      {3, 0, 0, 0, {{3, 0, 1}, {3, 0, 1}, {2, 0, 1}, {1, 0, 1}, {0, 0, 1}}},
      {0, 0, 1, 3, {{0, 0, 1}, {0, 0, 1}, {0, 1, 1}, {0, 2, 1}, {1, 3, 1}}},
      {2, 2, 0, 0, {{2, 2, 1}, {2, 2, 1}, {1, 1, 1}, {0, 0, 1}}},
  };
  for (const LineCase& c : cases) {
    GraphicsBench g;
    DrawLine(g.z, c.x1, c.y1, c.x2, c.y2, 1);
    EXPECT_EQ(g.writes, c.expected) << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2;
  }
}

TEST(DrawLine, PixelsOffTheScreenAreNotSent) {
  GraphicsBench g;
  DrawLine(g.z, -2, 0, 1, 0, 1);  // -2 twice, -1, 0, 1
  EXPECT_EQ(g.writes, (std::vector<Write>{{0, 0, 1}, {1, 0, 1}}));
  g.writes.clear();
  // The Portfolio's text mode: the pixels still go to its graphics screen.
  g.machine.Write8(kBiosDataSegment, bda::kVideoMode, 7);
  DrawLine(g.z, 0, 0, 5, 5, 1);
  EXPECT_EQ(g.writes.size(), 7u);
}

struct ColumnCase {
  uint16_t mode;
  uint16_t p;
  std::vector<Write> expected;
  int cursorX, cursorY;
};

std::vector<Write> Down(int x, std::initializer_list<int> colours, int y = 0) {
  std::vector<Write> w;
  for (int c : colours) w.push_back({x, y++, c});
  return w;
}

TEST(DrawGlyphColumn, EveryCharModeBit) {
  const ColumnCase cases[] = {
      {0x000, 0x005, Down(0, {1, 0, 1, 0, 0, 0, 0, 0}), 1, 0},
      {0x1FF & 0x000, 0x1FF, Down(0, {1, 1, 1, 1, 1, 1, 1, 1}), 1, 0},  // only the low 8 bits
      {0x010, 0x003, {{0, 0, 1}, {1, 0, 1}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}, {6, 0, 0}, {7, 0, 0}}, 0, 1},
      {0x020, 0x001, Down(0, {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), 1, 0},
      {0x040, 0x005, Down(0, {1, 1, 0, 0}), 1, 0},
      {0x100, 0x005, {{0, 0, 1}, {0, 2, 1}}, 1, 0},
      {0x120, 0x041, {{0, 0, 1}, {0, 1, 1}, {0, 12, 1}, {0, 13, 1}}, 1, 0},
      {0x060, 0x044, Down(0, {0, 0, 1, 1, 0, 0, 1, 1}), 1, 0},  // tall and half
      // Bits of CharMode that the column does not use change nothing.
      {0x08F, 0x005, Down(0, {1, 0, 1, 0, 0, 0, 0, 0}), 1, 0},
  };
  for (const ColumnCase& c : cases) {
    GraphicsBench g;
    g.z.display.charMode = c.mode;
    DrawGlyphColumn(g.z, c.p);
    EXPECT_EQ(g.writes, c.expected) << "CMODE " << c.mode << " p " << c.p;
    EXPECT_EQ(g.z.display.cursorX, c.cursorX) << c.mode;
    EXPECT_EQ(g.z.display.cursorY, c.cursorY) << c.mode;
  }
}

TEST(DrawGlyphColumn, ExclusiveOrReadsEachPixelFirst) {
  GraphicsBench g;
  g.pixels[0][0] = 1;
  g.z.display.charMode = 0x200;
  DrawGlyphColumn(g.z, 0x03);
  EXPECT_EQ(g.writes, Down(0, {0, 1, 0, 0, 0, 0, 0, 0}));
  // With transparency too, a 0 after the exclusive-or writes nothing.
  GraphicsBench t;
  t.pixels[0][0] = 1;
  t.z.display.charMode = 0x300;
  DrawGlyphColumn(t.z, 0x01);
  EXPECT_TRUE(t.writes.empty());
}

// A glyph whose column k is 1 << k shows which columns were drawn, in what
// order and whether mirrored.
void PokeCountingGlyph(Interpreter& z, uint8_t code) {
  for (int k = 0; k < kGlyphColumns; ++k) z.ds[dseg::kFont + code * kGlyphColumns + k] = uint8_t(1 << k);
}

TEST(DrawGraphicText, ColumnOrderMirroringAndTheStringsDirection) {
  struct Case {
    uint16_t mode;
    std::vector<uint8_t> columns;  // the columns drawn, left to right
  };
  const Case cases[] = {
      {0x00, {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x00, 0x00}},
      {0x80, {0x01, 0x04, 0x10, 0x00}},                        // narrow: 0, 2, 4
      {0x08, {0x04, 0x08, 0x10, 0x20, 0x40, 0x80, 0x00}},      // turned: 5..0, mirrored
      {0x88, {0x04, 0x10, 0x40, 0x00}},                        // turned and narrow: 5, 3, 1
      {0x04, {0x01, 0x01, 0x02, 0x02, 0x04, 0x04, 0x08}},      // bold
      {0x01, {0x81, 0x82, 0x84, 0x88, 0x90, 0xA0, 0x00}},      // underline
      {0x02, {0xFE, 0xFD, 0xFB, 0xF7, 0xEF, 0xDF, 0x00}},      // inverse
  };
  for (const Case& c : cases) {
    GraphicsBench g;
    PokeCountingGlyph(g.z, 'Q');
    g.z.display.charMode = c.mode;
    DrawGraphicText(g.z, "Q", 1);
    for (size_t x = 0; x < c.columns.size(); ++x) EXPECT_EQ(g.Column(int(x)), c.columns[x]) << c.mode << " x " << x;
  }
}

TEST(DrawGraphicText, TurnedDrawsTheStringBackwardsAndRotatedRunsDown) {
  GraphicsBench g;
  g.z.display.charMode = 0x08;
  DrawGraphicText(g.z, "A\xDB", 2);  // the block first, then A turned over
  EXPECT_EQ(g.Column(0), 0xFF);
  EXPECT_EQ(g.Column(6), 0x00);  // A's column 5
  EXPECT_EQ(g.Column(7), 0x7E);  // A's column 4 mirrored
  EXPECT_EQ(g.Column(8), 0x88);
  GraphicsBench r;
  PokeCountingGlyph(r.z, 'Q');
  r.z.display.charMode = 0x18;  // turned and rotated: not mirrored
  DrawGraphicText(r.z, "Q", 1);
  for (int k = 0; k < 6; ++k) EXPECT_EQ(r.Row(k), uint8_t(1 << (5 - k))) << k;
  EXPECT_EQ(r.z.display.cursorX, 0);
  EXPECT_EQ(r.z.display.cursorY, 6);
}

TEST(GraphicNewline, StepOfEightTurnedTallHalfAndRotated) {
  struct Case {
    uint16_t mode;
    int x, y;
  };
  const Case cases[] = {{0x00, 0, 28}, {0x08, 0, 12}, {0x20, 0, 36}, {0x40, 0, 24},
                        {0x68, 0, 12}, {0x10, -3, 0}, {0x18, 13, 0}};
  for (const Case& c : cases) {
    GraphicsBench g;
    g.z.display.cursorX = 5;
    g.z.display.cursorY = 20;
    g.z.display.charMode = c.mode;
    GraphicNewline(g.z);
    EXPECT_EQ(g.z.display.cursorX, c.x) << c.mode;
    EXPECT_EQ(g.z.display.cursorY, c.y) << c.mode;
  }
}

TEST(Font, TellingGlyphs) {
  using Columns = std::array<uint8_t, kGlyphColumns>;
  EXPECT_EQ(FontGlyph(65).columns, (Columns{0x7E, 0x11, 0x11, 0x11, 0x7E, 0x00}));
  EXPECT_EQ(FontGlyph(1).columns, (Columns{0x3E, 0x55, 0x51, 0x55, 0x3E, 0x00}));
  EXPECT_EQ(FontGlyph(219).columns, (Columns{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
  for (uint8_t blank : {0, 32, 255}) EXPECT_EQ(FontGlyph(blank).columns, Columns{}) << int(blank);
}

TEST(Font, OrdinaryGlyphsKeepColumnFiveAndRowSevenBlankAndTheOthersFillTheCell) {
  for (int code = 0; code < 256; ++code) {
    const Glyph& glyph = FontGlyph(uint8_t(code));
    uint8_t all = 0;
    for (uint8_t column : glyph.columns) all |= column;
    if (IsFullCellGlyph(uint8_t(code))) continue;
    EXPECT_EQ(glyph.columns[5], 0) << code;
    EXPECT_EQ(all & 0x80, 0) << code;
    if (code > 32 && code < 127) {
      EXPECT_NE(all, 0) << code << " is drawn";
    }
  }
  // The box-drawing lines meet their neighbours: a horizontal line reaches
  // both sides, a vertical one the top and the bottom.
  EXPECT_EQ(FontGlyph(196).columns[0] & FontGlyph(196).columns[5], 0x08);
  EXPECT_EQ(FontGlyph(179).columns[2], 0xFF);
  EXPECT_EQ(FontGlyph(205).columns[0] & FontGlyph(205).columns[5], 0x14);  // the double line
  EXPECT_EQ(FontGlyph(95).columns[5], 0x80);  // underscores join
  EXPECT_EQ(FontGlyph(220).columns[5], 0xF0);
}

TEST(Font, TheInterpreterKeepsItWhereCharptrPoints) {
  GraphicsBench g;
  for (int k = 0; k < kGlyphColumns; ++k) {
    EXPECT_EQ(g.z.ds[dseg::kFont + 65 * kGlyphColumns + k], FontGlyph(65).columns[size_t(k)]);
  }
}

}  // namespace
}  // namespace zantic
