// The `window` presenter: the emulated screen in an SDL2 window of its own,
// with the window's keyboard.
//
// The picture is the screen's (screen_picture.h): the PC's text screen in the
// 8 x 16 font and the 16 colours with a blinking cursor of the BIOS cursor
// shape (and blinking characters where an attribute's bit 7 is set), the
// PC's graphics modes at their resolution, the Portfolio's 40 x 8 text and
// 240 x 64 graphics as its LCD (dark pixels on a grey-green ground).
// It is drawn from the screen memory at the display's refresh rate at most,
// never per character written, at a whole scale, and stays sharp when the
// window is resized. Keys go through the same table as the terminal's
// (pc_keys.h) into the BIOS buffer, the shift flags at 0040:0017 follow the
// window's modifiers, Ctrl-C is the break and closing the window the stop
// they are on a terminal. At the end the window stays with the last screen
// until a key or the close button, unless it is asked to close at once.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/console.h"
#include "platform/host_keyboard.h"
#include "platform/machine.h"
#include "platform/pc_keys.h"

namespace zantic {

struct WindowOptions {
  bool closeAtEnd = false;  // --window-close=end
  int scale = 0;            // 0: the largest whole scale that fits the display
};

struct WindowScreen {
  std::unique_ptr<Presenter> presenter;
  std::unique_ptr<HostKeyboard> keyboard;
};

// Opens the window on the display; presenter and keyboard null, with the
// reason in *problem, when there is no display or SDL cannot open a window.
WindowScreen OpenWindowScreen(Machine& machine, const WindowOptions& options, std::string* problem);

// True when the environment names a display (DISPLAY or WAYLAND_DISPLAY, or
// an SDL video driver chosen by SDL_VIDEODRIVER).
bool DisplayAvailable();

// The window's presenter draws now and writes what the window shows (its
// renderer's pixels, one per picture pixel at scale 1) to a PNG file: for
// tests. False when `presenter` is no window presenter or the file cannot be
// written.
bool WriteWindowCapture(Presenter& presenter, const std::string& path);

// A key pressed in the window (SDL_Keycode and SDL_Keymod): the special keys,
// the function keys and the Ctrl and Alt combinations of the character keys;
// plain characters come composed as text (DecodeWindowText).
PcKey DecodeWindowKey(int32_t keycode, uint16_t modifiers);
// A character the window composed (its Unicode code point).
PcKey DecodeWindowText(char32_t character);

}  // namespace zantic
