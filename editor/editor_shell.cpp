/*
 * Runs one editing session: it gets a file name from the command words or a prompt, loads the
 * file, and alternates between the kit's editor and the shell's own actions until one of them ends
 * the session. RunEditorShell builds a Shell around the kit, the terminal, the settings and the
 * services, and the other functions work on that shared object. EditLoop turns the number of the
 * key that stopped the kit into an action. A step that has to end the run early throws ShellExit;
 * RunEditorShell catches it, so the terminal is finished and the vectors are restored on that way
 * out too.
 */
#include "editor/editor_shell.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "editor/child_runs.h"
#include "editor/field_editor.h"
#include "editor/service_host.h"

namespace zantic {

namespace {

// The text buffer's size: what a program of the PC may hold.
constexpr size_t kTextBufferSize = 64000;
// The longest file name and parameter line the shell keeps.
constexpr size_t kNameLimit = 255;

constexpr char kClosingBar[] = "ZANTIC Editor version 2.0  12/01/91";
constexpr char kNotice[] = " - the Linux edition";

// The numbers the kit returns, by the keys of kExitKeyTable.
enum ExitKey : int {
  // Each value from 0 up is the position of an entry in kExitKeyTable, so the two must change
  // together: F2 is the third entry and therefore 2. kOtherEnd stands for no entry; EditLoop's
  // default case takes it.
  kQuit = 0, kRun = 1, kSaveAndLeave = 2, kParameters = 3, kAltX = 4, kAltR = 5,
  kSend = 6, kGet = 7, kLastScreen = 8, kHelp = 9, kDosShell = 10, kOtherEnd = -1,
};

// The colour sets of the kit, by video mode.
constexpr EditorColourSet kMonochrome{{0x0F, 0x07, 0x70, 0x70}};
constexpr EditorColourSet kBlackWhite{{0x0F, 0x07, 0x70, 0x70}};
// The entries are numbered from 1 by EditorKit::Attribute, so Attribute(3) gives the third one,
// 0x71.
constexpr EditorColourSet kColour{{0x1F, 0x0E, 0x71, 0x04}};

// The video mode zte's screen stands for: colour text (3), or black and
// white text (2) when the user asks for no colour.
int VideoMode() {
  const char* noColour = std::getenv("NO_COLOR");
  // A NO_COLOR that is set but empty counts as not set. Only 2 and 3 come back, so the shell never
  // selects the monochrome set.
  return noColour != nullptr && *noColour != 0 ? 2 : 3;
}

}  // namespace

const char kExitKeyTable[] = {
    2, 0x0B, 0x11,  // 0 Ctrl-K Ctrl-Q
    2, 0x00, 0x43,  // 1 F9
    2, 0x00, 0x3C,  // 2 F2
    2, 0x00, 0x44,  // 3 F10
    2, 0x00, 0x2D,  // 4 Alt-X
    2, 0x00, 0x13,  // 5 Alt-R
    2, 0x00, 0x41,  // 6 F7
    2, 0x00, 0x42,  // 7 F8
    2, 0x00, 0x3F,  // 8 F5
    2, 0x00, 0x3B,  // 9 F1
    2, 0x00, 0x3D,  // 10 F3
    0,
};
// The length has to travel with the table, because entries contain zero bytes: read as a C string
// it would end inside the F9 entry. The size includes the final 0 that ends the list.
const size_t kExitKeyTableLength = sizeof kExitKeyTable;

void Shell::MessageBar(const std::string& text) {
  std::string padded = text;
  // Short text is filled with spaces so that the bar's attribute covers the whole row; longer text
  // is passed on uncut.
  if (padded.size() < kScreenColumns) padded.resize(kScreenColumns, ' ');
  // WriteText counts rows from 1 and SetCursor from 0, so row 25 here is the same row as
  // SetCursor(24, 0). The two leading bytes switch to attribute 3 and are not shown.
  kit.WriteText(screen(), 1, 25, "\xFF\x03" + padded);
  terminal.Show();
}

void Shell::PlainMessage(const std::string& text) {
  Screen& s = screen();
  s.SetCursor(24, 0);
  s.SetTextColour(15);
  s.Write(text);
  terminal.Show();
}

bool Shell::WaitKey() {
  terminal.Show();
  // False means that the keys have ended, not that some particular key was pressed.
  return terminal.ReadKey() != kEndOfKeys;
}

namespace {

// When a save fails the text under edit is not lost: it is written to a
// file of its own in the folder of temporary files.
std::string RescueText(const EditorKit& kit) {
  const char* folder = std::getenv("TMPDIR");
  std::string path = std::string(folder != nullptr && *folder != 0 ? folder : "/tmp") + "/zte-rescue-" +
                     std::to_string(::getpid()) + ".bas";
  // O_EXCL makes the call fail when the name is already taken, so an existing file is never
  // overwritten; mode 0600 keeps the text readable by its owner only.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return "";
  std::string bytes = kit.text().Text();
  size_t done = 0;
  // One write may take only part of the bytes, so the loop goes on from done; an interrupted call
  // is simply repeated.
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += size_t(n);
  }
  bool ok = done == bytes.size() && ::close(fd) == 0;
  return ok ? path : "";
}

}  // namespace

// Returns only when the save succeeded. Any other result ends the session with status 1 after the
// rescue attempt, so callers need no check of their own.
void Shell::SaveText() {
  int result = kit.SaveFile(true);
  std::string message;
  switch (result) {
    case kit_result::kOk: return;
    case kit_result::kCannotCreate: message = "Unable to create output file " + state.editorFileName; break;
    case kit_result::kShortWrite: message = "Error while writing output to " + state.editorFileName; break;
    case kit_result::kCannotClose: message = "Unable to close output file " + state.editorFileName; break;
    default: message = "Unknown write error"; break;
  }
  PlainMessage(message);
  std::string rescue = RescueText(kit);
  if (!rescue.empty()) {
    screen().LineEnd();
    screen().Write("The text is kept in " + rescue);
  }
  screen().SetCursor(24, 0);
  throw ShellExit{1};
}

// Returns for a loaded text and for a new file, and throws for everything else, so the caller may
// go on to edit without looking at the result.
void Shell::TreatLoadResult(int result) {
  Screen& s = screen();
  switch (result) {
    case kit_result::kOk:
      s.SetCursor(0, 0);
      s.Clear();
      return;
    case kit_result::kCannotOpen: {
      // The name is tried by making the file (only when none stands there)
      // and taking it away again.
      int fd = ::open(kit.hostPath().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd >= 0) {
        ::close(fd);
        ::unlink(kit.hostPath().c_str());
        s.Write("New File");
        terminal.Show();
        terminal.Pause(2000);
        s.Write("\r");
        s.Clear();
        s.SetCursor(0, 0);
        s.Clear();
        return;
      }
      // The name comes from the kit because state.editorFileName is filled in only after this
      // function has returned.
      PlainMessage("Illegal file name " + kit.FileName());
      s.SetCursor(24, 0);
      throw ShellExit{1};
    }
    case kit_result::kTooLarge:
      PlainMessage("Insufficient text buffer size");
      s.SetCursor(24, 0);
      throw ShellExit{1};
    default:
      PlainMessage("Unknown read error");
      s.SetCursor(24, 0);
      throw ShellExit{1};
  }
}

namespace {

void HelpScreen(Shell& shell) {
  ShellState& state = shell.state;
  Screen& screen = shell.screen();
  shell.MessageBar("HELP for ZANTIC Editor");
  screen.SetCursor(24, 0);
  screen.SetTextColour(15);
  screen.LineEnd();
  screen.LineEnd();
  std::string run = state.enteredName + " " + state.parameterLine;
  // The first element starts from a std::string because two character arrays cannot be joined with
  // +.
  const std::string lines[] = {
      std::string("The ZANTIC Editor, Version 2.0") + kNotice,
      "Editing keys: arrows, WordStar keys, ^K blocks, ^QF find, ^QA replace, ^U undo",
      "",
      "",
      "F1   - Help",
      "F2   - Exit and Save",
      "F3   - Shell to DOS",
      "F5   - Display Last Execution Screen",
      "F7   - Send File to Portfolio",
      "F8   - Get File from Portfolio",
      "F9   - Run - ZANTIC " + run,
      "F10  - Edit Parameter Line",
      "^K^Q - Exit without Save",
      "<ALT>-R   - Run - ZANTIC " + run,
      "<ALT>-X   - Exit and Save",
      "",
  };
  for (const std::string& line : lines) {
    screen.Write(line);
    screen.LineEnd();
  }
  shell.MessageBar("Press any key to return to editor");
  // The result can be ignored: once the keys have ended, the next Edit call returns -1 and
  // EditLoop saves and leaves.
  shell.WaitKey();
}

// Ctrl-K Ctrl-Q: the question when the text was changed.
void QuitAsking(Shell& shell) {
  if (!shell.kit.Modified()) return;
  shell.PlainMessage("File modified. Save it? (Y/N) ");
  // Keys other than Y and N, in either case, are passed over without a new prompt. The subtraction
  // folds case: 'n' is 110, and 110 - 32 is 78, 'N'.
  for (;;) {
    int key = shell.terminal.ReadKey();
    if (key == kEndOfKeys) {
      // No answer can come: the text is kept rather than lost.
      shell.SaveText();
      return;
    }
    char c = char(KeyCharacter(key));
    if (c >= 'a' && c <= 'z') c = char(c - 32);
    if (c == 'Y' || c == 'N') {
      shell.screen().Write(std::string(1, c));
      shell.terminal.Show();
      if (c == 'Y') shell.SaveText();
      return;
    }
  }
}

// The edit loop; returns when an action leaves it.
void EditLoop(Shell& shell) {
  for (;;) {
    // Repeated before every Edit, since the actions that break out of the switch come back here
    // after using the same screen, as HelpScreen does.
    shell.kit.Prepare();
    shell.terminal.Invalidate();
    int number = shell.kit.Edit(shell.terminal, "");
    switch (number) {
      case kQuit: QuitAsking(shell); return;
      case kSaveAndLeave:
      case kAltX: shell.SaveIfModified(); return;
      case kRun:
      case kAltR: RunProgram(shell); break;
      case kParameters: EditParameterLine(shell); break;
      case kSend: Transfer(shell, true); break;
      case kGet: Transfer(shell, false); break;
      case kLastScreen: ShowLastRunScreen(shell); break;
      case kHelp: HelpScreen(shell); break;
      case kDosShell: DosShell(shell); break;
      // Reached with -1 when the keys end without an exit key. Nobody can be asked any more, so
      // the text is saved without a question.
      default: shell.SaveText(); return;
    }
  }
}

// Both characters are legal in Linux file names, yet a name such as A*.BAS is refused wherever the
// character stands.
bool HasWildcards(const std::string& name) { return name.find_first_of("?*") != std::string::npos; }

}  // namespace

int RunEditorShell(const std::vector<std::string>& words, const ZteSettings& settings, HostTerminal& terminal,
                   ServiceHost& services) {
  EditorKit kit;
  ShellState state;
  Shell shell{kit, terminal, state, settings, services};
  Screen& screen = terminal.screen();
  int status = 0;
  services.InstallVectors();
  try {
    // The sets and the video mode must be in place before the Attribute calls below, which read
    // the current set. In mode 3 the prompt gets 0x0E, the field 0x71 and the controls 0x1F.
    kit.colours.monochrome = kMonochrome;
    kit.colours.blackWhite = kBlackWhite;
    kit.colours.colour = kColour;
    kit.videoMode = VideoMode();
    state.promptAttribute = kit.Attribute(2);
    state.fieldAttribute = kit.Attribute(3);
    state.controlAttribute = kit.Attribute(1);

    if (!words.empty()) {
      state.enteredName = words[0].substr(0, kNameLimit);
    } else {
      screen.SetTextAttribute(0x07);
      screen.Clear();
      screen.SetCursor(0, 0);
      FieldLayout layout;
      layout.row = 0;
      layout.column = 0;
      // The prompt takes 25 columns including its closing space; 26 leaves one more column free.
      layout.visibleWidth = kScreenColumns - 26;
      layout.maxLength = kNameLimit;
      layout.promptAttribute = layout.fieldAttribute = 0x07;
      layout.controlAttribute = 0x0F;
      std::string name;
      // Any end of the field other than acceptance counts as an empty name, which leaves with
      // status 0 and not as an error.
      if (EditField(terminal, "Enter file name to edit: ", name, layout) != FieldEnd::kAccepted) name.clear();
      screen.LineEnd();
      if (name.empty()) throw ShellExit{0};
      state.enteredName = name;
    }
    if (HasWildcards(state.enteredName)) {
      screen.Write("Wildcards are not allowed in filename");
      screen.LineEnd();
      throw ShellExit{0};
    }
    int result = kit.Initialise(kTextBufferSize, 1, 1, 80, 25, true, 9, ".BAS",
                                std::string_view(kExitKeyTable, kExitKeyTableLength));
    if (result != kit_result::kOk) {
      shell.PlainMessage(result == kit_result::kNoHeap ? "Insufficient heap space for text buffer"
                                                       : "Unknown load error");
      screen.SetCursor(24, 0);
      throw ShellExit{1};
    }
    shell.TreatLoadResult(kit.LoadFile(state.enteredName));
    // Each word is followed by a space, the last one too: the words a.bas, x and y give the
    // parameter line "x y ". Words that contain spaces are not quoted, so their bounds are lost.
    for (size_t i = 1; i < words.size(); ++i) state.parameterLine += words[i] + " ";
    if (state.parameterLine.size() > kNameLimit) state.parameterLine.resize(kNameLimit);
    state.interpreterName = "ZANTIC";
    state.lastRunScreenSaved = false;
    // Taken after the load, which normalises the name, and before EditLoop, because SaveText puts
    // it into its error messages.
    state.editorFileName = kit.FileName();
    EditLoop(shell);

    screen.SetCursor(24, 0);
    kit.Release();
    shell.MessageBar(std::string(kClosingBar) + kNotice);
    screen.SetTextAttribute(0x07);
    screen.SetCursor(24, 0);
  } catch (const ShellExit& exit) {
    // A thrown exit skips the kit's release and the closing bar, so the message already on the
    // screen stays there. Without a throw, status keeps its initial 0.
    status = exit.status;
  }
  terminal.Show();
  terminal.Finish();
  // The line end leaves the host's prompt below the last row.
  const char lineEnd[] = "\r\n";
  // Written straight to the descriptor after Finish, bypassing the screen. The count is 2 because
  // sizeof would include the terminating zero.
  ssize_t written = ::write(terminal.outputFd(), lineEnd, 2);
  (void)written;
  services.RestoreVectors();
  return status;
}

}  // namespace zantic
