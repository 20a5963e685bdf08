#include "platform/video_modes.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace zantic {

namespace {

constexpr uint16_t kCgaSegment = 0xB800;
constexpr uint16_t kVgaSegment = 0xA000;
constexpr uint16_t kCgaOddRows = 0x2000;  // odd pixel rows start here
constexpr uint16_t kCgaRowBytes = 80;
constexpr uint16_t kCgaBytes = 0x4000;    // both banks, 16 KiB
constexpr uint32_t kVgaBytes = 320u * 200u;

// The modes of a PC with a VGA: CGA, EGA and VGA numbers. 8 to 0Ch (PCjr and
// reserved) are not there, as on a VGA.
constexpr std::array<VideoModeInfo, 15> kPcModes = {{
    {0x00, VideoMemory::kText, 0, 0, 16, 80},
    {0x01, VideoMemory::kText, 0, 0, 16, 80},
    {0x02, VideoMemory::kText, 0, 0, 16, 80},
    {0x03, VideoMemory::kText, 0, 0, 16, 80},
    {0x04, VideoMemory::kCga4, 320, 200, 4, 40},
    {0x05, VideoMemory::kCga4, 320, 200, 4, 40},
    {0x06, VideoMemory::kCga2, 640, 200, 2, 80},
    {0x07, VideoMemory::kText, 0, 0, 16, 80},
    {0x0D, VideoMemory::kHost, 320, 200, 16, 40},
    {0x0E, VideoMemory::kHost, 640, 200, 16, 80},
    {0x0F, VideoMemory::kHost, 640, 350, 2, 80},
    {0x10, VideoMemory::kHost, 640, 350, 16, 80},
    {0x11, VideoMemory::kHost, 640, 480, 2, 80},
    {0x12, VideoMemory::kHost, 640, 480, 16, 80},
    {0x13, VideoMemory::kLinear256, 320, 200, 256, 40},
}};

// The emulated text screen keeps the machine's size whatever text mode is
// set (80 x 25 on a PC, 40 x 8 on a Portfolio), so every text mode reports
// those columns.
constexpr VideoModeInfo kPortfolioText = {0x07, VideoMemory::kText, 0, 0, 2, 40};
constexpr VideoModeInfo kPortfolioGraphics = {0x04, VideoMemory::kPortfolio, kPortfolioWidth, kPortfolioHeight, 2, 40};

// The Portfolio's modes: 0 to 3 and 7 are its text screen, every other number
// its graphics screen. One record per number, so that 0Fh reports the number
// that was set.
struct PortfolioModeTable {
  std::array<VideoModeInfo, 128> modes{};
  constexpr PortfolioModeTable() {
    for (int i = 0; i < 128; ++i) {
      bool text = i < 4 || i == 7;
      modes[i] = text ? kPortfolioText : kPortfolioGraphics;
      modes[i].number = uint8_t(i);
    }
  }
};
constexpr PortfolioModeTable kPortfolioModes;

// The 16 colours of the CGA, EGA and VGA text palette.
constexpr std::array<uint32_t, 16> kSixteenColours = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};
// Mode 4's palette 1 and mode 5's colour-burst-off palette, bright, as a VGA
// BIOS sets them.
constexpr std::array<uint32_t, 4> kMode4Colours = {0x000000, 0x55FFFF, 0xFF55FF, 0xFFFFFF};
constexpr std::array<uint32_t, 4> kMode5Colours = {0x000000, 0x55FFFF, 0xFF5555, 0xFFFFFF};

// The VGA's default 256-colour palette: the 16 colours, 16 greys, then three
// blocks of 72 (high, low and lowest intensity), each three rings of 24 hues
// at falling saturation; the last 8 black. Values are the DAC's 6 bits.
struct VgaPalette {
  std::array<uint32_t, 256> colours{};
  static constexpr uint32_t Rgb(int r, int g, int b) {
    auto eight = [](int v) { return uint32_t((v << 2) | (v >> 4)); };
    return eight(r) << 16 | eight(g) << 8 | eight(b);
  }
  constexpr VgaPalette() {
    for (int i = 0; i < 16; ++i) colours[i] = kSixteenColours[i];
    constexpr int kGreys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
    for (int i = 0; i < 16; ++i) colours[16 + i] = Rgb(kGreys[i], kGreys[i], kGreys[i]);
    // Each ring: the five levels from low to high of one saturation.
    constexpr int kLevels[9][5] = {
        {0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
        {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
        {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16},
    };
    int index = 32;
    for (const auto& level : kLevels) {
      // The hue circle from blue through magenta, red, yellow, green, cyan:
      // each of the 24 steps raises or lowers one component by one level.
      int r = 0, g = 0, b = 4;
      constexpr int kSteps[6][3] = {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {0, -1, 0}};
      for (const auto& step : kSteps) {
        for (int k = 0; k < 4; ++k) {
          colours[index++] = Rgb(level[r], level[g], level[b]);
          r += step[0];
          g += step[1];
          b += step[2];
        }
      }
    }
  }
};
constexpr VgaPalette kVgaPalette;

// Where pixel (x, y) of a CGA mode lies: its byte and the shift of its bits.
struct CgaPlace {
  uint16_t offset;
  int shift;
};
CgaPlace CgaPixel(VideoMemory memory, unsigned x, unsigned y) {
  uint16_t row = uint16_t((y & 1) * kCgaOddRows + (y >> 1) * kCgaRowBytes);
  if (memory == VideoMemory::kCga4) return {uint16_t(row + x / 4), int(3 - (x & 3)) * 2};
  return {uint16_t(row + x / 8), int(7 - (x & 7))};
}

uint8_t ModePixel(const Machine& machine, const VideoModeInfo& mode, unsigned x, unsigned y) {
  switch (mode.memory) {
    case VideoMemory::kText:
      return 0;
    case VideoMemory::kPortfolio: {
      uint8_t byte = machine.Read8(kPortfolioGraphicsSegment, uint16_t(y * kPortfolioRowBytes + x / 8));
      return (byte >> (7 - (x & 7))) & 1;
    }
    case VideoMemory::kCga4: {
      CgaPlace place = CgaPixel(mode.memory, x, y);
      return (machine.Read8(kCgaSegment, place.offset) >> place.shift) & 3;
    }
    case VideoMemory::kCga2: {
      CgaPlace place = CgaPixel(mode.memory, x, y);
      return (machine.Read8(kCgaSegment, place.offset) >> place.shift) & 1;
    }
    case VideoMemory::kLinear256:
      return machine.Read8(kVgaSegment, uint16_t(y * 320 + x));
    case VideoMemory::kHost: {
      size_t index = size_t(y) * mode.width + x;
      const std::vector<uint8_t>& frame = machine.HostFrame();
      return index < frame.size() ? frame[index] : 0;
    }
  }
  return 0;
}

}  // namespace

const VideoModeInfo* FindVideoMode(MachineKind kind, uint8_t number) {
  number &= 0x7F;
  if (kind == MachineKind::kPortfolio) return &kPortfolioModes.modes[number];
  for (const VideoModeInfo& mode : kPcModes) {
    if (mode.number == number) return &mode;
  }
  return nullptr;
}

const VideoModeInfo& CurrentVideoMode(const Machine& machine) {
  const VideoModeInfo* mode = FindVideoMode(machine.kind(), machine.Read8(kBiosDataSegment, bda::kVideoMode));
  if (mode) return *mode;
  return machine.IsPortfolio() ? kPortfolioText : kPcModes[3];
}

const VideoModeInfo* SelectVideoMode(Machine& machine, uint8_t al) {
  const VideoModeInfo* mode = FindVideoMode(machine.kind(), al);
  if (!mode) return nullptr;
  bool clear = (al & 0x80) == 0;
  machine.Write8(kBiosDataSegment, bda::kVideoMode, mode->number);
  machine.Write16(kBiosDataSegment, bda::kScreenColumns, mode->columns);
  if (mode->memory == VideoMemory::kHost) {
    size_t size = size_t(mode->width) * mode->height;
    if (clear) {
      machine.HostFrame().assign(size, 0);
    } else {
      machine.HostFrame().resize(size, 0);
    }
  }
  if (!clear) return mode;
  uint8_t* image = machine.image();
  switch (mode->memory) {
    case VideoMemory::kText:
    case VideoMemory::kHost:
      break;
    case VideoMemory::kPortfolio:
      std::memset(image + Machine::Linear(kPortfolioGraphicsSegment, 0), 0, kPortfolioGraphicsBytes);
      machine.NoteUnwatchedWrites();
      break;
    case VideoMemory::kCga4:
    case VideoMemory::kCga2:
      std::memset(image + Machine::Linear(kCgaSegment, 0), 0, kCgaBytes);
      machine.NoteUnwatchedWrites();
      break;
    case VideoMemory::kLinear256:
      std::memset(image + Machine::Linear(kVgaSegment, 0), 0, kVgaBytes);
      machine.NoteUnwatchedWrites();
      break;
  }
  return mode;
}

namespace {

// The mode whose pixels the pixel functions reach.
const VideoModeInfo& PixelMode(const Machine& machine) {
  return machine.IsPortfolio() ? kPortfolioGraphics : CurrentVideoMode(machine);
}

}  // namespace

PixelArea PixelScreen(const Machine& machine) {
  const VideoModeInfo& mode = PixelMode(machine);
  return {mode.width, mode.height};
}

void WritePixel(Machine& machine, uint16_t x, uint16_t y, uint8_t colour) {
  const VideoModeInfo& mode = PixelMode(machine);
  if (x >= mode.width || y >= mode.height) return;  // a text mode has width 0
  bool exclusive = mode.colours < 256 && (colour & 0x80) != 0;
  uint8_t value = uint8_t(colour & (mode.colours - 1));
  switch (mode.memory) {
    case VideoMemory::kText:
      return;
    case VideoMemory::kPortfolio:
    case VideoMemory::kCga4:
    case VideoMemory::kCga2: {
      uint16_t segment = kCgaSegment;
      uint16_t offset = 0;
      int shift = 0;
      uint8_t mask = 1;
      if (mode.memory == VideoMemory::kPortfolio) {
        segment = kPortfolioGraphicsSegment;
        offset = uint16_t(y * kPortfolioRowBytes + x / 8);
        shift = 7 - (x & 7);
      } else {
        CgaPlace place = CgaPixel(mode.memory, x, y);
        offset = place.offset;
        shift = place.shift;
        if (mode.memory == VideoMemory::kCga4) mask = 3;
      }
      uint8_t byte = machine.Read8(segment, offset);
      uint8_t bits = uint8_t(value << shift);
      if (exclusive) {
        byte ^= bits;
      } else {
        byte = uint8_t((byte & ~(mask << shift)) | bits);
      }
      machine.Write8(segment, offset, byte);
      return;
    }
    case VideoMemory::kLinear256:
      machine.Write8(kVgaSegment, uint16_t(y * 320 + x), value);
      return;
    case VideoMemory::kHost: {
      size_t index = size_t(y) * mode.width + x;
      std::vector<uint8_t>& frame = machine.HostFrame();
      if (index >= frame.size()) return;  // the mode was poked, never set
      frame[index] = exclusive ? uint8_t(frame[index] ^ value) : value;
      return;
    }
  }
}

uint8_t ReadPixel(const Machine& machine, uint16_t x, uint16_t y) {
  const VideoModeInfo& mode = PixelMode(machine);
  if (x >= mode.width || y >= mode.height) return 0;
  return ModePixel(machine, mode, x, y);
}

DisplayGeometry CurrentDisplay(const Machine& machine) {
  const VideoModeInfo& mode = CurrentVideoMode(machine);
  DisplayGeometry geometry;
  if (mode.memory == VideoMemory::kText) {
    geometry.width = machine.ScreenColumns();
    geometry.height = machine.ScreenRows();
    geometry.colours = 16;
    return geometry;
  }
  geometry.graphics = true;
  geometry.width = mode.width;
  geometry.height = mode.height;
  geometry.colours = mode.colours;
  return geometry;
}

int ReadScreenPixel(const Machine& machine, int x, int y) {
  const VideoModeInfo& mode = CurrentVideoMode(machine);
  if (x < 0 || y < 0 || x >= mode.width || y >= mode.height) return 0;
  return ModePixel(machine, mode, unsigned(x), unsigned(y));
}

uint32_t PaletteColour(const Machine& machine, int index) {
  const VideoModeInfo& mode = CurrentVideoMode(machine);
  if (index < 0) index = 0;
  switch (mode.memory) {
    case VideoMemory::kPortfolio:
      return (index & 1) ? 0x000000 : 0xFFFFFF;  // drawn pixels dark on the light LCD
    case VideoMemory::kCga4:
      return (mode.number == 5 ? kMode5Colours : kMode4Colours)[index & 3];
    case VideoMemory::kCga2:
      return (index & 1) ? 0xFFFFFF : 0x000000;
    case VideoMemory::kLinear256:
      return kVgaPalette.colours[index & 0xFF];
    case VideoMemory::kText:
    case VideoMemory::kHost:
      if (mode.colours == 2) return (index & 1) ? 0xFFFFFF : 0x000000;
      return kSixteenColours[index & 15];
  }
  return 0;
}

}  // namespace zantic
