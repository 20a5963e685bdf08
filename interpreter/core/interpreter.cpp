#include "interpreter/core/interpreter.h"

#include <new>

namespace zantic {

Interpreter::Interpreter(const Host& h)
    : host(h), machine(*h.machine), console(*h.console), ds(h.machine->DataSegment()) {
  if (!tokenCache.entries) throw std::bad_alloc();
  InitAllocationChain(heap, ds, dseg::kHeapBase, dseg::kHeapLimit);
  ClearVariables(*this);
}

}  // namespace zantic
