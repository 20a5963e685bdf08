/*
 * Saves the machine's screen as text, as a PNG picture or as both, to the paths that are not
 * empty. Take is the entry: it works once, and reports each failed file on standard error without
 * giving up the other. The text is read from the cells of text memory, while the picture comes
 * from PictureOfScreen and is repacked into the bytes libpng expects.
 */
#include "platform/screen_dump.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <png.h>

#include "platform/screen_picture.h"
#include "platform/terminal_presenter.h"

namespace zantic {

namespace {

bool WriteFile(const std::string& path, const std::string& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  bool good = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose runs even after a short write, and its result counts because buffered bytes may only
  // reach the disk there.
  return std::fclose(file) == 0 && good;
}

void SayCannotWrite(const std::string& path) {
  std::fprintf(stderr, "zantic: cannot write the screen dump %s: %s\n", path.c_str(), std::strerror(errno));
}

}  // namespace

bool WriteScreenPng(const Machine& machine, const std::string& path) {
  ScreenPicture picture = PictureOfScreen(machine);
  png_image image;
  // libpng needs the structure zeroed, with the version set, before it is used.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(picture.width);
  image.height = png_uint_32(picture.height);
  image.format = picture.grey ? PNG_FORMAT_GRAY : PNG_FORMAT_RGB;
  const size_t channels = picture.grey ? 1 : 3;
  std::vector<uint8_t> bytes(picture.pixels.size() * channels);
  for (size_t i = 0; i < picture.pixels.size(); ++i) {
    uint32_t rgb = picture.pixels[i];
    if (picture.grey) {
      // One channel is enough for a grey picture, so the low byte stands for the pixel.
      bytes[i] = uint8_t(rgb & 0xFF);
    } else {
      // 0xFF8000 is stored as FF, 80, 00.
      bytes[i * 3] = uint8_t(rgb >> 16);
      bytes[i * 3 + 1] = uint8_t(rgb >> 8);
      bytes[i * 3 + 2] = uint8_t(rgb);
    }
  }
  // A row stride of 0 tells libpng that the rows follow each other without padding.
  int written = png_image_write_to_file(&image, path.c_str(), 0, bytes.data(), 0, nullptr);
  png_image_free(&image);
  return written != 0;
}

std::string ScreenText(const Machine& machine) {
  const int rows = machine.ScreenRows();
  const int columns = machine.ScreenColumns();
  std::string out;
  out.reserve(size_t(rows) * size_t(columns + 1));
  for (int row = 0; row < rows; ++row) {
    int end = columns;
    auto charAt = [&](int column) {
      // A cell is two bytes, the character first: row 1, column 2 of an 80-column screen is at (80
      // + 2) * 2 = 164.
      return machine.Read8(kTextScreenSegment, uint16_t((row * columns + column) * 2));
    };
    while (end > 0 && (charAt(end - 1) == ' ' || charAt(end - 1) == 0)) --end;
    for (int column = 0; column < end; ++column) {
      uint8_t c = charAt(column);
      // Zero cells before the last visible character become spaces, which keeps the columns
      // aligned.
      if (c == 0) {
        out += ' ';
      } else {
        const Utf8Glyph& glyph = Cp437Glyph(c);
        out.append(glyph.bytes, glyph.length);
      }
    }
    out += '\n';
  }
  return out;
}

void ScreenDump::Take(const Machine& machine) {
  if (taken_) return;
  // Set before writing, so a failed dump is not tried again.
  taken_ = true;
  if (!files_.text.empty() && !WriteFile(files_.text, ScreenText(machine))) SayCannotWrite(files_.text);
  if (!files_.png.empty()) {
    // A PNG failure need not set errno; clearing it keeps an older error out of the message.
    errno = 0;
    if (!WriteScreenPng(machine, files_.png)) SayCannotWrite(files_.png);
  }
}

}  // namespace zantic
