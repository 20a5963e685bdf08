// The Font: 256 glyphs of 6 column bytes (byte k is column k from the left;
// bit 0 the top pixel row, bit 7 the bottom one), the shapes of code page
// 437. Ordinary glyphs are 5 columns by 7 rows, column 5 and row 7 blank; the
// box-drawing, shade and block characters and a few others fill the 6 x 8
// cell so that they join. The interpreter keeps the Font in its data segment
// (CHARPTR gives its address), where DrawGraphicText reads it, so a program
// may POKE its own glyphs.
#pragma once

#include <array>
#include <cstdint>

namespace zantic {

struct Interpreter;

constexpr int kGlyphColumns = 6;
constexpr int kFontBytes = 256 * kGlyphColumns;

struct Glyph {
  uint8_t code;
  std::array<uint8_t, kGlyphColumns> columns;
};

// The glyph of a character code as the interpreter starts with it.
const Glyph& FontGlyph(uint8_t code);
// The codes whose glyphs fill the whole 6 x 8 cell.
bool IsFullCellGlyph(uint8_t code);

// Writes the Font into the data segment at dseg::kFont.
void LoadFont(Interpreter& z);

}  // namespace zantic
