// The Portfolio services answered inside the interpreter's own process, over
// its own console, so that Portfolio programs run standalone.
#pragma once

#include "platform/console.h"
#include "platform/machine.h"

namespace zantic {

void InstallStandaloneServices(Machine& machine, Console& console);

}  // namespace zantic
