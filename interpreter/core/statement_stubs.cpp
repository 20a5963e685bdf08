// Statements still to come: each raises error 2 until it exists.
#include "interpreter/builtins/eval_number.h"
#include "interpreter/core/bios_calls.h"
#include "interpreter/core/errors.h"
#include "interpreter/core/interpreter.h"
#include "interpreter/core/statements.h"

namespace zantic {

// ZANTIC_STATEMENTS declares an executor for each keyword, so a body has to exist before anything
// can take its address. These raise before scanning, so the statement's operands stay unread.
void ExecBox(Interpreter& z) { RaiseError(z, err::kSyntax); }
void ExecLocate(Interpreter& z) { RaiseError(z, err::kSyntax); }
// CLS; the trace build clears the program pane only.
void ExecCls(Interpreter& z) {
  // Without panes CLS does not pass silently: it ends in the same error as the stubs.
  if (z.profile.panes) {
    z.console.ClearWindow();
    return;
  }
  RaiseError(z, err::kSyntax);
}
void ExecPset(Interpreter& z) { RaiseError(z, err::kSyntax); }
void ExecStatus(Interpreter& z) { RaiseError(z, err::kSyntax); }
void ExecRefresh(Interpreter& z) { RaiseError(z, err::kSyntax); }
void ExecDisplay(Interpreter& z) { RaiseError(z, err::kSyntax); }
void ExecVlocate(Interpreter& z) { RaiseError(z, err::kSyntax); }
void ExecVmove(Interpreter& z) { RaiseError(z, err::kSyntax); }
void ExecPrtsc(Interpreter& z) { RaiseError(z, err::kSyntax); }
void ExecPgshow(Interpreter& z) { RaiseError(z, err::kSyntax); }
void ExecPgload(Interpreter& z) { RaiseError(z, err::kSyntax); }
void ExecPgsave(Interpreter& z) { RaiseError(z, err::kSyntax); }
void ExecScrsave(Interpreter& z) { RaiseError(z, err::kSyntax); }
void ExecScrload(Interpreter& z) { RaiseError(z, err::kSyntax); }
void ExecInvert(Interpreter& z) { RaiseError(z, err::kSyntax); }
void ExecLineGraphic(Interpreter& z) { RaiseError(z, err::kSyntax); }
void ExecGprint(Interpreter& z) { RaiseError(z, err::kSyntax); }
void ExecGlocate(Interpreter& z) { RaiseError(z, err::kSyntax); }
void ExecCmode(Interpreter& z) { RaiseError(z, err::kSyntax); }
// SCREEN n; the trace build has no graphic-text mode: the video mode alone.
void ExecScreen(Interpreter& z) {
  // The flag works in reverse here: the profile that lacks graphicText is the one that runs the
  // statement.
  if (!z.profile.graphicText) {
    // The cast keeps the low eight bits, so a truncated 258 reaches SetVideoMode as 2.
    SetVideoMode(z, uint8_t(TruncInt(EvalNumber(z))));
    return;
  }
  // The operand has not been evaluated at this point, so the error is the same whatever follows
  // SCREEN.
  RaiseError(z, err::kSyntax);
}

}  // namespace zantic
