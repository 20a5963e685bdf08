// Graphics: pixels, lines and boxes, and text drawn pixel by pixel from the
// Font (PSET(, LINE(, GLOCATE, GPRINT; their executors are declared in
// statements.h), and the graphic-text destination of PRINT, LPRINT and WRITE
// while GraphicsMode is 1. Every pixel goes through the video service one
// call at a time; none of these tests coordinates against the screen or
// raises an error of its own.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zantic {

struct Interpreter;

// The CharMode bits.
namespace charmode {
constexpr uint16_t kUnderline = 0x01;
constexpr uint16_t kInverse = 0x02;
constexpr uint16_t kBold = 0x04;
constexpr uint16_t kTurned = 0x08;
constexpr uint16_t kRotated = 0x10;
constexpr uint16_t kTall = 0x20;
constexpr uint16_t kHalf = 0x40;
constexpr uint16_t kNarrow = 0x80;
constexpr uint16_t kTransparent = 0x100;
constexpr uint16_t kExclusiveOr = 0x200;
}  // namespace charmode

// The line from (x1, y1) to (x2, y2): n + 2 pixels for n the longer axis,
// the first point written twice, the minor axis stepping only when its sum
// exceeds n.
void DrawLine(Interpreter& z, int x1, int y1, int x2, int y2, uint8_t colour);

// One column of 8 pixels from the low 8 bits of p at GraphicCursor, bit 0
// first, as CharMode says; the cursor then moves across by one.
void DrawGlyphColumn(Interpreter& z, uint16_t p);

// A string drawn at GraphicCursor from the Font in the data segment.
void DrawGraphicText(Interpreter& z, const char* text, size_t length);

// The line end of graphic text.
void GraphicNewline(Interpreter& z);

}  // namespace zantic
