// The editor shell: zte's start-up, the file name, loading and saving with
// their messages, the colours, the keys that end a spell of editing and what
// each one does, the help screen and the way out.
#pragma once

#include <string>
#include <vector>

#include "editor/editor_kit.h"
#include "editor/screen.h"
#include "editor/terminal_io.h"

namespace zantic {

class ServiceHost;

// Host settings of zte (options before the file name, or ZANTIC_...
// variables).
struct ZteSettings {
  std::string interpreter;  // --interpreter=PATH: the interpreter to run
  std::string transfer;     // --transfer=COMMAND: stands in for FT.COM
  std::string selfPath;     // zte's own executable, where zantic is looked for first
};

// The shell's state, living for the whole run of the editor.
struct ShellState {
  std::string enteredName;
  std::string editorFileName;
  std::string parameterLine;
  std::string interpreterName = "ZANTIC";
  Screen::Saved lastRunScreen;
  bool lastRunScreenSaved = false;
  uint8_t promptAttribute = 0x0E, fieldAttribute = 0x71, controlAttribute = 0x1F;
};

// The shell's working parts, handed to the actions.
struct Shell {
  EditorKit& kit;
  HostTerminal& terminal;
  ShellState& state;
  const ZteSettings& settings;
  ServiceHost& services;

  Screen& screen() { return terminal.screen(); }
  // The bottom-row bar in attribute 3.
  void MessageBar(const std::string& text);
  // A message at column 1, row 25 in text colour 15, without a line end.
  void PlainMessage(const std::string& text);
  // Waits for a key (the whole of an extended key); false when no key can
  // come any more.
  bool WaitKey();
  // Saves through the kit with a backup; a failure ends the editor.
  void SaveText();
  void SaveIfModified() {
    if (kit.Modified()) SaveText();
  }
  // Treats the kit's load result; a failure ends the editor.
  void TreatLoadResult(int result);
};

// Thrown to end the editor with an exit status after an error stop; the
// vectors are put back and the terminal given back on the way out.
struct ShellExit {
  int status;
};

// The editor's key table: each entry a length byte and its key bytes, ended
// by a length byte 0. The kit returns the number of the entry pressed.
extern const char kExitKeyTable[];
extern const size_t kExitKeyTableLength;

// Runs the editor over the command line's words (the file, then the
// parameter words); the exit status.
int RunEditorShell(const std::vector<std::string>& words, const ZteSettings& settings, HostTerminal& terminal,
                   ServiceHost& services);

}  // namespace zantic
