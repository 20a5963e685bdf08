#include "platform/window_presenter.h"

#include <SDL.h>
#include <png.h>
#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/host_signals.h"
#include "platform/screen_picture.h"
#include "platform/video_modes.h"

namespace zantic {

namespace {

// The Portfolio's LCD: the picture's grey between the ground and a dark pixel.
constexpr uint32_t kLcdGround = 0xA7B59A;
constexpr uint32_t kLcdDark = 0x1C2419;
// The BIOS cursor blinks at about 4 Hz: on and off for 16 frames of 60 Hz each.
constexpr Uint32 kBlinkMs = 267;
constexpr int kDefaultRefreshHz = 60;
// How long a wait for a key sleeps between looks at the break flags and the
// cursor's blink.
constexpr int kWaitSliceMs = 20;

uint32_t Blend(uint32_t from, uint32_t to, unsigned amount) {  // amount 0..255 towards `to`
  uint32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    unsigned a = (from >> shift) & 0xFF, b = (to >> shift) & 0xFF;
    out |= ((a * (255 - amount) + b * amount) / 255) << shift;
  }
  return out;
}

// The SDL window, its renderer and the picture's texture, shared by the
// presenter and the keyboard of one window.
class Window {
 public:
  Window(Machine& machine, const WindowOptions& options) : machine_(machine), options_(options) {}
  ~Window() { Close(); }
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  bool Open(std::string* problem) {
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");  // nearest: sharp pixels
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");     // Ctrl-C and the stop signals stay the system's
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      *problem = std::string("no display: ") + SDL_GetError();
      return false;
    }
    videoStarted_ = true;
    picture_ = PictureOfScreen(machine_);
    int scale = options_.scale;
    SDL_Rect usable{0, 0, 0, 0};
    if (scale <= 0) {
      scale = 1;
      if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
        while (picture_.width * (scale + 1) <= usable.w * 9 / 10 && picture_.height * (scale + 1) <= usable.h * 9 / 10 &&
               scale < 8) {
          ++scale;
        }
      }
    }
    window_ = SDL_CreateWindow("ZANTIC", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, picture_.width * scale,
                               picture_.height * scale, SDL_WINDOW_RESIZABLE);
    if (window_ == nullptr) {
      *problem = std::string("cannot open a window: ") + SDL_GetError();
      return false;
    }
    renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (renderer_ == nullptr) {
      *problem = std::string("cannot draw in a window: ") + SDL_GetError();
      return false;
    }
    SDL_DisplayMode mode;
    int refresh = kDefaultRefreshHz;
    if (SDL_GetCurrentDisplayMode(0, &mode) == 0 && mode.refresh_rate > 0) refresh = mode.refresh_rate;
    frameMs_ = Uint32(1000 / refresh);
    SDL_StartTextInput();
    return MakeTexture(problem);
  }

  // Draws the screen when a frame is due (at most once a refresh), or now.
  void Draw(bool now) {
    if (renderer_ == nullptr) return;
    Uint32 ticks = SDL_GetTicks();
    if (!now && ticks - lastFrame_ < frameMs_) return;
    lastFrame_ = ticks;
    picture_ = PictureOfScreen(machine_);
    if (picture_.width != textureWidth_ || picture_.height != textureHeight_) {
      std::string ignored;
      if (!MakeTexture(&ignored)) return;
    }
    if (picture_.grey) {
      for (uint32_t& pixel : picture_.pixels) pixel = Blend(kLcdDark, kLcdGround, pixel & 0xFF);
    }
    HideBlinkingCharacters(ticks);
    DrawCursor(ticks);
    for (uint32_t& pixel : picture_.pixels) pixel |= 0xFF000000u;
    SDL_UpdateTexture(texture_, nullptr, picture_.pixels.data(), picture_.width * 4);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
  }

  // Takes the window's events: keys into the BIOS buffer, the shift flags,
  // Ctrl-C as the break, the close button as the stop. True when a key came.
  bool Pump() {
    bool key = false;
    SDL_Event event;
    while (SDL_PollEvent(&event)) key |= Handle(event);
    UpdateShiftFlags();
    return key;
  }

  // Waits up to `ms` for an event and takes it with the others.
  bool WaitAndPump(int ms) {
    SDL_Event event;
    bool key = false;
    if (SDL_WaitEventTimeout(&event, ms)) key = Handle(event);
    return Pump() || key;
  }

  bool closed() const { return closed_; }
  // The keys that close the window at the end are no keys of the program:
  // they never reach the BIOS buffer (whose keys are left for DOS).
  void SwallowKeys() { swallowKeys_ = true; }

  // The renderer's pixels as 0xRRGGBB.
  bool Capture(std::vector<uint32_t>& pixels, int& width, int& height) {
    if (renderer_ == nullptr || SDL_GetRendererOutputSize(renderer_, &width, &height) != 0) return false;
    pixels.assign(size_t(width) * size_t(height), 0);
    if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), width * 4) != 0) return false;
    for (uint32_t& pixel : pixels) pixel &= 0xFFFFFF;
    return true;
  }

  void Close() {
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    texture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
    if (videoStarted_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    videoStarted_ = false;
  }

 private:
  bool MakeTexture(std::string* problem) {
    if (texture_) SDL_DestroyTexture(texture_);
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, picture_.width,
                                 picture_.height);
    if (texture_ == nullptr) {
      *problem = std::string("cannot draw in a window: ") + SDL_GetError();
      return false;
    }
    textureWidth_ = picture_.width;
    textureHeight_ = picture_.height;
    // The picture at a whole scale of itself, however the window is sized.
    SDL_RenderSetLogicalSize(renderer_, picture_.width, picture_.height);
    SDL_RenderSetIntegerScale(renderer_, SDL_TRUE);
    return true;
  }

  // Characters whose attribute has bit 7 set blink, at half the cursor's
  // pace: in the off phase their cell shows its background only.
  void HideBlinkingCharacters(Uint32 ticks) {
    if (machine_.IsPortfolio() || CurrentDisplay(machine_).graphics || (ticks / (2 * kBlinkMs)) % 2 == 0) return;
    const int rows = machine_.ScreenRows(), columns = machine_.ScreenColumns();
    for (int row = 0; row < rows; ++row) {
      for (int column = 0; column < columns; ++column) {
        uint8_t attribute = machine_.Read8(kTextScreenSegment, uint16_t((row * columns + column) * 2 + 1));
        if ((attribute & 0x80) == 0) continue;
        uint32_t background = PaletteColour(machine_, (attribute >> 4) & 7);
        for (int y = 0; y < 16; ++y) {
          uint32_t* line = &picture_.pixels[size_t(row * 16 + y) * size_t(picture_.width) + size_t(column * 8)];
          for (int x = 0; x < 8; ++x) line[x] = background;
        }
      }
    }
  }

  // The text cursor of the BIOS shape (lines of the 8-line cell, doubled for
  // the font's 16), blinking, in the colour of its cell's characters.
  void DrawCursor(Uint32 ticks) {
    if (CurrentDisplay(machine_).graphics || (ticks / kBlinkMs) % 2 != 0) return;
    uint8_t start = machine_.Read8(kBiosDataSegment, bda::kCursorShape + 1);
    uint8_t end = machine_.Read8(kBiosDataSegment, bda::kCursorShape);
    if (start & 0x20) return;
    int row = machine_.CursorRow(), column = machine_.CursorColumn();
    if (row < 0 || column < 0 || row >= machine_.ScreenRows() || column >= machine_.ScreenColumns()) return;
    int first = (start & 0x1F) * 2, last = (end & 0x1F) * 2 + 1;
    if (first > 15) return;
    if (last > 15 || last < first) last = 15;
    uint8_t attribute = machine_.Read8(kTextScreenSegment, uint16_t((row * machine_.ScreenColumns() + column) * 2 + 1));
    uint32_t colour = machine_.IsPortfolio() ? kLcdDark : PaletteColour(machine_, attribute & 15);
    for (int y = first; y <= last; ++y) {
      uint32_t* line = &picture_.pixels[size_t(row * 16 + y) * size_t(picture_.width) + size_t(column * 8)];
      for (int x = 0; x < 8; ++x) line[x] = colour;
    }
  }

  bool Handle(const SDL_Event& event) {
    switch (event.type) {
      case SDL_QUIT:
        Stop();
        return false;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) Stop();
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          lastFrame_ = SDL_GetTicks() - frameMs_;  // drawn at the next look
        }
        return false;
      case SDL_KEYDOWN: {
        const SDL_Keysym& key = event.key.keysym;
        if (key.sym == SDLK_INSERT && (key.mod & (KMOD_CTRL | KMOD_ALT | KMOD_SHIFT)) == 0) insert_ = !insert_;
        if ((key.sym == SDLK_c || key.sym == SDLK_PAUSE) && (key.mod & KMOD_CTRL)) {
          ::raise(SIGINT);  // the break, as on a terminal
          return false;
        }
        return Push(DecodeWindowKey(key.sym, key.mod));
      }
      case SDL_TEXTINPUT: {
        if (SDL_GetModState() & (KMOD_CTRL | KMOD_ALT)) return false;  // taken as a key press
        bool any = false;
        const unsigned char* text = reinterpret_cast<const unsigned char*>(event.text.text);
        while (*text) {
          char32_t c = *text++;
          int more = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
          c &= more == 0 ? 0x7F : more == 1 ? 0x1F : more == 2 ? 0x0F : 0x07;
          for (; more > 0 && (*text & 0xC0) == 0x80; --more) c = (c << 6) | (*text++ & 0x3F);
          any |= Push(DecodeWindowText(c));
        }
        return any;
      }
      default:
        return false;
    }
  }

  // Closing the window ends the run as a hang-up ends it on a terminal.
  void Stop() {
    closed_ = true;
    ::raise(SIGHUP);
  }

  bool Push(PcKey key) {
    if (key.code == 0) return false;
    if (!swallowKeys_) machine_.PushKey(key.code);
    return true;
  }

  void UpdateShiftFlags() {
    SDL_Keymod mod = SDL_GetModState();
    uint8_t flags = machine_.Read8(kBiosDataSegment, bda::kShiftFlags) & kScrollLockFlag;
    if (mod & KMOD_LSHIFT) flags |= kLeftShiftFlag;
    if (mod & KMOD_RSHIFT) flags |= kRightShiftFlag;
    if (mod & KMOD_CTRL) flags |= kCtrlFlag;
    if (mod & KMOD_ALT) flags |= kAltFlag;
    if (mod & KMOD_NUM) flags |= kNumLockFlag;
    if (mod & KMOD_CAPS) flags |= kCapsLockFlag;
    if (insert_) flags |= kInsertFlag;
    machine_.Write8(kBiosDataSegment, bda::kShiftFlags, flags);
  }

  Machine& machine_;
  WindowOptions options_;
  bool videoStarted_ = false;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  int textureWidth_ = 0;
  int textureHeight_ = 0;
  ScreenPicture picture_;
  Uint32 frameMs_ = 1000 / kDefaultRefreshHz;
  Uint32 lastFrame_ = 0;
  bool closed_ = false;
  bool insert_ = false;
  bool swallowKeys_ = false;
};

class WindowPresenter final : public Presenter {
 public:
  explicit WindowPresenter(std::shared_ptr<Window> window, bool closeAtEnd)
      : window_(std::move(window)), closeAtEnd_(closeAtEnd) {}
  ~WindowPresenter() override { Finish(false); }

  // The screen memory holds what was written: the window draws it at its pace.
  void Bytes(const uint8_t*, size_t) override { Tick(); }
  void LineEnd() override { Tick(); }
  void ScreenChanged() override { Tick(); }
  // Also before every wait for a key and every look at the keyboard: drawn
  // when a frame is due (the waits draw on at the frame's pace).
  void Flush() override {
    window_->Pump();
    window_->Draw(false);
  }
  void Tick() override {
    if (finished_) return;
    // A look at the clock costs little; events and drawing wait for a frame.
    Uint32 ticks = SDL_GetTicks();
    if (ticks - lastLook_ < kLookMs) return;
    lastLook_ = ticks;
    window_->Pump();
    window_->Draw(false);
  }
  void Finish(bool) override {
    if (finished_) return;
    finished_ = true;
    window_->Draw(true);
    if (!closeAtEnd_) {
      // The last screen stays until a key or the close button.
      window_->SwallowKeys();
      while (!window_->closed() && !BreakPending() && StopSignal() == 0) {
        if (window_->WaitAndPump(kWaitSliceMs)) break;
        window_->Draw(false);
      }
    }
    window_->Close();
  }

  Window& window() { return *window_; }

 private:
  static constexpr Uint32 kLookMs = 4;
  std::shared_ptr<Window> window_;
  bool closeAtEnd_;
  bool finished_ = false;
  Uint32 lastLook_ = 0;
};

class WindowKeyboard final : public HostKeyboard {
 public:
  explicit WindowKeyboard(std::shared_ptr<Window> window) : window_(std::move(window)) {}

  FeedResult Feed(Machine& machine, bool wait) override {
    window_->Pump();
    while (wait && !machine.KeyWaiting()) {
      if (BreakPending() || StopSignal()) return FeedResult::kBreak;
      window_->WaitAndPump(kWaitSliceMs);
      window_->Draw(false);  // the cursor blinks while the program waits
    }
    if (wait && (BreakPending() || StopSignal()) && !machine.KeyWaiting()) return FeedResult::kBreak;
    return FeedResult::kReady;
  }

  // An idle INKEY$ loop sleeps here, the window drawn on meanwhile.
  FeedResult Await(Machine& machine, int milliseconds) override {
    Uint32 end = SDL_GetTicks() + Uint32(std::max(milliseconds, 0));
    window_->Pump();
    while (!machine.KeyWaiting()) {
      if (BreakPending() || StopSignal()) return FeedResult::kBreak;
      int left = int(end - SDL_GetTicks());
      if (left <= 0) break;
      window_->WaitAndPump(std::min(left, kWaitSliceMs));
      window_->Draw(false);
    }
    return FeedResult::kReady;
  }

 private:
  std::shared_ptr<Window> window_;
};

}  // namespace

bool DisplayAvailable() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != 0) return true;
  }
  return false;
}

WindowScreen OpenWindowScreen(Machine& machine, const WindowOptions& options, std::string* problem) {
  WindowScreen screen;
  if (!DisplayAvailable()) {
    *problem = "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
    return screen;
  }
  auto window = std::make_shared<Window>(machine, options);
  if (!window->Open(problem)) return screen;
  window->Draw(true);
  screen.presenter = std::make_unique<WindowPresenter>(window, options.closeAtEnd);
  screen.keyboard = std::make_unique<WindowKeyboard>(window);
  return screen;
}

bool WriteWindowCapture(Presenter& presenter, const std::string& path) {
  auto* window = dynamic_cast<WindowPresenter*>(&presenter);
  if (window == nullptr) return false;
  window->window().Draw(true);
  std::vector<uint32_t> pixels;
  int width = 0, height = 0;
  if (!window->window().Capture(pixels, width, height)) return false;
  std::vector<uint8_t> bytes(pixels.size() * 3);
  for (size_t i = 0; i < pixels.size(); ++i) {
    bytes[i * 3] = uint8_t(pixels[i] >> 16);
    bytes[i * 3 + 1] = uint8_t(pixels[i] >> 8);
    bytes[i * 3 + 2] = uint8_t(pixels[i]);
  }
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(width);
  image.height = png_uint_32(height);
  image.format = PNG_FORMAT_RGB;
  int written = png_image_write_to_file(&image, path.c_str(), 0, bytes.data(), 0, nullptr);
  png_image_free(&image);
  return written != 0;
}

PcKey DecodeWindowKey(int32_t keycode, uint16_t modifiers) {
  int mods = 0;
  if (modifiers & KMOD_SHIFT) mods |= kKeyShift;
  if (modifiers & KMOD_CTRL) mods |= kKeyCtrl;
  if (modifiers & KMOD_ALT) mods |= kKeyAlt;
  struct Special {
    SDL_Keycode sym;
    PcKeyName name;
  };
  static constexpr Special kSpecials[] = {
      {SDLK_RETURN, PcKeyName::kEnter},   {SDLK_KP_ENTER, PcKeyName::kEnter},    {SDLK_BACKSPACE, PcKeyName::kBackspace},
      {SDLK_TAB, PcKeyName::kTab},        {SDLK_ESCAPE, PcKeyName::kEscape},     {SDLK_UP, PcKeyName::kUp},
      {SDLK_DOWN, PcKeyName::kDown},      {SDLK_LEFT, PcKeyName::kLeft},         {SDLK_RIGHT, PcKeyName::kRight},
      {SDLK_HOME, PcKeyName::kHome},      {SDLK_END, PcKeyName::kEnd},           {SDLK_PAGEUP, PcKeyName::kPageUp},
      {SDLK_PAGEDOWN, PcKeyName::kPageDown}, {SDLK_INSERT, PcKeyName::kInsert}, {SDLK_DELETE, PcKeyName::kDelete},
  };
  for (const Special& special : kSpecials) {
    if (special.sym == keycode) return PcSpecialKey(special.name, mods);
  }
  if (keycode >= SDLK_F1 && keycode <= SDLK_F12) return PcFunctionKey(int(keycode - SDLK_F1) + 1, mods);
  // The character keys come as text, except with Ctrl or Alt.
  if (keycode == SDLK_SPACE && (mods & (kKeyCtrl | kKeyAlt)) == 0) return {0, 0};
  if (keycode >= 0x20 && keycode < 0x7F && (mods & (kKeyCtrl | kKeyAlt)) != 0) return PcCharacterKey(keycode, mods);
  return {0, 0};
}

PcKey DecodeWindowText(char32_t character) { return PcCharacterKey(long(character), 0); }

}  // namespace zantic
