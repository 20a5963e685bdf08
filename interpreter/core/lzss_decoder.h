// The decoder of compressed program files: an LZSS stream of groups, each a
// flag byte and up to eight literal or match items, over a 4096-byte ring.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zantic {

// Decodes `stream` into `out`, never writing more than outCapacity bytes (a
// stream that decodes to more is cut there); a stream cut short ends at the
// last complete item. Returns the decoded length.
size_t LzssDecode(const uint8_t* stream, size_t streamLength, uint8_t* out, size_t outCapacity);

}  // namespace zantic
