// One whole program run for the fuzz targets, as `zantic PROG.BAS` runs it:
// the loader, the line scan, the main loop, every statement and the
// Portfolio services in-process. The input is the program file, then, after
// its first zero byte (which ends a program text anyway), the keys typed, one
// byte a key. C: is a private folder emptied before each run. Nothing waits
// in real time: the clock is virtual (each reading 100 ms on), a sound returns
// at once, and the main loop, the waits on the clock and machine code are
// held to a few thousand steps, so a loop without end is a short run, not a
// hang. Any crash, sanitizer report or hang is a finding.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "editor/emulation/in_process_services.h"
#include "interpreter/builtins/files.h"
#include "interpreter/core/interpreter.h"
#include "interpreter/core/main_loop.h"
#include "platform/bios_services.h"
#include "platform/dos_names.h"
#include "platform/host_clock.h"
#include "platform/host_keyboard.h"
#include "platform/speaker.h"

namespace zantic::fuzzing {

namespace fs = std::filesystem;

// Large enough for every case-table program, small enough to run quickly.
constexpr size_t kMaxProgramInput = 32 * 1024;
constexpr uint64_t kProgramStatementLimit = 20000;
constexpr uint64_t kProgramInstructionLimit = 20000;
// More than a tick of the BIOS clock (about 55 ms), so that every reading
// of the TIMER clock finds it moved.
constexpr int64_t kVirtualClockStepMs = 100;

struct ProgramSetup {
  MachineKind machine = MachineKind::kPc;
  std::vector<std::string> switches;  // before the program's name
  bool launcherMarker = false;
};

inline const std::string& ProgramScratch() {
  static const std::string folder = [] {
    char name[] = "/tmp/zantic-fuzz-program-XXXXXX";
    const char* made = ::mkdtemp(name);
    return std::string(made ? made : "/tmp/zantic-fuzz-program");
  }();
  return folder;
}

// What an earlier run left in C: goes, so that each run starts alike.
inline void EmptyProgramScratch() {
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(ProgramScratch(), error)) {
    fs::remove_all(entry.path(), error);
  }
}

// The keys as a file the pipe keyboard reads to its end.
inline int KeysFile(const uint8_t* keys, size_t length) {
  int fd = ::memfd_create("keys", MFD_CLOEXEC);
  if (fd < 0) return ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  size_t written = 0;
  while (written < length) {
    ssize_t n = ::write(fd, keys + written, length - written);
    if (n <= 0) break;
    written += size_t(n);
  }
  ::lseek(fd, 0, SEEK_SET);
  return fd;
}

inline void RunProgram(const uint8_t* data, size_t size, const ProgramSetup& setup) {
  if (size > kMaxProgramInput) return;
  const auto* zero = static_cast<const uint8_t*>(std::memchr(data, 0, size));
  const size_t programLength = zero ? size_t(zero - data) : size;
  std::vector<uint8_t> program(data, data + programLength);
  EmptyProgramScratch();

  const int screen = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  const int keys = zero ? KeysFile(zero + 1, size - programLength - 1) : ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  {
    Machine machine(setup.machine);
    Console console(machine, MakeStreamPresenter(screen));
    std::unique_ptr<HostKeyboard> keyboard = MakePipeKeyboard(keys);
    HostClock clock;
    if (!clock.SetVirtual("1995-07-04T12:00:00", kVirtualClockStepMs)) __builtin_trap();
    std::optional<DosFileSystem> dos = DosFileSystem::Create(DefaultDriveMap(ProgramScratch()), nullptr);
    if (!dos) __builtin_trap();
    BiosDevices devices;
    devices.console = &console;
    devices.keyboard = keyboard.get();
    devices.clock = &clock;
    devices.dos = &*dos;
    if (machine.IsPortfolio()) {
      devices.dosMajor = 2;
      devices.dosMinor = 11;
    }
    InstallBiosServices(machine, devices);
    Speaker speaker(SoundMode::kInstant);
    InProcessDevices services;
    services.console = &console;
    services.keyboard = keyboard.get();
    services.clock = &clock;
    services.speaker = &speaker;
    InstallInProcessServices(machine, services);

    Host host;
    host.machine = &machine;
    host.console = &console;
    host.keyboard = keyboard.get();
    host.dos = &*dos;
    host.launcherMarker = setup.launcherMarker;
    host.cpuLimit = kProgramInstructionLimit;
    host.statementLimit = kProgramStatementLimit;
    host.openProgram = [&](const char* name, bool fromCommandLine) -> std::FILE* {
      if (fromCommandLine) {
        if (program.empty()) return std::fopen("/dev/null", "rb");
        return fmemopen(program.data(), program.size(), "rb");
      }
      return dos->OpenFile(name, FileMode::kReadBinary).file.release();
    };
    Interpreter z(host);
    z.interpreterPath = "zantic";
    z.arguments = setup.switches;
    z.arguments.push_back("PROG.BAS");
    RunInterpreter(z);
    CloseAllFiles(z);
    console.Finish(!z.run.editorMode);
  }
  ::close(screen);
  ::close(keys);
}

}  // namespace zantic::fuzzing
