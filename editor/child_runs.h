// The actions that start a child program or show what one left behind:
// running the program under edit with the interpreter (F9, Alt-R), the DOS
// shell (F3), the last execution screen (F5), the parameter line (F10), and
// sending the file to a Portfolio or fetching it from one (F7, F8).
//
// The interpreter and the transfer program run on a pseudo-terminal that
// zte makes; what they write is kept in a terminal model (libvterm) and
// drawn by zte, so that the screen they leave is zte's to read back: the
// last execution screen, and the error's offset before the cursor.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "editor/editor_shell.h"

namespace zantic {

void RunProgram(Shell& shell);
void DosShell(Shell& shell);
void ShowLastRunScreen(Shell& shell);
void EditParameterLine(Shell& shell);
void Transfer(Shell& shell, bool send);

// The number left before the cursor on a screen row: the word after the last
// space of the row's characters before `column`, read as a decimal integer
// (0 when it is not one).
long NumberBeforeCursor(std::string_view rowBeforeCursor);
// The text offset in the editor of an offset in the program text as the
// interpreter read it: a text with LF-only lines was read with each LF taken
// as CR LF.
size_t EditorOffsetOf(const TextBuffer& text, size_t interpreterOffset);

// Where the interpreter is: the setting, else `zantic` beside zte's own
// executable, else on PATH; "" when there is none.
std::string LocateInterpreter(const ZteSettings& settings);
// The transfer program: the setting's command, else a file named FT.COM in
// any letter case in the current directory; "" when there is none.
std::string LocateTransfer(const ZteSettings& settings);

}  // namespace zantic
