// PGC pictures: the 240 x 64 one-bit picture, run-length packed (PGLOAD,
// PGSAVE, PGSHOW; their executors are declared in statements.h).
//
// A file is the header 50h 47h 01h ("PG" and 1; the editor's picture service
// writes "PC" and 1; readers skip it unread), then records up to the end of
// the file, by their first byte c:
//   0           no picture bytes;
//   1 to 128    the c bytes that follow;
//   129 to 255  the byte that follows, c - 128 times.
// The picture bytes are the graphics memory's 1920, row by row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/video_modes.h"

namespace zantic {

constexpr int kPictureBytes = kPortfolioGraphicsBytes;
constexpr uint8_t kPgcHeader[3] = {0x50, 0x47, 0x01};
// A bound on the file the writer makes: no picture byte costs more than two
// (a literal record of one byte). The longest real file is 2563 bytes: a
// byte, then a run of two, all along (each three bytes written as four).
constexpr size_t kMaxPackedPicture = 3 + 2 * size_t(kPictureBytes);
constexpr int kLongestRun = 127;
constexpr int kLongestLiteral = 127;

// Packs the 1920 picture bytes as the writer does (runs of 2 to 127 equal
// bytes, literal records of at most 127) into `out`, the header first;
// returns the file's length. Inline, as the reader below, so that a test of
// the format needs nothing else.
inline size_t PackPicture(const uint8_t* picture, uint8_t* out) {
  size_t length = 0;
  std::memcpy(out, kPgcHeader, sizeof kPgcHeader);
  length += sizeof kPgcHeader;
  uint8_t literal[kLongestLiteral];
  int held = 0;
  auto flush = [&] {
    if (held == 0) return;
    out[length++] = uint8_t(held);
    std::memcpy(out + length, literal, size_t(held));
    length += size_t(held);
    held = 0;
  };
  int p = 0;
  while (p < kPictureBytes) {
    int r = 0;
    while (p + r < kPictureBytes - 1 && picture[p + r] == picture[p + r + 1] && r < kLongestRun - 1) ++r;
    if (r > 0) {
      flush();
      out[length++] = uint8_t(129 + r);
      out[length++] = picture[p + r];
      p += r + 1;
    } else {
      literal[held++] = picture[p++];
    }
    if (held == kLongestLiteral || p == kPictureBytes) flush();
  }
  flush();
  return length;
}

// Reads the records after the header: `next()` gives the file's next byte
// (0-255) or -1 at its end; `store(p, b)` receives picture byte p, for p
// from 0 on and never beyond 1919. A file whose records give more stops
// there; one that gives fewer stores what it gives; a record cut off by the
// end of the file keeps the bytes read before it (a run whose byte is
// missing gives none). Returns the count of bytes stored.
template <class Next, class Store>
int UnpackPicture(Next&& next, Store&& store) {
  int p = 0;
  while (p < kPictureBytes) {
    int c = next();
    if (c < 0) break;
    if (c > 128) {
      int b = next();
      if (b < 0) break;
      for (int i = 0; i < c - 128 && p < kPictureBytes; ++i) store(p++, uint8_t(b));
    } else {
      for (int i = 0; i < c && p < kPictureBytes; ++i) {
        int b = next();
        if (b < 0) return p;
        store(p++, uint8_t(b));
      }
    }
  }
  return p;
}

}  // namespace zantic
