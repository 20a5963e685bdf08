// Whole programs over any bytes on the PC machine, without switches: the
// input is the program file, a zero byte, the keys typed and files for C:
// (program_run.h).
#include "tests/fuzz/program_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zantic::fuzzing::RunProgram(data, size, {});
  return 0;
}
