// Every statement of the language, by its TokenCode: one executor each, named
// after its keyword, reached from the main loop's dispatch table.
#pragma once

#include <cstdint>

namespace zantic {

struct Interpreter;

// X(code, name): the statement keywords of TokenType Command.
#define ZANTIC_STATEMENTS(X)                                                                  \
  X(1, Print) X(2, Input) X(3, If) X(5, For) X(6, Next) X(8, Goto) X(11, Gosub)               \
  X(12, Return) X(13, End) X(14, Dial) X(15, Off) X(16, Box) X(17, Locate) X(18, Cls)         \
  X(19, Swap) X(20, Beep) X(21, Tron) X(22, Troff) X(23, Rem) X(25, Randomize) X(27, On)      \
  X(28, Errwin) X(29, Pset) X(30, Sound) X(31, Alarm) X(33, Let) X(34, Else) X(35, Stop)      \
  X(36, Status) X(37, Tick) X(38, Refresh) X(39, Click) X(40, Def) X(42, Poke)                \
  X(43, Printer) X(44, Lprint) X(45, Display) X(46, Vlocate) X(47, Vmove) X(48, Formfeed)     \
  X(49, Prtsc) X(50, Wait) X(51, Out) X(52, Dim) X(53, Read) X(54, Restore) X(55, Data)       \
  X(56, Pgshow) X(57, Pgload) X(58, Pgsave) X(59, Incr) X(60, Decr) X(61, Error)              \
  X(62, Resume) X(63, Eval) X(65, Chain) X(66, Run) X(67, Mkdir) X(68, Chdir) X(69, Kill)     \
  X(70, Rmdir) X(71, Bload) X(72, Bsave) X(74, Call) X(76, Shell) X(77, Open) X(78, Close)    \
  X(79, Write) X(80, Line) X(81, Numfmt) X(82, Repeat) X(83, Until) X(84, While) X(85, Wend)  \
  X(86, Scrsave) X(87, Scrload) X(88, Lpchr) X(89, Comset) X(90, Comout) X(91, Invert)        \
  X(92, LineGraphic) X(93, Ssize) X(94, Endif) X(95, Exitcmd) X(96, Exitcode) X(97, Reg)      \
  X(98, Gprint) X(99, Glocate) X(100, Cmode)

#define ZANTIC_DECLARE_EXEC(code, name) void Exec##name(Interpreter& z);
ZANTIC_STATEMENTS(ZANTIC_DECLARE_EXEC)
#undef ZANTIC_DECLARE_EXEC

// Statements reached by TokenType rather than by a Command keyword.
void ExecNumericAssignment(Interpreter& z);  // name = expression
void ExecStringAssignment(Interpreter& z);   // name$ = expression
void ExecMidAssignment(Interpreter& z);      // MID$(v$, n [, m]) = s$
void ExecScreen(Interpreter& z);             // SCREEN n
void ExecShiftAssignment(Interpreter& z);    // SHIFT = n

// The executor of a statement code, or nullptr for the codes no statement
// has (THEN, TO, STEP, SEG, USING, INTERRUPT, 9, 10, 24, 32, 73).
using Executor = void (*)(Interpreter&);
Executor StatementExecutor(uint8_t code);

}  // namespace zantic
