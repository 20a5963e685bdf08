// Host settings: what stands on Linux where the original machines had their
// hardware and their configuration. They come from environment variables
// ZANTIC_NAME and from --name=value options given before the program name;
// the DOS command line of the program never sees them.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/exit_keys.h"
#include "platform/machine.h"

namespace zantic {

struct HostSettings {
  MachineKind machine = MachineKind::kPc;
  std::map<char, std::string> drives;  // drive letter -> host folder (C: the start folder)
  std::string printer;                 // a file, or "|command" to pipe into
  std::string serial;                  // a host serial device, or "pty"
  std::string clock;                   // start time YYYY-MM-DDTHH:MM:SS
  std::string screen = "auto";         // auto, stream, terminal or window
  bool windowCloseAtEnd = false;       // --window-close=end: the window closes when the run ends
  std::string screenText;              // the text screen written here when the run ends
  std::string screenPng;               // a PNG of the screen written here when the run ends
  long long cpuLimit = 100000000;      // instructions one CALL may run
  bool launcher = false;               // the launcher marker "RA" at the keyboard vector
  ExitCommandMode exitCommand = ExitCommandMode::kShow;  // the keys left for DOS
  std::string sound = "auto";          // auto (the host's audio device when there is one) or off
  std::string wav;                     // a WAV file recording every tone and silence
  // zantic-trace only: the trace speed '0'..'9' and level 1..3 (A, B, C) to
  // start with; given to zantic, they are a setting it cannot use.
  char traceSpeed = '4';
  int traceLevel = 3;
  bool traceSettingGiven = false;
  bool banner = true;                  // the banner line at start (off for pipelines)
  bool streamUtf8 = false;             // the stream presenter writes code page 437 as UTF-8
};

struct ParsedCommandLine {
  HostSettings settings;
  std::vector<std::string> dosArguments;  // the words after the host options
  bool help = false;
  bool version = false;
  std::string problem;  // a setting that could not be read, for the message
};

// Reads the ZANTIC_* environment, then the --name=value options at the
// front of argv (from index 1); the rest is the DOS command line.
ParsedCommandLine ParseHostCommandLine(int argc, char** argv, char** environment);

// The text of --help for the interpreter and for its trace build.
extern const char kInterpreterHelp[];
extern const char kTraceHelp[];

}  // namespace zantic
