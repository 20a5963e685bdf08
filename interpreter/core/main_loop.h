// Start-up, the command line and the main loop: the interpreter's entry
// point and its heart, with the re-entry points and the end of the program.
#pragma once

#include <string>
#include <vector>

namespace zantic {

struct Interpreter;

// The switches of the DOS command line, every argument compared without
// regard to case; the first other non-empty argument is the program file.
struct CommandLine {
  bool trace = false;      // -T
  bool portfolio = false;  // -E
  bool switchOff = false;  // -P
  bool editor = false;     // -ZTE
  std::string fileName;
};
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The banner line, without its line end.
extern const char kBanner[];

// Runs the interpreter over `arguments` (the DOS command line after the
// interpreter's own name) to the end of the program; the exit status.
int RunInterpreter(Interpreter& z);

// The end of the program (END, SYSTEM, the end of the text): the end
// sequence, then exit status 0. Never returns.
[[noreturn]] void EndProgram(Interpreter& z);
// Exit with status n: the saved video mode restored first. Never returns.
[[noreturn]] void ExitInterpreter(Interpreter& z, int status);

}  // namespace zantic
