#include "interpreter/portfolio/display.h"

#include <algorithm>
#include <cstring>

#include "interpreter/builtins/eval_number.h"
#include "interpreter/core/bios_calls.h"
#include "interpreter/core/errors.h"
#include "interpreter/core/interpreter.h"
#include "interpreter/core/numeric.h"
#include "interpreter/core/statements.h"
#include "interpreter/portfolio/portfolio_services.h"
#include "platform/lcd_controller.h"
#include "platform/video_modes.h"

namespace zantic {

namespace {

constexpr uint8_t kVideoService = 0x10;
constexpr uint8_t kPrintScreenService = 0x05;

// The screen image of service 60h/08h: the 40 x 8 characters of the text
// screen (the in-process services store them column by column).
constexpr uint16_t kScreenImageBytes = 320;
static_assert(kScreenImageBytes <= dseg::kServiceBufferSize);

uint8_t Byte(Real value) { return uint8_t(TruncInt(value)); }

// "a, b": two numbers with a comma between, the second left un-read after.
void ReadPair(Interpreter& z, Real& first, Real& second) {
  first = EvalNumber(z);
  Expect(z, ',');
  second = EvalNumber(z);
}

// Service 60h/08h over the service buffer: AL 0 saves the screen into it,
// AL 2 restores the screen from it.
void ScreenCopy(Interpreter& z, uint8_t al) {
  Registers r;
  r.set_ah(0x08);
  r.set_al(al);
  r.set_bh(0);
  r.dx = 0x0000;  // row 0, column 0
  r.cx = 0x0727;  // row 7, column 39
  r.si = dseg::kServiceBuffer;
  r.di = dseg::kServiceBuffer;
  CallService(z, kScreenServices, r);
}

}  // namespace

void VideoWritePixel(Interpreter& z, int x, int y, uint8_t colour) {
  Registers r;
  r.ax = uint16_t(0x0C00 | colour);
  r.cx = uint16_t(x);
  r.dx = uint16_t(y);
  z.machine.Interrupt(kVideoService, r);
}

uint8_t VideoReadPixel(Interpreter& z, int x, int y) {
  Registers r;
  r.ax = 0x0D00;
  r.cx = uint16_t(x);
  r.dx = uint16_t(y);
  z.machine.Interrupt(kVideoService, r);
  return r.al();
}

void LcdSetAddress(Interpreter& z) {
  z.machine.Out(kLcdInstructionPort, lcd::kAddressLow);
  z.machine.Out(kLcdDataPort, 0);
  z.machine.Out(kLcdInstructionPort, lcd::kAddressHigh);
  z.machine.Out(kLcdDataPort, 0);
}

void LcdSend(Interpreter& z, uint8_t memoryByte) {
  z.machine.Out(kLcdInstructionPort, lcd::kWriteData);
  z.machine.Out(kLcdDataPort, BitReverse[memoryByte]);
}

void LcdRewrite(Interpreter& z, bool invert) {
  LcdSetAddress(z);
  for (uint16_t i = 0; i < kPortfolioGraphicsBytes; ++i) {
    uint8_t n = invert ? uint8_t(~z.machine.Read8(kPortfolioGraphicsSegment, i)) : uint8_t(0);
    z.machine.Write8(kPortfolioGraphicsSegment, i, n);
    LcdSend(z, n);
  }
}

// SCREEN n: GraphicsMode 0 for n < 4 or n = 7 (the real value), else 1; a
// build without graphic text sets the video mode alone
void ExecScreen(Interpreter& z) {
  Real n = EvalNumber(z);
  if (!z.profile.graphicText) {
    SetVideoMode(z, Byte(n));
    return;
  }
  z.display.graphicsMode = (n < 4 || n == 7) ? 0 : 1;
  z.display.cursorX = 0;
  z.display.cursorY = 0;
  SetVideoMode(z, Byte(n));
}

// CLS; the trace build clears the program pane only
void ExecCls(Interpreter& z) {
  if (z.profile.panes) {
    z.console.ClearWindow();
    return;
  }
  z.display.cursorX = 0;
  z.display.cursorY = 0;
  if (z.run.portfolioMode && z.display.graphicsMode == 1 && !z.run.editorMode) {
    LcdRewrite(z, false);
    return;
  }
  SetVideoMode(z, VideoMode(z));
  SetCursorPosition(z, 0, 0);
}

// LOCATE row, col [, cursor]
void ExecLocate(Interpreter& z) {
  Real row, col;
  ReadPair(z, row, col);
  uint8_t r = uint8_t(TruncInt(row) - 1);
  uint8_t c = uint8_t(TruncInt(col) - 1);
  Scan(z);
  bool cursorGiven = z.token.IsDelimiter(',');
  Real v = 0;
  if (cursorGiven) {
    v = EvalNumber(z);
  } else {
    Unread(z);
  }
  if (z.display.graphicsMode == 1) {
    // The graphics cursor moves by character cells; a cursor value is read
    // but not used.
    z.display.cursorX = int16_t(int8_t(c) * 6);
    z.display.cursorY = int16_t(int8_t(r) * 8);
    return;
  }
  if (cursorGiven) {
    Registers shape;
    if (z.run.portfolioMode) {
      shape.set_ah(0x0F);
      shape.set_al(1);
      shape.set_bl(Byte(v));
      CallService(z, kMachineServices, shape);
    } else {
      shape.set_ah(0x01);
      shape.cx = v == 0 ? 0x2000 : 0x000F;  // hidden, or scan lines 0 to 15
      z.machine.Interrupt(kVideoService, shape);
    }
  }
  SetCursorPosition(z, r, c);
}

// VLOCATE row, col
void ExecVlocate(Interpreter& z) {
  RequirePortfolio(z);
  Real row, col;
  ReadPair(z, row, col);
  Registers r;
  r.set_ah(0x10);
  r.set_al(1);
  r.set_dh(uint8_t(TruncInt(row) - 1));
  r.set_dl(uint8_t(TruncInt(col) - 1));
  CallService(z, kMachineServices, r);
}

// VMOVE a, b
void ExecVmove(Interpreter& z) {
  RequirePortfolio(z);
  Real a, b;
  ReadPair(z, a, b);
  Registers r;
  r.set_ah(0x11);
  r.set_dl(Byte(a));
  r.set_al(Byte(b));
  CallService(z, kMachineServices, r);
}

// DISPLAY n
void ExecDisplay(Interpreter& z) {
  RequirePortfolio(z);
  Registers r;
  r.set_ah(0x0E);
  r.set_al(1);
  r.set_dl(Byte(EvalNumber(z)));
  CallService(z, kMachineServices, r);
}

// REFRESH
void ExecRefresh(Interpreter& z) {
  RequirePortfolio(z);
  Registers r;
  r.set_ah(0x12);
  CallService(z, kMachineServices, r);
}

// STATUS n
void ExecStatus(Interpreter& z) {
  RequirePortfolio(z);
  Registers r;
  r.set_ah(0x2E);
  r.set_al(Byte(EvalNumber(z)));
  r.dx = 0x0700;  // row 7, column 0
  CallService(z, kMachineServices, r);
}

// BOX top, left, bottom, right, style
void ExecBox(Interpreter& z) {
  RequirePortfolio(z);
  Real top, left, bottom, right;
  ReadPair(z, top, left);
  Expect(z, ',');
  ReadPair(z, bottom, right);
  Expect(z, ',');
  Real style = EvalNumber(z);
  Registers r;
  r.set_ah(0x09);
  r.set_dh(uint8_t(TruncInt(top) - 1));
  r.set_dl(uint8_t(TruncInt(left) - 1));
  r.set_ch(uint8_t(TruncInt(bottom) - 1));
  r.set_cl(uint8_t(TruncInt(right) - 1));
  r.set_al(Byte(style));
  r.set_bh(0);
  CallService(z, kScreenServices, r);
}

// SCRSAVE v$: the text screen's image into the storage of v$ (SSIZE + 1
// bytes). The service fills the service buffer, and the image is copied from
// there, so nothing is ever written past the storage: a storage of 320 bytes
// or more (a string size of 319 or more) takes the whole image, a zero after
// it when there is room; a smaller one takes as much as it holds less one
// byte, and the zero, so that v$ stays a string.
void ExecScrsave(Interpreter& z) {
  RequirePortfolio(z);
  Scan(z);
  StringLocation target = StringRef(z);
  std::memset(z.ds + dseg::kServiceBuffer, 0, kScreenImageBytes);
  ScreenCopy(z, 0);
  uint16_t count = target.capacity >= kScreenImageBytes ? kScreenImageBytes : uint16_t(target.capacity - 1);
  std::memcpy(z.ds + target.offset, z.ds + dseg::kServiceBuffer, count);
  if (count < target.capacity) z.ds[uint16_t(target.offset + count)] = 0;
}

// SCRLOAD v$: the text screen restored from the storage of v$, as much of
// the image as SCRSAVE put there; the rest of the screen stays as it is.
void ExecScrload(Interpreter& z) {
  RequirePortfolio(z);
  Scan(z);
  StringLocation source = StringRef(z);
  uint16_t count = source.capacity >= kScreenImageBytes ? kScreenImageBytes : uint16_t(source.capacity - 1);
  if (count < kScreenImageBytes) ScreenCopy(z, 0);  // the part the storage does not hold stays
  std::memcpy(z.ds + dseg::kServiceBuffer, z.ds + source.offset, count);
  ScreenCopy(z, 2);
}

// INVERT
void ExecInvert(Interpreter& z) {
  RequirePortfolio(z);
  if (z.run.editorMode) {
    Registers r;
    r.set_ah(0x03);
    CallService(z, kPictureService, r);
    return;
  }
  LcdRewrite(z, true);
}

// CMODE = n
void ExecCmode(Interpreter& z) {
  Expect(z, '=');
  z.display.charMode = uint16_t(TruncInt(EvalNumber(z)));
}

// PRTSC
void ExecPrtsc(Interpreter& z) {
  Registers r;
  z.machine.Interrupt(kPrintScreenService, r);
}

}  // namespace zantic
