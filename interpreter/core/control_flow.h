// Control flow: GOTO, GOSUB and RETURN, ON, IF ... THEN ... ELSE ... ENDIF,
// FOR ... NEXT, WHILE ... WEND, REPEAT ... UNTIL and STOP.
#pragma once

namespace zantic {

struct Interpreter;

// Evaluates a line target at TextPosition and jumps there (GOTO).
void JumpToLine(Interpreter& z);

// The GOSUB operation at TextPosition (also for ON ... GOSUB).
void CallLine(Interpreter& z);

// The rest of an IF statement once its condition has been read.
void ContinueIf(Interpreter& z, bool holds);

// Empties the FOR, GOSUB, WHILE and REPEAT stacks (start, CHAIN, RUN).
void ResetControlStacks(Interpreter& z);

}  // namespace zantic
