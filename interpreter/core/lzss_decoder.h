// The decoder of compressed program files: after the five header bytes comes
// a stream of groups, each a flag byte and up to eight items, a literal byte
// or a two-byte match into a ring of the last 4096 decoded bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zantic {

// Decodes the stream (the file after its header) into out and returns the
// decoded length. A stream cut short ends at the last complete item; a stream
// that decodes to more than outCapacity bytes is cut there, and nothing is
// ever written past out + outCapacity. Needs no memory but a 4096-byte ring
// on the stack.
std::size_t LzssDecode(const std::uint8_t* stream, std::size_t streamLength, std::uint8_t* out,
                       std::size_t outCapacity);

}  // namespace zantic
