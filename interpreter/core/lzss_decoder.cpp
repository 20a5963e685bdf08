#include "interpreter/core/lzss_decoder.h"

#include <array>

namespace zantic {
namespace {

// Match positions have 12 bits.
constexpr std::size_t kRingSize = 4096;
constexpr std::size_t kRingMask = kRingSize - 1;
// Where the coder started writing; the ring below starts as spaces, which a
// text that begins with blanks may be coded against.
constexpr std::size_t kStartPosition = 4078;
// A match is 3 to 18 bytes: 4 bits of length counted from 3.
constexpr unsigned kMinMatch = 3;
// The flag byte's high byte of ones counts the group's eight items: when it
// has been shifted out, the next byte is a new flag byte.
constexpr unsigned kGroupCounter = 0xFF00;

}  // namespace

std::size_t LzssDecode(const std::uint8_t* stream, std::size_t streamLength, std::uint8_t* out,
                       std::size_t outCapacity) {
  // The coder never refers to a position at or above 4078 before writing it;
  // a made-up stream that does reads zeros.
  std::array<std::uint8_t, kRingSize> ring;
  for (std::size_t i = 0; i < kRingSize; ++i) ring[i] = i < kStartPosition ? ' ' : 0;
  std::size_t r = kStartPosition;
  unsigned flags = 0;
  std::size_t in = 0;
  std::size_t length = 0;
  while (length < outCapacity) {
    flags >>= 1;
    if ((flags & 0x100) == 0) {
      if (in >= streamLength) break;
      flags = stream[in++] | kGroupCounter;
    }
    if (flags & 1) {
      if (in >= streamLength) break;
      const std::uint8_t c = stream[in++];
      out[length++] = c;
      ring[r] = c;
      r = (r + 1) & kRingMask;
    } else {
      if (streamLength - in < 2) break;  // the item is incomplete: dropped
      const unsigned b1 = stream[in++];
      const unsigned b2 = stream[in++];
      const std::size_t position = b1 | ((b2 & 0xF0u) << 4);
      const unsigned count = (b2 & 0x0Fu) + kMinMatch;
      // Byte by byte: the match may overlap the bytes it is producing.
      for (unsigned k = 0; k < count && length < outCapacity; ++k) {
        const std::uint8_t c = ring[(position + k) & kRingMask];
        out[length++] = c;
        ring[r] = c;
        r = (r + 1) & kRingMask;
      }
    }
  }
  return length;
}

}  // namespace zantic
