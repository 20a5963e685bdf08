// The screen dumps: when the run ends, the emulated screen as it then stands
// is written to host files for users and for tests. The text dump holds the
// characters of the text screen memory at B800, one line per row (25 on a
// PC, 8 on a Portfolio), each up to its last character that is neither a
// space nor NUL, code page 437 as UTF-8, NUL as a space, each line ended by
// one LF; the attributes are left out. The PNG dump is the picture of the
// screen, graphics or text (screen_picture.h).
#pragma once

#include <string>

#include "platform/machine.h"

namespace zantic {

// The text dump of the machine's text screen memory.
std::string ScreenText(const Machine& machine);

// A PNG of the screen (screen_picture.h): 8-bit grey on the Portfolio, RGB
// on a PC. False when the file cannot be written.
bool WriteScreenPng(const Machine& machine, const std::string& path);

// Where the dumps go; an empty name writes no dump.
struct ScreenDumpFiles {
  std::string text;  // --screen-text
  std::string png;   // --screen-png
};

// Takes the dumps once, at the first call (the moment the run ends, before
// the interpreter gives back the video mode); later calls do nothing. A file
// that cannot be written is said on standard error.
class ScreenDump {
 public:
  explicit ScreenDump(ScreenDumpFiles files) : files_(std::move(files)) {}
  void Take(const Machine& machine);

 private:
  ScreenDumpFiles files_;
  bool taken_ = false;
};

}  // namespace zantic
