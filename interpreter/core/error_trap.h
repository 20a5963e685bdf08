// Error trapping: ON ERROR GOTO, RESUME and ERROR. There is one handler
// level: an error inside the handler is reported and ends the run.
#pragma once

namespace zantic {

struct Interpreter;

// ON ERROR GOTO target, entered with ERROR as the current token.
void ExecOnErrorGoto(Interpreter& z);

}  // namespace zantic
