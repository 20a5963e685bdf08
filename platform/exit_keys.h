// The keys a program leaves in the BIOS keyboard buffer for DOS (EXITCMD, the
// built-in editor's command): on the original machine the system read them
// once the interpreter had ended. Here the `exitcmd` host setting decides:
// show them on standard error, run the typed command, or drop them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/machine.h"

namespace zantic {

enum class ExitCommandMode : uint8_t { kShow, kRun, kOff };

// Takes the keys out of the BIOS keyboard buffer, oldest first.
std::vector<uint16_t> TakeKeysLeft(Machine& machine);

// The keys as one line shows them: code page 437 as UTF-8, other control
// characters in caret form (^[), Enter as ^M except a last one, which ends
// the line; extended keys (character 0) have no text and are left out.
std::string ShownKeys(const std::vector<uint16_t>& keys);

// The keys up to the first Enter, as the shell receives them (code page 437
// as UTF-8); `rest` gets the keys after that Enter. False when no Enter was
// typed: nothing is entered, all the keys are the rest.
bool EnteredCommand(const std::vector<uint16_t>& keys, std::string& command, std::vector<uint16_t>& rest);

// Applies the mode to the keys, once the terminal is given back, and
// returns the exit status: the program's, or with kRun the command's when
// one was entered. "zantic: keys left for DOS: ..." goes to `diagnostics`.
int HandOverKeys(const std::vector<uint16_t>& keys, ExitCommandMode mode, int status, std::FILE* diagnostics);

}  // namespace zantic
