// A whole interpreter for the fuzz targets: a PC machine with its services,
// the screen to /dev/null, no keys (reads end with error 62), C: in a
// private temporary folder.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <string>

#include "editor/emulation/in_process_services.h"
#include "interpreter/core/interpreter.h"
#include "interpreter/core/reentry.h"
#include "platform/bios_services.h"
#include "platform/dos_names.h"
#include "platform/host_clock.h"
#include "platform/host_keyboard.h"

namespace zantic::fuzzing {

inline std::string ScratchFolder() {
  static std::string folder = [] {
    char name[] = "/tmp/zantic-fuzz-XXXXXX";
    const char* made = ::mkdtemp(name);
    return std::string(made ? made : "/tmp");
  }();
  return folder;
}

struct Harness {
  Machine machine{MachineKind::kPc};
  int devNull = ::open("/dev/null", O_RDWR);
  Console console{machine, MakeStreamPresenter(devNull)};
  std::unique_ptr<HostKeyboard> keyboard = MakePipeKeyboard(devNull);
  HostClock clock;
  Speaker speaker{SoundMode::kOff};
  std::optional<DosFileSystem> dos = DosFileSystem::Create(DefaultDriveMap(ScratchFolder()), nullptr);
  Host host;
  std::optional<Interpreter> z;

  Harness() {
    BiosDevices devices;
    devices.console = &console;
    devices.keyboard = keyboard.get();
    devices.clock = &clock;
    InstallBiosServices(machine, devices);
    InProcessDevices services;
    services.console = &console;
    services.keyboard = keyboard.get();
    services.clock = &clock;
    services.speaker = &speaker;
    InstallInProcessServices(machine, services);
    host.machine = &machine;
    host.console = &console;
    host.keyboard = keyboard.get();
    host.dos = dos ? &*dos : nullptr;
    z.emplace(host);
  }
  ~Harness() { ::close(devNull); }

  // Puts `text` into the heap as the program text; false when it cannot fit.
  bool Load(const uint8_t* data, size_t size) {
    if (size > 0xC000) return false;
    uint16_t block = Allocate(z->heap, uint32_t(size + 5));
    if (block == 0) return false;
    std::memcpy(z->ds + block, data, size);
    z->program.start = block;
    z->program.length = uint32_t(size);
    z->textPosition = block;
    return true;
  }
};

}  // namespace zantic::fuzzing
