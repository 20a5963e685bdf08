// The loader and the line-number scan over any program file whatsoever: a
// numbered error or a loaded program, never a crash or a read out of bounds.
#include <cstdio>

#include "fuzz_harness.h"
#include "interpreter/core/program_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zantic;
  fuzzing::Harness h;
  std::FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (file == nullptr) return 0;
  try {
    LoadProgramFrom(*h.z, file);
    if (h.z->program.length > kMaxProgramLength) __builtin_trap();
    // Two zero bytes end the text.
    if (h.z->ds[uint16_t(h.z->program.start + h.z->program.length)] != 0) __builtin_trap();
    ScanLineNumbers(*h.z);
  } catch (const ProcessExit&) {
  } catch (const StatementRestart&) {
  }
  std::fclose(file);
  return 0;
}
