// Random expression text for the numeric and the string evaluator, as an
// assignment would hand it over, and as the item list of a PRINT statement
// (USING formats, zones, "@", "#" included): an error or a value, never a
// crash.
#include "fuzz_harness.h"
#include "interpreter/builtins/eval_number.h"
#include "interpreter/builtins/eval_string.h"
#include "interpreter/core/statements.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zantic;
  if (size < 1) return 0;
  fuzzing::Harness h;
  if (!h.Load(data + 1, size - 1)) return 0;
  try {
    if (data[0] & 2) {
      ExecPrint(*h.z);
    } else if (data[0] & 1) {
      char result[kStringWorkingSize];
      int length = EvalString(*h.z, result);
      if (length < 0 || length > kMaxStringSize) __builtin_trap();
    } else {
      (void)EvalNumber(*h.z);
    }
  } catch (const ProcessExit&) {
  } catch (const StatementRestart&) {
  } catch (const InputExhausted&) {
  } catch (const BreakWhileWaiting&) {
  }
  return 0;
}
