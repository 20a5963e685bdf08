#include "interpreter/portfolio/pgc.h"

#include <cstdio>
#include <cstring>
#include <string_view>
#include <time.h>

#include "interpreter/builtins/eval_number.h"
#include "interpreter/builtins/eval_string.h"
#include "interpreter/core/bios_calls.h"
#include "interpreter/core/errors.h"
#include "interpreter/core/interpreter.h"
#include "interpreter/core/limits.h"
#include "interpreter/core/reentry.h"
#include "interpreter/core/statements.h"
#include "interpreter/portfolio/display.h"
#include "interpreter/portfolio/portfolio_services.h"
#include "platform/dos_names.h"
#include "platform/host_signals.h"

namespace zantic {

namespace {

constexpr double kSecondsPerDay = 86400.0;
constexpr double kTicksPerSecond = 18.2;  // the clock of TIMER

// The picture's file name: the string, with ".PGC" when it has no period.
struct PictureName {
  char text[kStringWorkingSize + 4];
  int length = 0;
};

void ReadPictureName(Interpreter& z, PictureName& name) {
  name.length = EvalString(z, name.text);
  if (std::memchr(name.text, '.', size_t(name.length)) == nullptr) {
    std::memcpy(name.text + name.length, ".PGC", 5);
    name.length += 4;
  }
}

// Service 62h with the name, zero-terminated, at DS:DX.
void CallPictureService(Interpreter& z, uint8_t function, const PictureName& name) {
  static_assert(sizeof name.text <= dseg::kServiceBufferSize);
  std::memcpy(z.ds + dseg::kServiceBuffer, name.text, size_t(name.length));
  z.ds[dseg::kServiceBuffer + name.length] = 0;
  Registers r;
  r.set_ah(function);
  r.dx = dseg::kServiceBuffer;
  CallService(z, kPictureService, r);
}

void LoadPicture(Interpreter& z, const PictureName& name) {
  if (z.run.editorMode) {
    CallPictureService(z, 0x01, name);
    return;
  }
  LcdSetAddress(z);
  if (z.host.dos == nullptr) RaiseError(z, err::kFileNotFound);
  OpenedFile opened = z.host.dos->OpenFile(std::string_view(name.text, size_t(name.length)), FileMode::kReadBinary);
  if (!opened.file) RaiseError(z, err::kFileNotFound);
  std::FILE* file = opened.file.get();
  for (int i = 0; i < 3; ++i) std::getc(file);  // the header, not looked at
  UnpackPicture([file] { return std::getc(file); },
                [&z](int p, uint8_t b) {
                  z.machine.Write8(kPortfolioGraphicsSegment, uint16_t(p), b);
                  LcdSend(z, b);
                });
}

// PGLOAD name$ (the body of PGSHOW's load too)
void RunPgload(Interpreter& z, const PictureName& name) {
  RequirePortfolio(z);
  LoadPicture(z, name);
}

// Waits `seconds` by the TIMER clock (across midnight too); Ctrl-C or a stop
// signal ends the wait early, for the main loop to act on. A look that finds
// the clock moved looks again at once, one that finds it standing pauses
// first; under a host's statement limit each look counts as a statement, so
// that a bounded run stays bounded in the longest wait.
void WaitSeconds(Interpreter& z, double seconds) {
  auto now = [&z] {
    Registers r;
    r.set_ah(0x00);
    z.machine.Interrupt(0x1A, r);
    return double(uint32_t(r.cx) << 16 | r.dx) / kTicksPerSecond;
  };
  const double start = now();
  double last = start;
  for (uint64_t looks = 1;; ++looks) {
    if (z.host.statementLimit != 0 && looks > z.host.statementLimit) throw ProcessExit{1};
    const double reading = now();
    double elapsed = reading - start;
    if (elapsed < 0) elapsed += kSecondsPerDay;
    if (!(elapsed < seconds) || BreakPending() || StopSignal() != 0) return;
    if (reading == last) {
      const timespec pause = {0, 10'000'000};  // 10 ms between looks
      nanosleep(&pause, nullptr);
    }
    last = reading;
  }
}

}  // namespace

// PGLOAD name$
void ExecPgload(Interpreter& z) {
  RequirePortfolio(z);
  PictureName name;
  ReadPictureName(z, name);
  LoadPicture(z, name);
}

// PGSAVE name$
void ExecPgsave(Interpreter& z) {
  RequirePortfolio(z);
  PictureName name;
  ReadPictureName(z, name);
  if (z.run.editorMode) {
    CallPictureService(z, 0x02, name);
    return;
  }
  if (z.host.dos == nullptr) RaiseError(z, err::kDiskFull);
  OpenedFile opened = z.host.dos->OpenFile(std::string_view(name.text, size_t(name.length)), FileMode::kWriteBinary);
  if (!opened.file) RaiseError(z, err::kDiskFull);
  uint8_t picture[kPictureBytes];
  for (int i = 0; i < kPictureBytes; ++i) picture[i] = z.machine.Read8(kPortfolioGraphicsSegment, uint16_t(i));
  uint8_t packed[kMaxPackedPicture];
  size_t length = PackPicture(picture, packed);
  bool written = std::fwrite(packed, 1, length, opened.file.get()) == length;
  written = std::fflush(opened.file.get()) == 0 && written;
  if (!written) RaiseError(z, err::kDiskFull);
}

// PGSHOW name$, seconds: the picture on video mode 6 until a key (seconds 0)
// or the time has passed, then the mode as it was
void ExecPgshow(Interpreter& z) {
  PictureName name;
  ReadPictureName(z, name);
  Expect(z, ',');
  Real seconds = EvalNumber(z);
  uint8_t mode = VideoMode(z);
  SetVideoMode(z, 6);
  RunPgload(z, name);
  if (seconds == 0) {
    ReadKey(z);
    FlushKeyboard(z);
  } else {
    WaitSeconds(z, double(seconds));
  }
  SetVideoMode(z, mode);
}

}  // namespace zantic
