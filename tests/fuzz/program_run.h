// One whole program run for the fuzz targets, as `zantic PROG.BAS` runs it:
// the loader, the line scan, the main loop, every statement and the
// Portfolio services in-process. The input is the program file, then, after
// its first zero byte (which ends a program text anyway), the keys typed, one
// byte a key. C: is a private folder emptied before each run; the keys may be
// followed by files put into it first, each as kFileMarker, its name (under
// C:, "/" between folders), a line end and its bytes. Nothing waits
// in real time: the clock is virtual (each reading 100 ms on), a sound returns
// at once, and the main loop, the waits on the clock and machine code are
// held to a few thousand steps, so a loop without end is a short run, not a
// hang. The printer file and the screen dump go to C: too. Any crash,
// sanitizer report or hang is a finding.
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
#include <string_view>
#include <vector>

#include "editor/emulation/in_process_services.h"
#include "interpreter/builtins/files.h"
#include "interpreter/core/interpreter.h"
#include "interpreter/core/main_loop.h"
#include "platform/bios_services.h"
#include "platform/dos_names.h"
#include "platform/host_clock.h"
#include "platform/host_keyboard.h"
#include "platform/printer.h"
#include "platform/screen_dump.h"
#include "platform/speaker.h"
#include "platform/terminal_presenter.h"

namespace zantic::fuzzing {

namespace fs = std::filesystem;

// Large enough for every case-table program, small enough to run quickly.
constexpr size_t kMaxProgramInput = 32 * 1024;
constexpr uint64_t kProgramStatementLimit = 20000;
// Per CALL: a loop of a few hundred turns still ends, and a program that
// calls broken code again and again (ON ERROR around a CALL) stays within
// about 40 million instructions a run.
constexpr uint64_t kProgramInstructionLimit = 2000;
// More than a tick of the BIOS clock (about 55 ms), so that every reading
// of the TIMER clock finds it moved.
constexpr int64_t kVirtualClockStepMs = 100;

// Leads each file after the keys (a zero and FFh: no typed keys look so).
constexpr std::string_view kFileMarker{"\0\xFF" "FILE ", 7};
constexpr size_t kMaxFiles = 16;

struct ProgramSetup {
  MachineKind machine = MachineKind::kPc;
  std::vector<std::string> switches;  // before the program's name
  bool launcherMarker = false;
  // False: no program name on the command line (the remembered program of
  // C:\SYSTEM\PERMDATA.DAT runs, from the files given).
  bool programName = true;
  // The terminal presenter (its screen view, to /dev/null) in place of the
  // stream presenter, and the screen as a picture too.
  bool terminal = false;
};

// C: of the runs: a folder of this process, gone again when it exits.
inline const std::string& ProgramScratch() {
  struct Folder {
    std::string path;
    Folder() {
      char name[] = "/tmp/zantic-fuzz-program-XXXXXX";
      const char* made = ::mkdtemp(name);
      path = made ? made : "/tmp/zantic-fuzz-program";
    }
    ~Folder() {
      std::error_code error;
      fs::remove_all(path, error);
    }
  };
  static const Folder folder;
  return folder.path;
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

// A file's name under C:, "/" between its folders; no way out of the folder.
inline bool SafeFileName(std::string_view name) {
  if (name.empty() || name.size() > 64 || name.front() == '/') return false;
  for (char c : name) {
    if (c == '\0' || c == '\\') return false;
  }
  for (const auto& part : fs::path(name)) {
    if (part == ".." || part == ".") return false;
  }
  return true;
}

// Puts the files of `text` (kFileMarker, a name, a line end, the bytes, ...)
// into C:.
inline void PutFiles(std::string_view text) {
  size_t at = 0;
  for (size_t count = 0; at < text.size() && count < kMaxFiles; ++count) {
    at += kFileMarker.size();
    size_t end = text.find(kFileMarker, at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view file = text.substr(at, end - at);
    at = end;
    size_t lineEnd = file.find('\n');
    if (lineEnd == std::string_view::npos || !SafeFileName(file.substr(0, lineEnd))) continue;
    fs::path path = fs::path(ProgramScratch()) / std::string(file.substr(0, lineEnd));
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) continue;
    std::string_view bytes = file.substr(lineEnd + 1);
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
  }
}

inline void RunProgram(const uint8_t* data, size_t size, const ProgramSetup& setup) {
  if (size > kMaxProgramInput) return;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t zero = input.find('\0');
  const size_t programLength = zero == std::string_view::npos ? size : zero;
  std::vector<uint8_t> program(data, data + programLength);
  EmptyProgramScratch();
  size_t keysEnd = size;
  if (zero != std::string_view::npos) {
    keysEnd = input.find(kFileMarker, zero + 1);
    if (keysEnd == std::string_view::npos) keysEnd = size;
    PutFiles(input.substr(keysEnd));
  }

  const int screen = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  const int keys = zero != std::string_view::npos ? KeysFile(data + zero + 1, keysEnd - zero - 1)
                                                  : ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  {
    Machine machine(setup.machine);
    Console console(machine, setup.terminal ? MakeTerminalPresenter(screen, machine) : MakeStreamPresenter(screen));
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
      if (fromCommandLine && setup.programName) {
        if (program.empty()) return std::fopen("/dev/null", "rb");
        return fmemopen(program.data(), program.size(), "rb");
      }
      return dos->OpenFile(name, FileMode::kReadBinary).file.release();
    };
    // The printer file and both screen dumps in C:, as zantic makes them.
    Printer printer("", &*dos, ReadPrinterHandle(machine));
    host.printer = &printer;
    InstallPrintScreen(machine, console, printer);
    // (The picture costs a run many times over: only with the terminal.)
    ScreenDump screenDump({ProgramScratch() + "/SCREEN.TXT", setup.terminal ? ProgramScratch() + "/SCREEN.PNG" : ""});
    host.atRunEnd = [&screenDump, &machine] { screenDump.Take(machine); };
    Interpreter z(host);
    z.interpreterPath = "zantic";
    z.arguments = setup.switches;
    if (setup.programName) z.arguments.push_back("PROG.BAS");
    RunInterpreter(z);
    CloseAllFiles(z);
    screenDump.Take(machine);
    console.Finish(!z.run.editorMode);
  }
  ::close(screen);
  ::close(keys);
}

}  // namespace zantic::fuzzing
