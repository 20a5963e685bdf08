// The first byte of an input of fuzz_program_portfolio: the machine and the
// interpreter's switches of the run, a bit each. The case runner's
// --write-setup-seeds writes it from a case's host-args and args.
#pragma once

#include <cstdint>

namespace zantic::fuzzing {

enum SetupBit : uint8_t {
  kSetupPortfolio = 1,  // the Portfolio machine; without it a PC, which always gets -E
  kSetupE = 2,          // -E
  kSetupT = 4,          // -T
  kSetupP = 8,          // -P
  kSetupZte = 16,       // -ZTE
  kSetupLauncher = 32,  // the launcher marker (--launcher=1)
  kSetupNoName = 64,    // no program name: the remembered program runs
  kSetupTerminal = 128, // the terminal presenter (not the stream one) and the picture dump
};

}  // namespace zantic::fuzzing
