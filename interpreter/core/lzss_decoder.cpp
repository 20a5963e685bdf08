#include "interpreter/core/lzss_decoder.h"

#include <cstring>

namespace zantic {

size_t LzssDecode(const uint8_t* stream, size_t streamLength, uint8_t* out, size_t outCapacity) {
  constexpr unsigned kRingSize = 4096;
  constexpr unsigned kStart = 4078;
  uint8_t ring[kRingSize];
  std::memset(ring, ' ', kStart);
  std::memset(ring + kStart, 0, kRingSize - kStart);
  unsigned r = kStart;
  unsigned flags = 0;
  size_t in = 0, length = 0;
  for (;;) {
    flags >>= 1;
    if ((flags & 0x100) == 0) {
      if (in >= streamLength) break;
      flags = stream[in++] | 0xFF00u;
    }
    if (flags & 1) {
      if (in >= streamLength) break;
      uint8_t c = stream[in++];
      if (length >= outCapacity) break;
      out[length++] = c;
      ring[r] = c;
      r = (r + 1) % kRingSize;
    } else {
      if (in + 1 >= streamLength) break;
      unsigned b1 = stream[in++];
      unsigned b2 = stream[in++];
      unsigned position = b1 | ((b2 & 0xF0u) << 4);
      unsigned count = (b2 & 0x0Fu) + 3;
      for (unsigned k = 0; k < count; ++k) {
        uint8_t c = ring[(position + k) % kRingSize];
        if (length >= outCapacity) return length;
        out[length++] = c;
        ring[r] = c;
        r = (r + 1) % kRingSize;
      }
    }
  }
  return length;
}

}  // namespace zantic
