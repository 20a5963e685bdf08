#include "interpreter/core/interpreter.h"

namespace zantic {

Interpreter::Interpreter(const Host& h)
    : host(h), machine(*h.machine), console(*h.console), ds(h.machine->DataSegment()) {
  InitAllocationChain(heap, ds, dseg::kHeapBase, dseg::kHeapLimit);
  ClearVariables(*this);
}

}  // namespace zantic
