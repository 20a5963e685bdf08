// Whole programs over any bytes: the loader, the line scan, the main loop and
// every statement, as `zantic PROG.BAS` runs them. The input is the program
// file, then, after its first zero byte (which ends a program text anyway),
// the keys typed, one byte a key. C: is a private folder emptied before each
// run; machine code and the main loop are held to a few thousand steps, so a
// loop without end is a short run, not a hang. Any crash, sanitizer report or
// hang is a finding.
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

namespace {

namespace fs = std::filesystem;

// Large enough for every case-table program, small enough to run quickly.
constexpr size_t kMaxInput = 32 * 1024;
constexpr uint64_t kStatementLimit = 20000;
constexpr uint64_t kInstructionLimit = 20000;

const std::string& Scratch() {
  static const std::string folder = [] {
    char name[] = "/tmp/zantic-fuzz-program-XXXXXX";
    const char* made = ::mkdtemp(name);
    return std::string(made ? made : "/tmp/zantic-fuzz-program");
  }();
  return folder;
}

// What an earlier run left in C: goes, so that each run starts alike.
void EmptyScratch() {
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(Scratch(), error)) {
    fs::remove_all(entry.path(), error);
  }
}

// The keys as a file the pipe keyboard reads to its end.
int KeysFile(const uint8_t* keys, size_t length) {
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zantic;
  if (size > kMaxInput) return 0;
  const auto* zero = static_cast<const uint8_t*>(std::memchr(data, 0, size));
  const size_t programLength = zero ? size_t(zero - data) : size;
  std::vector<uint8_t> program(data, data + programLength);
  EmptyScratch();

  const int screen = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  const int keys = zero ? KeysFile(zero + 1, size - programLength - 1) : ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  {
    Machine machine(MachineKind::kPc);
    Console console(machine, MakeStreamPresenter(screen));
    std::unique_ptr<HostKeyboard> keyboard = MakePipeKeyboard(keys);
    HostClock clock;
    clock.SetStart("1995-07-04T12:00:00");
    std::optional<DosFileSystem> dos = DosFileSystem::Create(DefaultDriveMap(Scratch()), nullptr);
    if (!dos) __builtin_trap();
    BiosDevices devices;
    devices.console = &console;
    devices.keyboard = keyboard.get();
    devices.clock = &clock;
    devices.dos = &*dos;
    InstallBiosServices(machine, devices);
    Speaker speaker(SoundMode::kOff);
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
    host.cpuLimit = kInstructionLimit;
    host.statementLimit = kStatementLimit;
    host.openProgram = [&](const char* name, bool fromCommandLine) -> std::FILE* {
      if (fromCommandLine) {
        if (program.empty()) return std::fopen("/dev/null", "rb");
        return fmemopen(program.data(), program.size(), "rb");
      }
      return dos->OpenFile(name, FileMode::kReadBinary).file.release();
    };
    Interpreter z(host);
    z.interpreterPath = "zantic";
    z.arguments = {"PROG.BAS"};
    RunInterpreter(z);
    CloseAllFiles(z);
    console.Finish(true);
  }
  ::close(screen);
  ::close(keys);
  return 0;
}
