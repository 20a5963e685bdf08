#include "platform/screen_dump.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/terminal_presenter.h"

namespace zantic {

namespace {

bool WriteFile(const std::string& path, const std::string& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  bool good = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && good;
}

void SayCannotWrite(const std::string& path) {
  std::fprintf(stderr, "zantic: cannot write the screen dump %s: %s\n", path.c_str(), std::strerror(errno));
}

}  // namespace

std::string ScreenText(const Machine& machine) {
  const int rows = machine.ScreenRows();
  const int columns = machine.ScreenColumns();
  std::string out;
  out.reserve(size_t(rows) * size_t(columns + 1));
  for (int row = 0; row < rows; ++row) {
    int end = columns;
    auto charAt = [&](int column) {
      return machine.Read8(kTextScreenSegment, uint16_t((row * columns + column) * 2));
    };
    while (end > 0 && (charAt(end - 1) == ' ' || charAt(end - 1) == 0)) --end;
    for (int column = 0; column < end; ++column) {
      uint8_t c = charAt(column);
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
  taken_ = true;
  if (!files_.text.empty() && !WriteFile(files_.text, ScreenText(machine))) SayCannotWrite(files_.text);
}

}  // namespace zantic
