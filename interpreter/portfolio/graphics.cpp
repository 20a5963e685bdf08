#include "interpreter/portfolio/graphics.h"

#include <cstdlib>

#include "interpreter/builtins/eval_number.h"
#include "interpreter/builtins/eval_string.h"
#include "interpreter/core/interpreter.h"
#include "interpreter/core/limits.h"
#include "interpreter/core/numeric.h"
#include "interpreter/core/statements.h"
#include "interpreter/portfolio/display.h"
#include "interpreter/portfolio/font.h"
#include "platform/lcd_controller.h"
#include "platform/video_modes.h"

namespace zantic {

namespace {

int Sign(int v) { return (v > 0) - (v < 0); }

uint8_t Colour(Real value) { return uint8_t(TruncInt(value)); }

// One hexadecimal digit's value, or -1.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// A GPRINT string: each pair of characters is one column, read as a
// hexadecimal number from its leading digits (a pair that begins with no
// digit draws column 0); an odd last character is read on its own.
void DrawHexColumns(Interpreter& z, const char* text, int length) {
  for (int i = 0; i < length; i += 2) {
    int value = 0;
    int high = HexDigit(text[i]);
    if (high >= 0) {
      value = high;
      if (i + 1 < length) {
        int low = HexDigit(text[i + 1]);
        if (low >= 0) value = high * 16 + low;
      }
    }
    DrawGlyphColumn(z, uint16_t(value));
  }
}

bool BeginsNumber(const Token& t) {
  return t.type == TokenType::kVariable || t.type == TokenType::kNumber || t.type == TokenType::kFunction;
}

bool BeginsString(const Token& t) {
  return t.type == TokenType::kQuote || t.type == TokenType::kVariableString ||
         t.type == TokenType::kFunctionString;
}

// "x, y)": a point's coordinates and its closing parenthesis.
void ReadPoint(Interpreter& z, int& x, int& y) {
  x = TruncInt(EvalNumber(z));
  Expect(z, ',');
  y = TruncInt(EvalNumber(z));
  Expect(z, ')');
}

// The pixels the video service draws: a pixel off that screen (or any pixel
// on a PC's text screen) the service ignores, so the figures do not send it,
// and a line or box as long as the coordinates allow stays quick.
struct ScreenBounds {
  unsigned width = 0, height = 0;
  explicit ScreenBounds(const Machine& machine) {
    PixelArea screen = PixelScreen(machine);
    width = screen.width;
    height = screen.height;
  }
  bool Contains(int x, int y) const { return unsigned(x) < width && unsigned(y) < height; }
};

}  // namespace

void DrawLine(Interpreter& z, int x1, int y1, int x2, int y2, uint8_t colour) {
  const ScreenBounds screen(z.machine);
  int dx = x2 - x1, dy = y2 - y1;
  int sx = Sign(dx), sy = Sign(dy);
  int ax = std::abs(dx), ay = std::abs(dy);
  int n = ax > ay ? ax : ay;
  int ex = 0, ey = 0;
  int x = x1, y = y1;
  for (int i = 0; i < n + 2; ++i) {
    if (screen.Contains(x, y)) VideoWritePixel(z, x, y, colour);
    ex += ax;
    ey += ay;
    if (ex > n) {
      ex -= n;
      x += sx;
    }
    if (ey > n) {
      ey -= n;
      y += sy;
    }
  }
}

void DrawGlyphColumn(Interpreter& z, uint16_t p) {
  const uint16_t mode = z.display.charMode;
  const bool rotated = mode & charmode::kRotated;
  int px = z.display.cursorX, py = z.display.cursorY;
  auto step = [&] {
    if (rotated) {
      ++px;
    } else {
      ++py;
    }
  };
  p &= 0xFF;
  for (int i = 0; i < 8; ++i) {
    uint8_t v = p & 1;
    if (mode & charmode::kExclusiveOr) v ^= VideoReadPixel(z, px, py) & 1;
    if ((mode & charmode::kTransparent) && v == 0) {
      if (mode & charmode::kTall) step();
    } else {
      VideoWritePixel(z, px, py, v);
      if (mode & charmode::kTall) {
        step();
        VideoWritePixel(z, px, py, v);
      }
    }
    p >>= 1;
    step();
    if (mode & charmode::kHalf) {
      p >>= 1;
      ++i;
    }
  }
  if (rotated) {
    z.display.cursorY = int16_t(z.display.cursorY + 1);
  } else {
    z.display.cursorX = int16_t(z.display.cursorX + 1);
  }
}

void DrawGraphicText(Interpreter& z, const char* text, size_t length) {
  const uint16_t mode = z.display.charMode;
  const bool turned = mode & charmode::kTurned;
  const bool mirror = turned != bool(mode & charmode::kRotated);
  const int stride = (mode & charmode::kNarrow) ? 2 : 1;
  for (size_t i = 0; i < length; ++i) {
    uint8_t c = uint8_t(text[turned ? length - 1 - i : i]);
    uint16_t glyph = uint16_t(dseg::kFont + c * kGlyphColumns);
    for (int n = 0; n < kGlyphColumns; n += stride) {
      int k = turned ? kGlyphColumns - 1 - n : n;
      uint8_t v = z.ds[glyph + k];
      if (mode & charmode::kUnderline) v |= 0x80;
      if (mode & charmode::kInverse) v = uint8_t(~v);
      if (mirror) v = BitReverse[v];
      DrawGlyphColumn(z, v);
      if (mode & charmode::kBold) DrawGlyphColumn(z, v);
    }
  }
}

void GraphicNewline(Interpreter& z) {
  const uint16_t mode = z.display.charMode;
  int step = 8;
  if (mode & charmode::kTurned) step = -step;
  if (mode & charmode::kTall) step *= 2;
  if (mode & charmode::kHalf) step /= 2;
  if (mode & charmode::kRotated) {
    z.display.cursorX = int16_t(z.display.cursorX - step);
    z.display.cursorY = 0;
  } else {
    z.display.cursorX = 0;
    z.display.cursorY = int16_t(z.display.cursorY + step);
  }
}

// PSET(x, y) [, c]
void ExecPset(Interpreter& z) {
  int x, y;
  ReadPoint(z, x, y);
  uint8_t colour = 1;
  Scan(z);
  if (z.token.IsDelimiter(',')) {
    // A colour above 255 keeps its low byte: the function number stays 0Ch.
    colour = Colour(EvalNumber(z));
  } else {
    Unread(z);
  }
  VideoWritePixel(z, x, y, colour);
}

// LINE(x1, y1)-(x2, y2) [, [c] [, word]]: a word beginning with B draws a box,
// and one whose second letter is F (whatever the first) a filled box
void ExecLineGraphic(Interpreter& z) {
  int x1, y1, x2, y2;
  ReadPoint(z, x1, y1);
  Expect(z, '-');
  Expect(z, '(');
  ReadPoint(z, x2, y2);
  uint8_t colour = 1;
  bool box = false, filled = false;
  Scan(z);
  if (z.token.IsDelimiter(',')) {
    Scan(z);
    if (!z.token.IsDelimiter(',')) {
      Unread(z);
      colour = Colour(EvalNumber(z));
      Scan(z);
    }
    if (z.token.IsDelimiter(',')) {
      Scan(z);
      const Token& word = z.token;
      if (word.type == TokenType::kVariable || word.type == TokenType::kCommand ||
          word.type == TokenType::kFunction || word.type == TokenType::kVariableString ||
          word.type == TokenType::kFunctionString) {
        box = word.length >= 1 && (word.text[0] == 'B' || word.text[0] == 'b');
        filled = word.length >= 2 && (word.text[1] == 'F' || word.text[1] == 'f');
      } else {
        Unread(z);
      }
    } else {
      Unread(z);
    }
  } else {
    Unread(z);
  }
  if (filled) {
    int from = x1 < x2 ? x1 : x2, to = x1 < x2 ? x2 : x1;
    // Columns off the screen draw nothing.
    const ScreenBounds screen(z.machine);
    if (from < 0) from = 0;
    if (to >= int(screen.width)) to = int(screen.width) - 1;
    for (int x = from; x <= to; ++x) DrawLine(z, x, y1, x, y2, colour);
  } else if (box) {
    DrawLine(z, x1, y1, x2, y1, colour);
    DrawLine(z, x1, y1, x1, y2, colour);
    DrawLine(z, x1, y2, x2, y2, colour);
    DrawLine(z, x2, y1, x2, y2, colour);
  } else {
    DrawLine(z, x1, y1, x2, y2, colour);
  }
}

// GLOCATE a, b: row first
void ExecGlocate(Interpreter& z) {
  int a = TruncInt(EvalNumber(z));
  Expect(z, ',');
  int b = TruncInt(EvalNumber(z));
  z.display.cursorY = int16_t(a - 1);
  z.display.cursorX = int16_t(b - 1);
}

// GPRINT item, item ...: a number is one column, a string hexadecimal pairs
// of columns, a comma one blank step; any other token ends the statement
void ExecGprint(Interpreter& z) {
  for (;;) {
    Scan(z);
    const Token& t = z.token;
    if (t.IsDelimiter(',')) {
      z.display.cursorX = int16_t(z.display.cursorX + 1);
    } else if (t.IsDelimiter(';')) {
      continue;
    } else if (BeginsNumber(t)) {
      Unread(z);
      DrawGlyphColumn(z, uint16_t(TruncInt(EvalNumber(z))));
    } else if (BeginsString(t)) {
      Unread(z);
      char text[kStringWorkingSize];
      int length = EvalString(z, text);
      DrawHexColumns(z, text, length);
    } else {
      Unread(z);
      return;
    }
  }
}

}  // namespace zantic
