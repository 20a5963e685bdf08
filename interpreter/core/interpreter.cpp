/*
 * Sets up a new interpreter on the host's machine: heap, then variables, then font.
 */
#include "interpreter/core/interpreter.h"

#include <new>

#include "interpreter/portfolio/font.h"

namespace zantic {

Interpreter::Interpreter(const Host& h)
    : host(h), profile(*h.profile), machine(*h.machine), console(*h.console), ds(h.machine->DataSegment()) {
  if (profile.panes) {
    trace.panes = true;
    trace.level = 3;
  }
  // Scan indexes entries without a null check, so a failed allocation must stop here.
  if (!tokenCache.entries) throw std::bad_alloc();
  InitAllocationChain(heap, ds, dseg::kHeapBase, dseg::kHeapLimit);
  ClearVariables(*this);
  LoadFont(*this);
}

}  // namespace zantic
