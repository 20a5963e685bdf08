// The picture service of 62h: LoadPicture, SavePicture with the "PC" header
// and InvertPicture over the pixels of the current graphics mode.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "editor/picture_service.h"
#include "platform/video_modes.h"

namespace zantic {
namespace {

constexpr uint16_t kNameOffset = 0x0100;

class PictureService : public ::testing::Test {
 protected:
  PictureService() : machine_(MachineKind::kPc) {}
  void SetUp() override {
    char pattern[] = "/tmp/zte-pgc-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder_ = pattern;
    ASSERT_NE(SelectVideoMode(machine_, 6), nullptr);
  }
  void TearDown() override {
    std::string command = "rm -rf '" + folder_ + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  void Call(uint8_t function, const std::string& name = "") {
    std::string path = folder_ + "/" + name;
    for (size_t i = 0; i <= path.size(); ++i) {
      machine_.Write8(kDataSegment, uint16_t(kNameOffset + i), i < path.size() ? uint8_t(path[i]) : 0);
    }
    Registers registers;
    registers.ax = uint16_t(function << 8);
    registers.ds = kDataSegment;
    registers.dx = kNameOffset;
    AnswerPictureService(machine_, registers);
  }
  std::string File(const std::string& name) {
    std::ifstream in(folder_ + "/" + name, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  void Put(const std::string& name, const std::string& bytes) {
    std::ofstream out(folder_ + "/" + name, std::ios::binary);
    out << bytes;
  }
  // A pattern with runs and literals: a diagonal and a filled band.
  void Draw() {
    for (int i = 0; i < 64; ++i) WritePixel(machine_, uint16_t(i * 3), uint16_t(i), 1);
    for (int x = 0; x < 240; ++x) WritePixel(machine_, uint16_t(x), 40, 1);
  }
  Machine machine_;
  std::string folder_;
};

TEST_F(PictureService, SaveThenLoadGivesTheSamePixels) {
  Draw();
  Call(0x02, "PIC.PGC");
  std::string saved = File("PIC.PGC");
  ASSERT_GE(saved.size(), 3u);
  EXPECT_EQ(saved.substr(0, 3), std::string("PC\x01"));
  SelectVideoMode(machine_, 6);  // cleared
  Call(0x01, "PIC.PGC");
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 240; ++x) {
      bool drawn = x == y * 3 || y == 40;
      ASSERT_EQ(ReadPixel(machine_, uint16_t(x), uint16_t(y)), drawn ? 1 : 0) << x << "," << y;
    }
  }
}

TEST_F(PictureService, RecordsAndHeaders) {
  // The header 50h 47h 01h of the interpreter's own writer loads the same.
  // A record c > 128 repeats its byte c - 128 times (83h FFh: three bytes
  // FFh, 24 pixels); c <= 128 is that many literal bytes.
  Put("RUN.PGC", std::string("PG\x01\x83\xff\x02\x80\x01", 8));
  Call(0x01, "RUN.PGC");
  for (int x = 0; x < 24; ++x) EXPECT_EQ(ReadPixel(machine_, uint16_t(x), 0), 1) << x;
  EXPECT_EQ(ReadPixel(machine_, 24, 0), 1);   // the literal 80h: its first pixel
  EXPECT_EQ(ReadPixel(machine_, 25, 0), 0);
  EXPECT_EQ(ReadPixel(machine_, 39, 0), 1);   // the literal 01h: its last pixel
  // A file that ends inside a record stops there; a missing file does nothing.
  Put("CUT.PGC", std::string("PC\x01\x05\xff", 5));
  Call(0x01, "CUT.PGC");
  Call(0x01, "NONE.PGC");
  EXPECT_EQ(ReadPixel(machine_, 7, 0), 1);
}

TEST_F(PictureService, InvertTwiceRestoresAndStaysInTheArea) {
  Draw();
  WritePixel(machine_, 300, 10, 1);  // outside the 240 x 64 area
  Call(0x03);
  EXPECT_EQ(ReadPixel(machine_, 1, 0), 1);
  EXPECT_EQ(ReadPixel(machine_, 0, 0), 0);
  EXPECT_EQ(ReadPixel(machine_, 240, 0), 0);
  Call(0x03);
  EXPECT_EQ(ReadPixel(machine_, 0, 0), 1);
  EXPECT_EQ(ReadPixel(machine_, 1, 0), 0);
  EXPECT_EQ(ReadPixel(machine_, 300, 10), 1);
}

TEST_F(PictureService, SavedPackingOfABlankScreen) {
  Call(0x02, "BLANK.PGC");
  // 1920 zero bytes: runs of 127 (129 + 126 = FFh) fifteen times cover 1905,
  // then one of 15 (129 + 14 = 8Fh).
  std::string expected("PC\x01", 3);
  for (int i = 0; i < 15; ++i) expected += std::string("\xff\x00", 2);
  expected += std::string("\x8f\x00", 2);
  EXPECT_EQ(File("BLANK.PGC"), expected);
}

}  // namespace
}  // namespace zantic
