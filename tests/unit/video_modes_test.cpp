// The video modes and pixel functions of the video service, and the
// Portfolio's LCD controller: pixels land where the hardware kept them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "platform/bios_services.h"
#include "platform/lcd_controller.h"
#include "platform/video_modes.h"

namespace zantic {
namespace {

struct VideoBench {
  explicit VideoBench(MachineKind kind) : machine(kind) {
    BiosDevices devices;
    devices.console = &console;
    InstallBiosServices(machine, devices);
  }
  ~VideoBench() { ::close(devNull); }

  Registers Call(uint16_t ax, uint16_t cx = 0, uint16_t dx = 0) {
    Registers r;
    r.ax = ax;
    r.cx = cx;
    r.dx = dx;
    machine.Interrupt(0x10, r);
    return r;
  }
  void Pixel(int x, int y, uint8_t colour) { Call(uint16_t(0x0C00 | colour), uint16_t(x), uint16_t(y)); }
  uint8_t Point(int x, int y) { return Call(0x0D00, uint16_t(x), uint16_t(y)).al(); }

  Machine machine;
  int devNull = ::open("/dev/null", O_WRONLY);
  Console console{machine, MakeStreamPresenter(devNull)};
};

TEST(VideoModes, PortfolioGraphicsModeIsTheScreenAtB000) {
  VideoBench v(MachineKind::kPortfolio);
  EXPECT_FALSE(CurrentDisplay(v.machine).graphics);
  EXPECT_EQ(CurrentDisplay(v.machine).width, 40);
  EXPECT_EQ(CurrentDisplay(v.machine).height, 8);
  for (int i = 0; i < kPortfolioGraphicsBytes; ++i) v.machine.Write8(0xB000, uint16_t(i), 0xFF);
  v.machine.Write8(0xB000, 1920, 0x5A);  // just past the screen
  v.Call(0x0008);  // any graphics number selects the 240 x 64 screen
  EXPECT_EQ(v.machine.Read8(kBiosDataSegment, bda::kVideoMode), 8);
  Registers mode = v.Call(0x0F00);
  EXPECT_EQ(mode.al(), 8);
  EXPECT_EQ(mode.ah(), 40);
  DisplayGeometry g = CurrentDisplay(v.machine);
  EXPECT_TRUE(g.graphics);
  EXPECT_EQ(g.width, 240);
  EXPECT_EQ(g.height, 64);
  EXPECT_EQ(g.colours, 2);
  for (int i = 0; i < kPortfolioGraphicsBytes; ++i) ASSERT_EQ(v.machine.Read8(0xB000, uint16_t(i)), 0) << i;
  EXPECT_EQ(v.machine.Read8(0xB000, 1920), 0x5A);

  v.Pixel(0, 0, 1);
  v.Pixel(9, 1, 3);      // colour 3 draws its low bit
  v.Pixel(239, 63, 1);
  v.Pixel(240, 0, 1);    // outside: nothing
  v.Pixel(0, 64, 1);
  v.Pixel(-1, 0, 1);     // CX FFFFh
  EXPECT_EQ(v.machine.Read8(0xB000, 0), 0x80);
  EXPECT_EQ(v.machine.Read8(0xB000, 31), 0x40);
  EXPECT_EQ(v.machine.Read8(0xB000, 1919), 0x01);
  EXPECT_EQ(v.machine.Read8(0xB000, 1920), 0x5A);
  EXPECT_EQ(v.Point(9, 1), 1);
  EXPECT_EQ(v.Point(8, 1), 0);
  EXPECT_EQ(v.Point(240, 0), 0);
  EXPECT_EQ(ReadScreenPixel(v.machine, 239, 63), 1);
  EXPECT_EQ(ReadScreenPixel(v.machine, -1, 0), 0);

  v.Pixel(0, 0, 0x81);   // bit 7: exclusive-or
  EXPECT_EQ(v.Point(0, 0), 0);
  v.Pixel(0, 0, 0x81);
  EXPECT_EQ(v.Point(0, 0), 1);
  v.Pixel(0, 0, 0x80);   // exclusive-or with 0 keeps the pixel
  EXPECT_EQ(v.Point(0, 0), 1);
  v.Pixel(0, 0, 2);      // colour 2 is 0 on two colours
  EXPECT_EQ(v.Point(0, 0), 0);

  EXPECT_EQ(PaletteColour(v.machine, 0), 0xFFFFFFu);
  EXPECT_EQ(PaletteColour(v.machine, 1), 0x000000u);

  v.Call(0x0007);  // the text screen again: the presenters see text
  EXPECT_EQ(ReadScreenPixel(v.machine, 239, 63), 0);
  EXPECT_EQ(v.machine.Read8(0xB000, 1919), 0x01);  // the memory keeps the pixels
  // and the pixel functions still reach the one LCD's graphics memory.
  EXPECT_EQ(v.Point(239, 63), 1);
  v.Pixel(1, 0, 1);
  EXPECT_EQ(v.machine.Read8(0xB000, 0), 0x40);
}

TEST(VideoModes, PcCgaModesAreInterleavedAtB800) {
  VideoBench v(MachineKind::kPc);
  v.Call(0x0004);
  EXPECT_EQ(v.Call(0x0F00).ah(), 40);
  for (int i = 0; i < 0x4000; ++i) ASSERT_EQ(v.machine.Read8(0xB800, uint16_t(i)), 0) << i;
  v.Pixel(1, 1, 2);     // odd row: bank 2000h; pixel 1 is bits 5-4
  v.Pixel(4, 2, 3);     // row 2 is the second row of the even bank
  EXPECT_EQ(v.machine.Read8(0xB800, 0x2000), 0x20);
  EXPECT_EQ(v.machine.Read8(0xB800, 80 + 1), 0xC0);
  EXPECT_EQ(v.Point(1, 1), 2);
  EXPECT_EQ(v.Point(4, 2), 3);
  v.Pixel(4, 2, 0x81);  // 3 xor 1
  EXPECT_EQ(v.Point(4, 2), 2);
  EXPECT_EQ(v.Point(320, 0), 0);
  EXPECT_EQ(PaletteColour(v.machine, 3), 0xFFFFFFu);
  // Text output moves the cursor but leaves the pixels alone.
  v.console.Write("AB", 2);
  EXPECT_EQ(v.machine.Read8(0xB800, 0), 0);

  v.Call(0x0006);
  EXPECT_EQ(v.Point(1, 1), 0);  // cleared
  EXPECT_EQ(CurrentDisplay(v.machine).width, 640);
  EXPECT_EQ(CurrentDisplay(v.machine).colours, 2);
  v.Pixel(9, 3, 1);
  EXPECT_EQ(v.machine.Read8(0xB800, 0x2000 + 80 + 1), 0x40);
  EXPECT_EQ(v.Point(9, 3), 1);
}

TEST(VideoModes, PcVgaAndEgaModes) {
  VideoBench v(MachineKind::kPc);
  v.Call(0x0013);
  v.Pixel(5, 1, 200);
  EXPECT_EQ(v.machine.Read8(0xA000, 325), 200);
  EXPECT_EQ(v.Point(5, 1), 200);
  EXPECT_EQ(PaletteColour(v.machine, 15), 0xFFFFFFu);
  EXPECT_EQ(PaletteColour(v.machine, 32), 0x0000FFu);  // the hue ring starts at blue
  EXPECT_EQ(PaletteColour(v.machine, 40), 0xFF0000u);

  v.Call(0x0012);  // 640 x 480 x 16 in the host frame
  v.Pixel(639, 479, 0x1E);  // 16 colours: the low four bits
  EXPECT_EQ(v.Point(639, 479), 0x0E);
  EXPECT_EQ(ReadScreenPixel(v.machine, 639, 479), 0x0E);
  EXPECT_EQ(v.Point(640, 0), 0);

  // A mode the machine has not leaves the current one.
  v.Call(0x0008);
  EXPECT_EQ(v.Call(0x0F00).al(), 0x12);
  // A poked mode number reads as the text screen.
  v.machine.Write8(kBiosDataSegment, bda::kVideoMode, 0x55);
  EXPECT_FALSE(CurrentDisplay(v.machine).graphics);
  v.Pixel(1, 1, 1);  // nothing, no crash

  v.Call(0x0003);
  DisplayGeometry g = CurrentDisplay(v.machine);
  EXPECT_FALSE(g.graphics);
  EXPECT_EQ(g.width, 80);
  EXPECT_EQ(g.height, 25);
  EXPECT_EQ(v.machine.Read8(0xB800, 0), ' ');  // a text mode clears the cells
}

TEST(LcdController, DataBytesLandMirroredAtTheWriteAddress) {
  Machine machine(MachineKind::kPortfolio);
  auto send = [&](uint8_t instruction, uint8_t data) {
    machine.Out(kLcdInstructionPort, instruction);
    machine.Out(kLcdDataPort, data);
  };
  send(lcd::kAddressLow, 5);
  send(lcd::kAddressHigh, 0);
  send(lcd::kWriteData, 0x01);
  send(lcd::kWriteData, 0xC0);
  EXPECT_EQ(machine.Read8(0xB000, 5), 0x80);
  EXPECT_EQ(machine.Read8(0xB000, 6), 0x03);
  // The last byte of the screen, then one past it: dropped.
  send(lcd::kAddressLow, 0x7F);
  send(lcd::kAddressHigh, 0x07);
  send(lcd::kWriteData, 0xFF);
  send(lcd::kWriteData, 0xFF);
  EXPECT_EQ(machine.Read8(0xB000, 1919), 0xFF);
  EXPECT_EQ(machine.Read8(0xB000, 1920), 0x00);
  EXPECT_EQ(machine.In(kLcdInstructionPort) & 0x80, 0);  // never busy
  // A PC has no controller there.
  Machine pc(MachineKind::kPc);
  pc.Out(kLcdInstructionPort, lcd::kWriteData);
  pc.Out(kLcdDataPort, 0xFF);
  EXPECT_EQ(pc.Read8(0xB000, 0), 0x00);
  EXPECT_EQ(pc.In(kLcdDataPort), 0xFF);
}

TEST(LcdController, BitReverseMirrorsEveryByte) {
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(BitReverse[BitReverse[uint8_t(i)]], i);
    for (int bit = 0; bit < 8; ++bit) {
      EXPECT_EQ((BitReverse[uint8_t(i)] >> (7 - bit)) & 1, (i >> bit) & 1);
    }
  }
}

}  // namespace
}  // namespace zantic
