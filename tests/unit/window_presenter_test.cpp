// The window presenter, headless (SDL's dummy video driver): what the
// window shows, read back through a capture of its renderer, against the
// screen memory; keys typed into it; and the one key table it shares with the
// terminal.
#include <gtest/gtest.h>
#include <SDL.h>
#include <png.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/pc_keys.h"
#include "platform/screen_picture.h"
#include "platform/video_modes.h"
#include "platform/window_presenter.h"

namespace zantic {
namespace {

// --- the key table ---------------------------------------------------------

TermKeyKey TermKeySym(TermKeySym sym, int modifiers = 0) {
  // Empty braces zero the whole key first, so the parts of the struct that a symbolic key does not
  // use hold no stray values when DecodeTerminalKey reads it.
  TermKeyKey key{};
  key.type = TERMKEY_TYPE_KEYSYM;
  key.code.sym = sym;
  key.modifiers = modifiers;
  return key;
}
// A function key is told by its number alone: 10 with the Alt bit is Alt-F10, for which the table
// below expects 0x7100.
TermKeyKey TermKeyFunction(int number, int modifiers = 0) {
  TermKeyKey key{};
  key.type = TERMKEY_TYPE_FUNCTION;
  key.code.number = number;
  key.modifiers = modifiers;
  return key;
}
// The modifiers are libtermkey's bit mask. Ctrl-A is built from the plain letter 'a' plus the Ctrl
// bit, not from control character 1.
TermKeyKey TermKeyCharacter(long codepoint, int modifiers = 0) {
  TermKeyKey key{};
  key.type = TERMKEY_TYPE_UNICODE;
  key.code.codepoint = codepoint;
  key.modifiers = modifiers;
  return key;
}

// Both decoders are held to a written-out code, not merely to each other, so a mistake in the
// table they share would still show. The high byte is the scan code and the low byte the
// character: Enter is 0x1C0D, scan code 1C with carriage return 0D. Alt-X has no character and
// ends in 00, while e acute has no scan code and is 0x0082, its place in the PC's character set.
TEST(WindowKeys, TheWindowAndTheTerminalGiveEveryKeyTheSameCode) {
  struct Case {
    const char* name;
    TermKeyKey terminal;
    SDL_Keycode sym;  // 0: typed as text
    // SDL tells left and right modifier keys apart. The table uses both KMOD_LCTRL and KMOD_RCTRL,
    // so either Ctrl key has to count as Ctrl.
    uint16_t mod;
    char32_t text;
    uint16_t code;  // the PC's code, worked out from its key table
  };
  const Case kCases[] = {
      {"Enter", TermKeySym(TERMKEY_SYM_ENTER), SDLK_RETURN, 0, 0, 0x1C0D},
      {"Ctrl-Enter", TermKeySym(TERMKEY_SYM_ENTER, TERMKEY_KEYMOD_CTRL), SDLK_RETURN, KMOD_LCTRL, 0, 0x1C0A},
      {"Escape", TermKeySym(TERMKEY_SYM_ESCAPE), SDLK_ESCAPE, 0, 0, 0x011B},
      {"Backspace", TermKeySym(TERMKEY_SYM_BACKSPACE), SDLK_BACKSPACE, 0, 0, 0x0E08},
      {"Shift-Tab", TermKeySym(TERMKEY_SYM_TAB, TERMKEY_KEYMOD_SHIFT), SDLK_TAB, KMOD_LSHIFT, 0, 0x0F00},
      {"Up", TermKeySym(TERMKEY_SYM_UP), SDLK_UP, 0, 0, 0x4800},
      {"Ctrl-Left", TermKeySym(TERMKEY_SYM_LEFT, TERMKEY_KEYMOD_CTRL), SDLK_LEFT, KMOD_RCTRL, 0, 0x7300},
      {"Ctrl-PageUp", TermKeySym(TERMKEY_SYM_PAGEUP, TERMKEY_KEYMOD_CTRL), SDLK_PAGEUP, KMOD_LCTRL, 0, 0x8400},
      {"Home", TermKeySym(TERMKEY_SYM_HOME), SDLK_HOME, 0, 0, 0x4700},
      {"Delete", TermKeySym(TERMKEY_SYM_DELETE), SDLK_DELETE, 0, 0, 0x5300},
      {"Insert", TermKeySym(TERMKEY_SYM_INSERT), SDLK_INSERT, 0, 0, 0x5200},
      {"F1", TermKeyFunction(1), SDLK_F1, 0, 0, 0x3B00},
      {"Shift-F1", TermKeyFunction(1, TERMKEY_KEYMOD_SHIFT), SDLK_F1, KMOD_LSHIFT, 0, 0x5400},
      {"Alt-F10", TermKeyFunction(10, TERMKEY_KEYMOD_ALT), SDLK_F10, KMOD_LALT, 0, 0x7100},
      {"F12", TermKeyFunction(12), SDLK_F12, 0, 0, 0x8600},
      {"Ctrl-A", TermKeyCharacter('a', TERMKEY_KEYMOD_CTRL), SDLK_a, KMOD_LCTRL, 0, 0x1E01},
      {"Alt-X", TermKeyCharacter('x', TERMKEY_KEYMOD_ALT), SDLK_x, KMOD_LALT, 0, 0x2D00},
      {"Alt-1", TermKeyCharacter('1', TERMKEY_KEYMOD_ALT), SDLK_1, KMOD_LALT, 0, 0x7800},
      {"a", TermKeyCharacter('a'), 0, 0, U'a', 0x1E61},
      {"Z", TermKeyCharacter('Z'), 0, 0, U'Z', 0x2C5A},
      {"space", TermKeyCharacter(' '), 0, 0, U' ', 0x3920},
      {"e acute", TermKeyCharacter(0xE9), 0, 0, U'\u00e9', 0x0082},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    PcKey terminal = DecodeTerminalKey(c.terminal);
    // A row with a key symbol goes through the key press path, a row with 0 through the text path,
    // as the window gets the two in separate events.
    PcKey window = c.sym != 0 ? DecodeWindowKey(c.sym, c.mod) : DecodeWindowText(c.text);
    EXPECT_EQ(terminal.code, c.code);
    EXPECT_EQ(window.code, c.code);
  }
  // The character keys come as text: their plain presses give nothing, so
  // that nothing is typed twice.
  EXPECT_EQ(DecodeWindowKey(SDLK_a, 0).code, 0);
  EXPECT_EQ(DecodeWindowKey(SDLK_SPACE, KMOD_LSHIFT).code, 0);
}

// --- the headless window ---------------------------------------------------

struct Capture {
  int width = 0;
  int height = 0;
  // One 0xRRGGBB value a pixel, row after row from the top left.
  std::vector<uint32_t> pixels;
  // In a 640 wide capture At(639, 399) is element 399 * 640 + 639 = 255999, the last. Nothing
  // checks the range, and a failed capture is empty, so the tests assert the size before they look
  // at pixels.
  uint32_t At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

class HeadlessWindow : public ::testing::Test {
 protected:
  // SDL reads this variable when its video side starts, so it has to be set before Open is called.
  void SetUp() override { ::setenv("SDL_VIDEODRIVER", "dummy", 1); }
  void TearDown() override { ::unsetenv("SDL_VIDEODRIVER"); }

  // Opens the window at scale 1 (closed at the end at once).
  WindowScreen Open(Machine& machine) {
    std::string problem;
    // A failure is an EXPECT because a gtest ASSERT cannot be used in a function that returns a
    // value. The tests therefore assert on the presenter or keyboard themselves before using it.
    WindowScreen screen = OpenWindowScreen(machine, WindowOptions{true, 1}, &problem);
    EXPECT_NE(screen.presenter, nullptr) << problem;
    return screen;
  }

  Capture Take(Presenter& presenter) {
    char path[] = "/tmp/zantic-window-XXXXXX";
    // mkstemp makes the file to claim a unique name. The capture is written by path, so the
    // descriptor is of no more use and is closed at once.
    int fd = ::mkstemp(path);
    ::close(fd);
    Capture capture;
    EXPECT_TRUE(WriteWindowCapture(presenter, path));
    png_image image;
    std::memset(&image, 0, sizeof image);
    // libpng's simplified reader refuses an image whose version is not set, and expects the rest
    // of the struct to be zero.
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path) != 0) {
      // Set after the header is read, since that step fills in the file's own format. Asking for
      // RGB makes libpng convert to three bytes a pixel, and PNG_IMAGE_SIZE below depends on it:
      // 640 by 400 needs 768000 bytes.
      image.format = PNG_FORMAT_RGB;
      capture.width = int(image.width);
      capture.height = int(image.height);
      std::vector<uint8_t> bytes(PNG_IMAGE_SIZE(image));
      png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr);
      for (size_t i = 0; i + 2 < bytes.size(); i += 3) {
        // Bytes FF, 55, 55 become 0xFF5555, the form in which the tests write their colours.
        capture.pixels.push_back(uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8 | bytes[i + 2]);
      }
    } else {
      ADD_FAILURE() << "no capture";
    }
    png_image_free(&image);
    ::unlink(path);
    return capture;
  }
};

// A cell is two bytes, the character at the even offset and its attribute at the odd one; 0x07 is
// light grey on black.
void FillText(Machine& machine) {
  for (int i = 0; i < machine.ScreenRows() * machine.ScreenColumns(); ++i) {
    machine.Write8(kTextScreenSegment, uint16_t(i * 2), ' ');
    machine.Write8(kTextScreenSegment, uint16_t(i * 2 + 1), 0x07);
  }
}

TEST_F(HeadlessWindow, ThePcTextScreenIsTheScreenMemoryInTheFontAndItsColours) {
  Machine machine(MachineKind::kPc);
  FillText(machine);
  const char* text = "Hello \xB3\xDB";
  for (int i = 0; text[i]; ++i) {
    // The cast keeps 0xB3 and 0xDB as byte values where char is signed. The string has eight
    // characters, so the full block 0xDB lands in column 7.
    machine.Write8(kTextScreenSegment, uint16_t(i * 2), uint8_t(text[i]));
    machine.Write8(kTextScreenSegment, uint16_t(i * 2 + 1), 0x1E);
  }
  // The last cell of 80 by 25: (24 * 80 + 79) * 2 = 3998, with its attribute at 3999.
  machine.Write8(kTextScreenSegment, 3998, 0xDB);
  machine.Write8(kTextScreenSegment, 3999, 0x0C);
  machine.Write16(kBiosDataSegment, bda::kCursorShape, 0x2000);  // no cursor in the way
  WindowScreen screen = Open(machine);
  ASSERT_NE(screen.presenter, nullptr);
  Capture capture = Take(*screen.presenter);
  ASSERT_EQ(capture.width, 640);
  ASSERT_EQ(capture.height, 400);
  ScreenPicture picture = PictureOfScreen(machine);
  size_t differing = 0;
  // Differences are counted so that a wrong picture gives one failure, not up to 256000. The fixed
  // colours below guard against the picture and the window being wrong in the same way.
  for (size_t i = 0; i < picture.pixels.size(); ++i) differing += capture.pixels[i] != picture.pixels[i];
  EXPECT_EQ(differing, 0u);
  // The full block in yellow on blue at column 7, in light red at the end.
  EXPECT_EQ(capture.At(7 * 8 + 3, 8), 0xFFFF55u);
  EXPECT_EQ(capture.At(639, 399), 0xFF5555u);
  // The first pixel of column 8, a blank cell, is black: the blue ground of the text ends at
  // column 7.
  EXPECT_EQ(capture.At(8 * 8, 0), 0x000000u);
}

TEST_F(HeadlessWindow, GraphicsModesAtTheirResolutionThePortfolioAsItsLcd) {
  {
    SCOPED_TRACE("mode 13h");
    Machine machine(MachineKind::kPc);
    ASSERT_NE(SelectVideoMode(machine, 0x13), nullptr);
    WritePixel(machine, 5, 7, 4);
    WritePixel(machine, 319, 199, 14);
    WindowScreen screen = Open(machine);
    ASSERT_NE(screen.presenter, nullptr);
    Capture capture = Take(*screen.presenter);
    ASSERT_EQ(capture.width, 320);
    ASSERT_EQ(capture.height, 200);
    EXPECT_EQ(capture.At(5, 7), 0xAA0000u);
    EXPECT_EQ(capture.At(319, 199), 0xFFFF55u);
    // The neighbour stays black, so a pixel of the mode is one pixel of the capture and is not
    // widened.
    EXPECT_EQ(capture.At(6, 7), 0x000000u);
  }
  {
    SCOPED_TRACE("the Portfolio");
    Machine machine(MachineKind::kPortfolio);
    ASSERT_NE(SelectVideoMode(machine, 6), nullptr);
    // The top bit of a byte is its leftmost pixel, so 0x80 draws (0, 0) and leaves (1, 0) as
    // ground. The two colours are then taken from those pixels.
    machine.Write8(kPortfolioGraphicsSegment, 0, 0x80);  // (0, 0) drawn
    WritePixel(machine, 239, 63, 1);
    WindowScreen screen = Open(machine);
    ASSERT_NE(screen.presenter, nullptr);
    Capture capture = Take(*screen.presenter);
    ASSERT_EQ(capture.width, 240);
    ASSERT_EQ(capture.height, 64);
    const uint32_t dark = capture.At(0, 0);
    const uint32_t ground = capture.At(1, 0);
    EXPECT_EQ(capture.At(239, 63), dark);
    EXPECT_NE(dark, ground);
    // Dark pixels on a grey-green ground.
    EXPECT_LT((dark >> 8) & 0xFF, 0x40u);
    EXPECT_GT((ground >> 8) & 0xFF, (ground >> 16) & 0xFF);
    EXPECT_GT((ground >> 8) & 0xFF, 0x80u);
    // Counting over the whole capture shows that nothing but the two pixels set here is dark.
    int drawn = 0;
    for (uint32_t pixel : capture.pixels) drawn += pixel == dark;
    EXPECT_EQ(drawn, 2);
  }
}

TEST_F(HeadlessWindow, KeysTypedIntoTheWindowReachTheBiosBuffer) {
  Machine machine(MachineKind::kPc);
  FillText(machine);
  WindowScreen screen = Open(machine);
  ASSERT_NE(screen.keyboard, nullptr);
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.keysym.sym = SDLK_F1;
  // The events go in after Open, which has started SDL, and SDL_PushEvent answers 1 when the event
  // was queued.
  ASSERT_EQ(SDL_PushEvent(&event), 1);
  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  // One text event can carry several characters in UTF-8: C3 A9 is U+00E9, so these three bytes
  // must give two keys.
  std::strcpy(text.text.text, "a\xC3\xA9");  // "a", then e acute composed
  ASSERT_EQ(SDL_PushEvent(&text), 1);
  EXPECT_EQ(screen.keyboard->Feed(machine, true), FeedResult::kReady);
  std::vector<uint16_t> keys;
  // PopKey puts the next key in its argument and answers false once the buffer is empty, which
  // ends the loop. The order of the keys is checked along with their codes.
  for (uint16_t key = 0; machine.PopKey(key);) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<uint16_t>{0x3B00, 0x1E61, 0x0082}));
}

}  // namespace
}  // namespace zantic
