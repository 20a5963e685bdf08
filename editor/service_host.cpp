/*
 * Owns the machine image, points three interrupt vectors at the editor's own addresses and answers
 * the calls made on them. A call on 62h goes straight to the picture service; 60h and 61h go to
 * handlers that draw through a console made for that one call, which writes both the machine's
 * memory and the user's view. What must last between calls lives in the host's settings. A build
 * without the service console header answers only 62h and the break query.
 */
#include "editor/service_host.h"

#include <unistd.h>

#include "editor/picture_service.h"
#include "platform/service_channel.h"

#if __has_include("editor/emulation/service_console.h")
#include "editor/emulation/machine_services.h"
#include "editor/emulation/screen_services.h"
#include "editor/emulation/service_console.h"
#include "platform/host_clock.h"
#include "platform/speaker.h"
// Without the header this name stays undefined, which #if reads as 0, so the smaller branches
// below are compiled.
#define ZTE_HOSTS_THE_SERVICES 1
#endif

namespace zantic {

namespace {
constexpr int kFirstVector = 0x60;
}  // namespace

#if ZTE_HOSTS_THE_SERVICES
// Lives as long as the host, so the display mode and tick one call sets are there for the next,
// and the speaker is not made anew for each tone.
struct ServiceHost::Settings {
  ServiceSettings services;
  HostClock clock;
  Speaker speaker{SoundMode::kAuto};  // the host's audio device, opened at the first tone
};

namespace {

// The services' console over a run: cells read from the child's screen
// memory (the PC's 80 x 25 text screen in the shared image), written there
// and on the screen the user sees.
class RunConsole final : public ServiceConsole {
 public:
  // Holds only references, so it must not outlive the machine, view, clock or speaker it is given.
  RunConsole(Machine& machine, ServiceView& view, const HostClock& clock, Speaker& speaker)
      : machine_(machine), view_(view), clock_(clock), speaker_(speaker) {}
  int Rows() const override { return 25; }
  int Columns() const override { return 80; }
  void SetCursor(int row, int column) override {
    // Clamped before both writes, so the BIOS data area and the view get the same place.
    row = std::clamp(row, 0, 24);
    column = std::clamp(column, 0, 79);
    machine_.SetCursorInBda(row, column);
    view_.SetCursor(row, column);
  }
  int CursorRow() const override { return machine_.CursorRow(); }
  int CursorColumn() const override { return machine_.CursorColumn(); }
  void SetCursorShape(uint16_t shape) override {
    machine_.Write16(kBiosDataSegment, bda::kCursorShape, shape);
    view_.SetCursorShape(shape);
  }
  void PutCell(int row, int column, uint8_t character, uint8_t attribute) override {
    if (row < 0 || row >= 25 || column < 0 || column >= 80) return;
    // Two bytes a cell, character first: cell (1, 2) is at (80 + 2) * 2 = 164, its attribute at
    // 165.
    uint16_t at = uint16_t((row * 80 + column) * 2);
    machine_.Write8(kTextScreenSegment, at, character);
    machine_.Write8(kTextScreenSegment, uint16_t(at + 1), attribute);
    view_.PutCell(row, column, character, attribute);
  }
  ServiceCell CellAt(int row, int column) const override {
    if (row < 0 || row >= 25 || column < 0 || column >= 80) return ServiceCell{};
    uint16_t at = uint16_t((row * 80 + column) * 2);
    return ServiceCell{machine_.Read8(kTextScreenSegment, at), machine_.Read8(kTextScreenSegment, uint16_t(at + 1))};
  }
  uint16_t ReadKey() override { return view_.ReadKey(); }
  bool KeyWaiting() override { return view_.KeyWaiting(); }
  bool Sound(int hertz, int milliseconds) override {
    view_.Pause(0);  // what the program showed is seen while the tone plays
    return speaker_.Play(hertz, milliseconds);
  }
  bool TakeBreak() override { return false; }
  ClockReading Now() const override { return clock_.Now(); }
  void Announce(const uint8_t*, size_t) override {}

 private:
  Machine& machine_;
  ServiceView& view_;
  const HostClock& clock_;
  Speaker& speaker_;
};

}  // namespace
#else
struct ServiceHost::Settings {};
#endif

// The machine runs on the shared image only if both creating and mapping the file succeed.
// Otherwise the descriptor is closed and set to -1, and the machine is made without a shared
// image.
ServiceHost::ServiceHost() : settings_(std::make_unique<Settings>()) {
  imageFd_ = CreateImageFile();
  if (imageFd_ >= 0) image_ = MapImageFile(imageFd_);
  if (image_ != nullptr) {
    machine_ = std::make_unique<Machine>(MachineKind::kPc, image_);
  } else {
    if (imageFd_ >= 0) ::close(imageFd_);
    imageFd_ = -1;
    machine_ = std::make_unique<Machine>(MachineKind::kPc);
  }
}

ServiceHost::~ServiceHost() {
  // The order matters: restoring the vectors writes through the machine, and the machine must be
  // gone before the memory it was given is unmapped.
  RestoreVectors();
  machine_.reset();
  UnmapImageFile(image_);
  if (imageFd_ >= 0) ::close(imageFd_);
}

// A vector takes four bytes in segment 0, offset before segment, so 60h is read from 0x180 and
// 0x182. The segment ends up in the high half of the result.
uint32_t ServiceHost::Vector(int number) const {
  const Machine& m = *machine_;
  uint16_t offset = m.Read16(0, uint16_t(number * 4));
  uint16_t segment = m.Read16(0, uint16_t(number * 4 + 2));
  return uint32_t(segment) << 16 | offset;
}

void ServiceHost::InstallVectors() {
  // A second pass would save the editor's own pointers as the ones to put back.
  if (installed_) return;
  for (int i = 0; i < 3; ++i) {
    int number = kFirstVector + i;
    saved_[size_t(i)] = Vector(number);
    // Each vector gets its own offset: FF60h, FF61h and FF62h for 60h, 61h and 62h.
    machine_->Write16(0, uint16_t(number * 4), uint16_t(kEditorHandlerOffset + i));
    machine_->Write16(0, uint16_t(number * 4 + 2), kRomSegment);
  }
  installed_ = true;
}

void ServiceHost::RestoreVectors() {
  if (!installed_) return;
  for (int i = 0; i < 3; ++i) {
    int number = kFirstVector + i;
    // Splits what Vector joined: a saved 0xF0001234 gives offset 0x1234 and segment 0xF000.
    machine_->Write16(0, uint16_t(number * 4), uint16_t(saved_[size_t(i)] & 0xFFFF));
    machine_->Write16(0, uint16_t(number * 4 + 2), uint16_t(saved_[size_t(i)] >> 16));
  }
  installed_ = false;
}

void ServiceHost::Answer(uint8_t vector, Registers& registers, ServiceView& view) {
  if (vector == 0x62) {
    AnswerPictureService(*machine_, registers);
    return;
  }
#if ZTE_HOSTS_THE_SERVICES
  // Built for each call because the view comes with the call; the settings are passed by
  // reference, so a handler's changes remain in the host.
  RunConsole console(*machine_, view, settings_->clock, settings_->speaker);
  ServiceContext context{*machine_, console, settings_->services};
  if (vector == 0x60) {
    PlaceVersionText(*machine_);
    AnswerScreenService(context, registers);
  } else if (vector == 0x61) {
    AnswerMachineService(context, registers);
  }
#else
  (void)view;
  // Until the handlers stand: the break query answers "no break"; every
  // other call returns with the registers unchanged.
  if (vector == 0x61 && registers.ah() == 0x2F) registers.set_al(0);
#endif
}

}  // namespace zantic
