// The PC's 8 x 16 text font (code page 437), for the pictures of the text
// screen: the PNG dump and the window.
#pragma once

#include <cstdint>

namespace zantic {

constexpr int kPcGlyphWidth = 8;
constexpr int kPcGlyphHeight = 16;

// The 16 row bytes of the glyph of `code`, top row first, the most
// significant bit the leftmost pixel.
const uint8_t* PcGlyph(uint8_t code);

}  // namespace zantic
