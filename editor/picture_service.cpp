#include "editor/picture_service.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "editor/editor_kit.h"
#include "platform/video_modes.h"

namespace zantic {

namespace {

constexpr int kPictureWidth = 240;
constexpr int kPictureHeight = 64;
constexpr int kPictureBytes = 1920;  // 30 bytes a row
constexpr int kLongestRun = 126;     // further equal bytes in one run record
constexpr size_t kLongestLiteral = 127;
constexpr size_t kNameLimit = 255;

struct CloseFile {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, CloseFile>;

// A DOS name in the current folder: found without regard to case.
// (an existing file of that name in another case is the one read or written).
File OpenPicture(const std::string& name, const char* mode) {
  std::string path;
  for (char c : name) path += c == '\\' ? '/' : c;
  if (path.size() >= 2 && path[1] == ':') path.erase(0, 2);
  if (path.empty()) return nullptr;
  return File(std::fopen(ResolveEditorPath(path, ".PGC").c_str(), mode));
}

// Writes the picture's bytes one after the other from the top-left pixel.
class PicturePen {
 public:
  explicit PicturePen(Machine& machine) : machine_(machine) {}
  void Put(uint8_t byte) {
    for (int bit = 7; bit >= 0; --bit) {
      if (y_ < kPictureHeight) WritePixel(machine_, uint16_t(x_), uint16_t(y_), uint8_t((byte >> bit) & 1));
      if (++x_ == kPictureWidth) {
        x_ = 0;
        ++y_;
      }
    }
  }
  bool full() const { return y_ >= kPictureHeight; }

 private:
  Machine& machine_;
  int x_ = 0, y_ = 0;
};

uint8_t GetPictureByte(const Machine& machine, int i) {
  int y = i / 30, x0 = (i % 30) * 8;
  uint8_t byte = 0;
  for (int k = 0; k < 8; ++k) byte = uint8_t(byte << 1 | (ReadPixel(machine, uint16_t(x0 + k), uint16_t(y)) & 1));
  return byte;
}

// Records that give more than the area are not drawn below it: the picture
// stops at its bottom row.
void LoadPicture(Machine& machine, const std::string& name) {
  File file = OpenPicture(name, "rb");
  if (!file) return;
  for (int i = 0; i < 3; ++i) {
    if (std::fgetc(file.get()) == EOF) return;
  }
  PicturePen pen(machine);
  for (;;) {
    int c = std::fgetc(file.get());
    if (c == EOF || pen.full()) return;
    if (c > 128) {
      int b = std::fgetc(file.get());
      if (b == EOF) return;
      for (int n = 0; n < c - 128; ++n) pen.Put(uint8_t(b));
    } else {
      for (int n = 0; n < c; ++n) {
        int b = std::fgetc(file.get());
        if (b == EOF) return;
        pen.Put(uint8_t(b));
      }
    }
  }
}

void SavePicture(const Machine& machine, const std::string& name) {
  File file = OpenPicture(name, "wb");
  if (!file) return;
  std::vector<uint8_t> bytes(kPictureBytes);
  // Each byte read once: the same bytes as reading them again at each test.
  for (int i = 0; i < kPictureBytes; ++i) bytes[size_t(i)] = GetPictureByte(machine, i);
  std::vector<uint8_t> out{0x50, 0x43, 0x01};
  std::vector<uint8_t> literal;
  auto flush = [&] {
    if (literal.empty()) return;
    out.push_back(uint8_t(literal.size()));
    out.insert(out.end(), literal.begin(), literal.end());
    literal.clear();
  };
  int p = 0;
  while (p < kPictureBytes) {
    int r = 0;
    while (p + r < kPictureBytes - 1 && r < kLongestRun && bytes[size_t(p + r)] == bytes[size_t(p + r + 1)]) ++r;
    if (r > 0) {
      flush();
      out.push_back(uint8_t(129 + r));
      out.push_back(bytes[size_t(p + r)]);
      p += r + 1;
    } else {
      literal.push_back(bytes[size_t(p)]);
      ++p;
    }
    if (literal.size() == kLongestLiteral || p >= kPictureBytes) flush();
  }
  flush();
  std::fwrite(out.data(), 1, out.size(), file.get());
}

void InvertPicture(Machine& machine) {
  for (int x = 0; x < kPictureWidth; ++x) {
    for (int y = 0; y < kPictureHeight; ++y) {
      uint8_t colour = ReadPixel(machine, uint16_t(x), uint16_t(y));
      WritePixel(machine, uint16_t(x), uint16_t(y), (colour & 1) == 0 ? 1 : 0);
    }
  }
}

}  // namespace

std::string ReadServiceName(const Machine& machine, uint16_t segment, uint16_t offset) {
  std::string name;
  for (size_t i = 0; i < kNameLimit; ++i) {
    uint8_t c = machine.Read8(segment, uint16_t(offset + i));
    if (c == 0) break;
    name += char(c);
  }
  return name;
}

void AnswerPictureService(Machine& machine, Registers& registers) {
  switch (registers.ah()) {
    case 0x01: LoadPicture(machine, ReadServiceName(machine, registers.ds, registers.dx)); break;
    case 0x02: SavePicture(machine, ReadServiceName(machine, registers.ds, registers.dx)); break;
    case 0x03: InvertPicture(machine); break;
    default: break;
  }
}

}  // namespace zantic
