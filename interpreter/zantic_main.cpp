// zantic: the interpreter. This thin main sets up the emulated machine and
// the host console, decides who answers the Portfolio services, and runs the
// interpreter over the DOS command line. Built as zantic-trace, it chooses
// the trace build's profile at start-up.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "editor/emulation/in_process_services.h"
#include "interpreter/builtins/files.h"
#include "interpreter/core/errors.h"
#include "interpreter/core/interpreter.h"
#include "interpreter/core/main_loop.h"
#include "platform/bios_services.h"
#include "platform/console.h"
#include "platform/exit_keys.h"
#include "platform/host_clock.h"
#include "platform/host_keyboard.h"
#include "platform/host_settings.h"
#include "platform/host_signals.h"
#include "platform/terminal_presenter.h"
#include "platform/window_presenter.h"
#include "platform/printer.h"
#include "platform/screen_dump.h"
#include "platform/serial_port.h"
#include "platform/service_channel.h"
#include "platform/speaker.h"

extern char** environ;

namespace {

#ifdef ZANTIC_TRACE_BUILD
constexpr bool kTraceBuild = true;
#else
constexpr bool kTraceBuild = false;
#endif

// The program file named on the command line may be a host path (it holds
// a "/"), whose last part is matched without regard to case; every other
// name is a DOS name.
std::FILE* OpenProgramFile(zantic::DosFileSystem& dos, const char* name, bool fromCommandLine) {
  if (fromCommandLine && std::strchr(name, '/') != nullptr) {
    std::optional<std::string> path = zantic::MatchHostFileName(name);
    struct stat info;
    if (!path || ::stat(path->c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return nullptr;
    return std::fopen(path->c_str(), "rb");
  }
  zantic::OpenedFile opened = dos.OpenFile(name, zantic::FileMode::kReadBinary);
  return opened.file.release();
}

// What was tried for a program file that is not there, for the note on
// standard error beside "File Not Found".
std::string DescribeMissingProgram(const zantic::DosFileSystem& dos, const char* name, bool fromCommandLine) {
  std::string path;
  if (fromCommandLine && std::strchr(name, '/') != nullptr) {
    path = name;
    if (path[0] != '/') {
      char cwd[4096];
      if (::getcwd(cwd, sizeof cwd) != nullptr) path = std::string(cwd) + "/" + path;
    }
  } else {
    path = dos.Resolve(name, zantic::NamePurpose::kMayBeNew).path;
    if (path.empty()) path = dos.Resolve(".", zantic::NamePurpose::kExisting).path + "/" + name;
  }
  size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
  return "no file " + file + " in " + folder +
         " (names match without regard to case; \".BAS\" is added when the name has no \".\")";
}

#if defined(__clang__)
constexpr char kCompiler[] = "clang " __clang_version__;
#elif defined(__GNUC__)
constexpr char kCompiler[] = "gcc " __VERSION__;
#else
constexpr char kCompiler[] = "unknown";
#endif

#ifndef ZANTIC_COMMIT
#define ZANTIC_COMMIT "unknown"
#endif
#ifndef ZANTIC_VERSION
#define ZANTIC_VERSION "4.91"
#endif

}  // namespace

int main(int argc, char** argv) {
  using namespace zantic;
  const Profile& profile = kTraceBuild ? kTraceProfile : kZanticProfile;
  const char* tool = kTraceBuild ? "zantic-trace" : "zantic";
  // Run from zte: the machine's image is the editor's shared file (taken out
  // of the environment before the settings are read from it).
  std::optional<HandedChannel> channel = TakeHandedChannel();
  ParsedCommandLine line = ParseHostCommandLine(argc, argv, environ);
  if (line.help) {
    std::fputs(kTraceBuild ? kTraceHelp : kInterpreterHelp, stdout);
    return 0;
  }
  if (line.version) {
    std::printf("%s\nversion %s, commit %s, compiler %s\n", profile.banner, profile.versionText, ZANTIC_COMMIT,
                kCompiler);
    return 0;
  }
  if (line.problem.empty() && !kTraceBuild && line.settings.traceSettingGiven) {
    line.problem = "--trace-speed or --trace-level (zantic-trace's own)";
  }
  if (!line.problem.empty()) {
    std::fprintf(stderr, "%s: cannot use the setting %s (see %s --help)\n", tool, line.problem.c_str(), tool);
    return 2;
  }

  InstallSignalHandlers();
  Machine machine = channel ? Machine(line.settings.machine, channel->image) : Machine(line.settings.machine);
  // The window when the screen setting asks for it and a display can show
  // it; else the terminal presenter when standard output is a terminal (its
  // stream form only when the terminal cannot place its cursor), the stream
  // presenter otherwise (or as the screen setting says).
  const std::string& screen = line.settings.screen;
  WindowScreen window;
  if (screen == "window") {
    std::string problem;
    window = OpenWindowScreen(machine, WindowOptions{line.settings.windowCloseAtEnd, 0}, &problem);
    if (!window.presenter) {
      std::fprintf(stderr, "%s: %s: the screen is shown %s\n", tool, problem.c_str(),
                   ::isatty(STDOUT_FILENO) ? "on the terminal" : "on standard output");
    }
  }
  bool terminal = screen == "terminal" || ((screen == "auto" || screen == "window") && ::isatty(STDOUT_FILENO));
  bool placesCursor = screen == "terminal" || TerminalCanPlaceCursor(std::getenv("TERM"));
  std::unique_ptr<Presenter> presenter =
      window.presenter  ? std::move(window.presenter)
      : terminal        ? MakeTerminalPresenter(STDOUT_FILENO, machine, placesCursor)
                        : MakeStreamPresenter(STDOUT_FILENO,
                                              line.settings.streamUtf8 ? StreamForm::kUtf8 : StreamForm::kExact);
  Console console(machine, std::move(presenter));
  std::unique_ptr<HostKeyboard> keyboard = window.keyboard           ? std::move(window.keyboard)
                                           : ::isatty(STDIN_FILENO) ? MakeTerminalKeyboard(STDIN_FILENO)
                                                                    : MakePipeKeyboard(STDIN_FILENO);
  HostClock clock;
  if (!line.settings.clock.empty() && !clock.SetStart(line.settings.clock)) {
    std::fprintf(stderr, "%s: cannot read the clock setting %s\n", tool, line.settings.clock.c_str());
    return 2;
  }
  char cwd[4096];
  if (::getcwd(cwd, sizeof cwd) == nullptr) {
    std::fprintf(stderr, "%s: cannot read the current folder\n", tool);
    return 2;
  }
  DriveMap drives = DefaultDriveMap(cwd);
  for (const auto& [letter, folder] : line.settings.drives) drives.hostFolders[size_t(letter - 'A')] = folder;
  std::string problem;
  std::optional<DosFileSystem> dos = DosFileSystem::Create(drives, &problem);
  if (!dos) {
    std::fprintf(stderr, "%s: %s\n", tool, problem.c_str());
    return 2;
  }
  // COM1 from the serial setting: a host serial device or a new pseudo-terminal.
  std::unique_ptr<SerialPort> serial;
  if (!line.settings.serial.empty()) {
    serial = SerialPort::Open(line.settings.serial, &problem);
    if (!serial) {
      std::fprintf(stderr, "%s: %s\n", tool, problem.c_str());
      return 2;
    }
    if (!serial->peerName().empty()) {
      std::fprintf(stderr, "%s: serial port COM1 is %s\n", tool, serial->peerName().c_str());
    }
  }
  // The speaker of the sound services, recording into the WAV file when asked.
  Speaker speaker(line.settings.sound == "off" ? SoundMode::kOff : SoundMode::kAuto);
  if (!line.settings.wav.empty() && !speaker.RecordTo(line.settings.wav, &problem)) {
    std::fprintf(stderr, "zantic: %s\n", problem.c_str());
    return 2;
  }
  BiosDevices devices;
  devices.console = &console;
  devices.keyboard = keyboard.get();
  devices.clock = &clock;
  devices.dos = &*dos;
  devices.serial = serial.get();
  if (machine.IsPortfolio()) {
    devices.dosMajor = 2;
    devices.dosMinor = 11;
  }
  InstallBiosServices(machine, devices);
  // The Portfolio services answered here, over this process's console; when
  // nobody sees the screen, a message window's text also goes to standard error.
  InProcessDevices services;
  services.console = &console;
  services.keyboard = keyboard.get();
  services.clock = &clock;
  services.speaker = &speaker;
  services.announceMessages = !terminal;
  // The trace build's log is kept a few kilobytes at a time; anything else
  // written to standard error during the run lets it out first, so that a
  // log of the run stays in order.
  TraceState* traceLog = nullptr;
  auto flushTraceLog = [&traceLog] {
    if (traceLog) FlushTraceLog(*traceLog);
  };
  services.beforeAnnounce = flushTraceLog;
  InstallInProcessServices(machine, services);
  // Run from zte: the editor answers 60h, 61h and 62h over its channel.
  if (channel) {
    InstallChannelServices(machine, channel->socketFd, terminal ? STDOUT_FILENO : -1, [&console] { console.Flush(); },
                           [&console] { console.presenter().ScreenChanged(); console.Flush(); });
  }

  Host host;
  host.profile = &profile;
  host.dos = &*dos;
  host.launcherMarker = line.settings.launcher;
  host.machine = &machine;
  host.console = &console;
  host.keyboard = keyboard.get();
  host.cpuLimit = uint64_t(line.settings.cpuLimit);
  host.openProgram = [&dos](const char* name, bool fromCommandLine) {
    return OpenProgramFile(*dos, name, fromCommandLine);
  };
  host.describeMissing = [&dos](const char* name, bool fromCommandLine) {
    return DescribeMissingProgram(*dos, name, fromCommandLine);
  };
  host.note = [tool, flushTraceLog](const std::string& text) {
    flushTraceLog();
    std::fprintf(stderr, "%s: %s\n", tool, text.c_str());
  };
  host.banner = line.settings.banner;
  // The printer channel, chosen from the equipment word once the machine is set up.
  Printer printer(line.settings.printer, &*dos, ReadPrinterHandle(machine));
  host.printer = &printer;
  InstallPrintScreen(machine, console, printer);
  // The screen dumps, taken when the run ends (before the video mode is given
  // back) or, for a run that never started, after it.
  ScreenDump screenDump({line.settings.screenText, line.settings.screenPng});
  host.atRunEnd = [&screenDump, &machine] { screenDump.Take(machine); };
  Interpreter interpreter(host);
  if (profile.panes) {
    SetTraceStart(interpreter.trace, line.settings.traceSpeed, line.settings.traceLevel);
    // Off a terminal the panes live in the screen memory: the trace goes
    // to standard error as well, a line each.
    interpreter.trace.logToStandardError = !terminal;
    traceLog = &interpreter.trace;
  }
  interpreter.interpreterPath = argv[0];
  interpreter.arguments = line.dosArguments;
  int status = RunInterpreter(interpreter);
  FlushTraceLog(interpreter.trace);
  CloseAllFiles(interpreter);  // the files still open are written out
  screenDump.Take(machine);
  console.Finish(!interpreter.run.editorMode);
  // At a terminal the report is followed by the line it points into.
  if (status == 1 && !interpreter.run.editorMode && ::isatty(STDERR_FILENO)) {
    std::string source = ReportedSourceLine(interpreter);
    if (!source.empty()) {
      std::fprintf(stderr, "%s: %s, line %d:\n%s", tool, interpreter.program.fileName.c_str(),
                   int(interpreter.error.currentLine), source.c_str());
    }
  }
  // Output that could not be written: a reader that went away ends the run
  // as SIGPIPE would, without a word; any other failure is told.
  if (int error = console.presenter().WriteError()) {
    if (error != EPIPE) std::fprintf(stderr, "%s: cannot write to standard output: %s\n", tool, std::strerror(error));
    if (status == 0) status = error == EPIPE ? 128 + SIGPIPE : 1;
  }
  // Under the program editor the keys left are the editor's (it reads the
  // last number on the screen as the error's offset): they stay in the
  // machine. Otherwise they are for DOS, once the terminal is given back.
  if (interpreter.run.editorMode) return status;
  std::vector<uint16_t> keysLeft = TakeKeysLeft(machine);
  keyboard.reset();
  return HandOverKeys(keysLeft, line.settings.exitCommand, status, stderr);
}
