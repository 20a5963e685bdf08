// Whole programs over any bytes in Portfolio mode: display, graphics, PGC,
// sound, system integration and the Portfolio services in-process. The
// first byte chooses the machine and the switches (program_setup.h), the rest
// is as for fuzz_program: the program file, a zero byte, the keys typed and
// files for C:.
#include "tests/fuzz/program_run.h"
#include "tests/fuzz/program_setup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zantic::fuzzing;
  if (size == 0) return 0;
  const uint8_t bits = data[0];
  ProgramSetup setup;
  setup.machine = bits & kSetupPortfolio ? zantic::MachineKind::kPortfolio : zantic::MachineKind::kPc;
  if (bits & kSetupE || !(bits & kSetupPortfolio)) setup.switches.push_back("-E");
  if (bits & kSetupT) setup.switches.push_back("-T");
  if (bits & kSetupP) setup.switches.push_back("-P");
  if (bits & kSetupZte) setup.switches.push_back("-ZTE");
  setup.launcherMarker = bits & kSetupLauncher;
  setup.programName = !(bits & kSetupNoName);
  setup.terminal = bits & kSetupTerminal;
  RunProgram(data + 1, size - 1, setup);
  return 0;
}
