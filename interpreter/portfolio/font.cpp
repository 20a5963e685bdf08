#include "interpreter/portfolio/font.h"

#include <cstring>

#include "interpreter/core/interpreter.h"

namespace zantic {

namespace {

// The glyphs, one row per code in code order. The ordinary glyphs are drawn
// from the public-domain X11 misc-fixed 5x7 font (tests/tools/make_font_table.py
// writes the rows).
constexpr std::array<Glyph, 256> kFont = {{
#include "interpreter/portfolio/font_table.inc"
}};

constexpr bool InCodeOrder() {
  for (int i = 0; i < 256; ++i) {
    if (kFont[i].code != i) return false;
  }
  return true;
}
static_assert(InCodeOrder(), "one glyph per code, in code order");
static_assert(dseg::kFont + kFontBytes <= dseg::kHeapBase, "the Font fits its place in the data segment");

}  // namespace

const Glyph& FontGlyph(uint8_t code) { return kFont[code]; }

bool IsFullCellGlyph(uint8_t code) {
  return code == 8 || code == 10 || code == 95 || (code >= 176 && code <= 223) || code == 227 || code == 244 ||
         code == 245;
}

void LoadFont(Interpreter& z) {
  for (const Glyph& glyph : kFont) {
    std::memcpy(z.ds + dseg::kFont + glyph.code * kGlyphColumns, glyph.columns.data(), kGlyphColumns);
  }
}

}  // namespace zantic
