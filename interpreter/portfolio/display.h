// Display control: the choice between text and graphics screens, clearing,
// the cursor, the Portfolio's virtual-screen and display services, text
// frames, saving and restoring the text screen, inverting the graphics screen
// and the character-mode bits (SCREEN, CLS, LOCATE, VLOCATE, VMOVE, DISPLAY,
// REFRESH, STATUS, BOX, SCRSAVE, SCRLOAD, INVERT, CMODE, PRTSC; their
// executors are declared in statements.h). Also the two ways to the
// Portfolio's screen that graphics and pictures share: a pixel through the
// video service, and a byte through the LCD controller.
#pragma once

#include <cstdint>

namespace zantic {

struct Interpreter;

// The video service's pixel functions (int 10h AH 0Ch and 0Dh, page 0). The
// coordinates pass as 16-bit values: whatever lies off the screen the
// service ignores.
void VideoWritePixel(Interpreter& z, int x, int y, uint8_t colour);
uint8_t VideoReadPixel(Interpreter& z, int x, int y);

// The LCD controller: its write address set to 0, and one graphics-memory
// byte sent (instruction 0Ch, then BitReverse of the byte).
void LcdSetAddress(Interpreter& z);
void LcdSend(Interpreter& z, uint8_t memoryByte);

// LcdRewrite: every byte of the graphics memory cleared (invert false) or
// complemented, and sent to the LCD in order from address 0.
void LcdRewrite(Interpreter& z, bool invert);

}  // namespace zantic
