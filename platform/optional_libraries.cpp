// The libraries a run may never need are loaded when it first asks for
// them, not at every start: SDL2 (the speaker's sound), libpng (the screen
// picture), x86emu (CALL's machine code) and libtermkey (keys from a
// terminal). Linked in the usual way, they and the libraries they bring were
// most of the interpreter's start-up time. The functions the system calls
// are defined here and forward to the library loaded on first use; without
// the library they fail as the library itself fails (no sound device, a
// picture that cannot be written, no processor, no terminal keyboard). A new
// call into one of them is added to the lists below.
#include <SDL.h>
#include <dlfcn.h>
#include <png.h>
#include <termkey.h>
#include <x86emu.h>

namespace {

// The library's handle, opened on the first call and kept; nullptr when it
// cannot be loaded.
void* Open(const char* name) {
  void* handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
  return handle;
}

void* Sdl() {
  static void* const handle = Open("libSDL2-2.0.so.0");
  return handle;
}

void* Png() {
  static void* const handle = Open("libpng16.so.16");
  return handle;
}

void* X86emu() {
  static void* const handle = Open("libx86emu.so.3");
  return handle;
}

void* Termkey() {
  static void* const handle = Open("libtermkey.so.1");
  return handle;
}

template <typename Function>
Function Resolve(void* library, const char* name) {
  return library == nullptr ? nullptr : reinterpret_cast<Function>(dlsym(library, name));
}

}  // namespace

// Each function: its own pointer, resolved once, then the call; the value in
// parentheses is what the call gives when the library is missing.
#define ZANTIC_FORWARD(library, result, name, failure, parameters, arguments) \
  extern "C" result name parameters {                                          \
    static const auto function = Resolve<result(*) parameters>(library(), #name); \
    if (function == nullptr) return failure;                                   \
    return function arguments;                                                 \
  }
#define ZANTIC_FORWARD_VOID(library, name, parameters, arguments)              \
  extern "C" void name parameters {                                            \
    static const auto function = Resolve<void(*) parameters>(library(), #name); \
    if (function != nullptr) function arguments;                               \
  }

ZANTIC_FORWARD(Sdl, SDL_bool, SDL_SetHint, SDL_FALSE, (const char* name, const char* value), (name, value))
ZANTIC_FORWARD(Sdl, int, SDL_InitSubSystem, -1, (Uint32 flags), (flags))
ZANTIC_FORWARD_VOID(Sdl, SDL_QuitSubSystem, (Uint32 flags), (flags))
ZANTIC_FORWARD(Sdl, SDL_AudioDeviceID, SDL_OpenAudioDevice, 0,
               (const char* device, int capture, const SDL_AudioSpec* desired, SDL_AudioSpec* obtained,
                int allowed),
               (device, capture, desired, obtained, allowed))
ZANTIC_FORWARD_VOID(Sdl, SDL_CloseAudioDevice, (SDL_AudioDeviceID device), (device))
ZANTIC_FORWARD_VOID(Sdl, SDL_PauseAudioDevice, (SDL_AudioDeviceID device, int pause), (device, pause))
ZANTIC_FORWARD(Sdl, int, SDL_QueueAudio, -1, (SDL_AudioDeviceID device, const void* data, Uint32 length),
               (device, data, length))
ZANTIC_FORWARD_VOID(Sdl, SDL_ClearQueuedAudio, (SDL_AudioDeviceID device), (device))

// The window presenter.
ZANTIC_FORWARD(Sdl, const char*, SDL_GetError, "the SDL2 library is missing", (void), ())
ZANTIC_FORWARD(Sdl, int, SDL_GetDisplayUsableBounds, -1, (int display, SDL_Rect* rect), (display, rect))
ZANTIC_FORWARD(Sdl, int, SDL_GetCurrentDisplayMode, -1, (int display, SDL_DisplayMode* mode), (display, mode))
ZANTIC_FORWARD(Sdl, SDL_Window*, SDL_CreateWindow, nullptr, (const char* title, int x, int y, int w, int h, Uint32 flags),
               (title, x, y, w, h, flags))
ZANTIC_FORWARD_VOID(Sdl, SDL_DestroyWindow, (SDL_Window * window), (window))
ZANTIC_FORWARD(Sdl, SDL_Renderer*, SDL_CreateRenderer, nullptr, (SDL_Window * window, int index, Uint32 flags),
               (window, index, flags))
ZANTIC_FORWARD_VOID(Sdl, SDL_DestroyRenderer, (SDL_Renderer * renderer), (renderer))
ZANTIC_FORWARD(Sdl, SDL_Texture*, SDL_CreateTexture, nullptr,
               (SDL_Renderer * renderer, Uint32 format, int access, int w, int h), (renderer, format, access, w, h))
ZANTIC_FORWARD_VOID(Sdl, SDL_DestroyTexture, (SDL_Texture * texture), (texture))
ZANTIC_FORWARD(Sdl, int, SDL_UpdateTexture, -1,
               (SDL_Texture * texture, const SDL_Rect* rect, const void* pixels, int pitch),
               (texture, rect, pixels, pitch))
ZANTIC_FORWARD(Sdl, int, SDL_RenderSetLogicalSize, -1, (SDL_Renderer * renderer, int w, int h), (renderer, w, h))
ZANTIC_FORWARD(Sdl, int, SDL_RenderSetIntegerScale, -1, (SDL_Renderer * renderer, SDL_bool on), (renderer, on))
ZANTIC_FORWARD(Sdl, int, SDL_SetRenderDrawColor, -1, (SDL_Renderer * renderer, Uint8 r, Uint8 g, Uint8 b, Uint8 a),
               (renderer, r, g, b, a))
ZANTIC_FORWARD(Sdl, int, SDL_RenderClear, -1, (SDL_Renderer * renderer), (renderer))
ZANTIC_FORWARD(Sdl, int, SDL_RenderCopy, -1,
               (SDL_Renderer * renderer, SDL_Texture* texture, const SDL_Rect* from, const SDL_Rect* to),
               (renderer, texture, from, to))
ZANTIC_FORWARD_VOID(Sdl, SDL_RenderPresent, (SDL_Renderer * renderer), (renderer))
ZANTIC_FORWARD(Sdl, int, SDL_GetRendererOutputSize, -1, (SDL_Renderer * renderer, int* w, int* h), (renderer, w, h))
ZANTIC_FORWARD(Sdl, int, SDL_RenderReadPixels, -1,
               (SDL_Renderer * renderer, const SDL_Rect* rect, Uint32 format, void* pixels, int pitch),
               (renderer, rect, format, pixels, pitch))
ZANTIC_FORWARD_VOID(Sdl, SDL_StartTextInput, (void), ())
ZANTIC_FORWARD(Sdl, Uint32, SDL_GetTicks, 0, (void), ())
ZANTIC_FORWARD(Sdl, int, SDL_PollEvent, 0, (SDL_Event * event), (event))
ZANTIC_FORWARD(Sdl, int, SDL_WaitEventTimeout, 0, (SDL_Event * event, int timeout), (event, timeout))
ZANTIC_FORWARD(Sdl, SDL_Keymod, SDL_GetModState, KMOD_NONE, (void), ())
ZANTIC_FORWARD(Sdl, int, SDL_PushEvent, -1, (SDL_Event * event), (event))  // the window's tests

ZANTIC_FORWARD(Png, int, png_image_write_to_file, 0,
               (png_imagep image, const char* file, int convert_to_8bit, const void* buffer,
                png_int_32 row_stride, const void* colormap),
               (image, file, convert_to_8bit, buffer, row_stride, colormap))
ZANTIC_FORWARD_VOID(Png, png_image_free, (png_imagep image), (image))

ZANTIC_FORWARD(X86emu, x86emu_t*, x86emu_new, nullptr, (unsigned memory, unsigned io), (memory, io))
ZANTIC_FORWARD(X86emu, x86emu_t*, x86emu_done, nullptr, (x86emu_t* emu), (emu))
ZANTIC_FORWARD_VOID(X86emu, x86emu_reset, (x86emu_t* emu), (emu))
ZANTIC_FORWARD(X86emu, unsigned, x86emu_run, 0, (x86emu_t* emu, unsigned flags), (emu, flags))
ZANTIC_FORWARD_VOID(X86emu, x86emu_stop, (x86emu_t* emu), (emu))
ZANTIC_FORWARD(X86emu, x86emu_code_handler_t, x86emu_set_code_handler, nullptr,
               (x86emu_t* emu, x86emu_code_handler_t handler), (emu, handler))
ZANTIC_FORWARD(X86emu, x86emu_intr_handler_t, x86emu_set_intr_handler, nullptr,
               (x86emu_t* emu, x86emu_intr_handler_t handler), (emu, handler))
ZANTIC_FORWARD(X86emu, x86emu_memio_handler_t, x86emu_set_memio_handler, nullptr,
               (x86emu_t* emu, x86emu_memio_handler_t handler), (emu, handler))
ZANTIC_FORWARD_VOID(X86emu, x86emu_set_seg_register, (x86emu_t* emu, sel_t* segment, u16 value),
                    (emu, segment, value))

ZANTIC_FORWARD(Termkey, TermKey*, termkey_new_abstract, nullptr, (const char* term, int flags), (term, flags))
ZANTIC_FORWARD_VOID(Termkey, termkey_destroy, (TermKey* tk), (tk))
ZANTIC_FORWARD(Termkey, size_t, termkey_push_bytes, 0, (TermKey* tk, const char* bytes, size_t length),
               (tk, bytes, length))
ZANTIC_FORWARD(Termkey, size_t, termkey_get_buffer_remaining, 0, (TermKey* tk), (tk))
ZANTIC_FORWARD(Termkey, int, termkey_get_waittime, 50, (TermKey* tk), (tk))
ZANTIC_FORWARD(Termkey, TermKeyResult, termkey_getkey, TERMKEY_RES_NONE, (TermKey* tk, TermKeyKey* key), (tk, key))
ZANTIC_FORWARD(Termkey, TermKeyResult, termkey_getkey_force, TERMKEY_RES_NONE, (TermKey* tk, TermKeyKey* key),
               (tk, key))
