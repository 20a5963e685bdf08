// zte: the full-screen program editor. This thin main reads zte's own
// settings, takes the terminal and runs the editor shell over the words of
// the command line.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "editor/editor_shell.h"
#include "editor/service_host.h"
#include "editor/terminal_io.h"

namespace {

// Printed by --help. Its list of settings has to be kept in step with the ones main accepts.
constexpr char kHelp[] =
    "Usage: zte [settings] [file [word ...]]\n"
    "\n"
    "The ZANTIC program editor: edits one BASIC program file on the full screen\n"
    "and runs it with the interpreter. A name without an extension gets \".BAS\";\n"
    "without a file the editor asks for one. The further words make the parameter\n"
    "line that the program receives when it runs (F10 edits it).\n"
    "\n"
    "Keys: F1 help, F2 or Alt-X save and leave, Ctrl-K Ctrl-Q leave (asking to\n"
    "save a changed text), F9 or Alt-R run, F5 the last execution screen, F3 a\n"
    "shell, F10 the parameter line, F7/F8 send/get with FT.COM. Editing: arrows,\n"
    "Home/End, PgUp/PgDn, Ctrl-Home/End, Ins/Del, the WordStar keys (Ctrl-S/D/E/X,\n"
    "Ctrl-Y, Ctrl-K B/K/C/V/Y/H blocks, Ctrl-Q F/A find and replace, Ctrl-L again,\n"
    "Ctrl-Q S/D line start/end), Ctrl-U undo.\n"
    "\n"
    "Settings (also from the environment as ZANTIC_INTERPRETER, ZANTIC_TRANSFER):\n"
    "  --interpreter=PATH  the interpreter to run (default: zantic beside zte,\n"
    "                      else on PATH)\n"
    "  --transfer=COMMAND  the file transfer program (default: FT.COM in any\n"
    "                      letter case in the current folder)\n"
    "  --help, --version\n";

bool TakeSetting(const char* argument, const char* name, std::string& value) {
  size_t length = std::strlen(name);
  // Equal for the whole name means the argument is at least that long, so the next character can
  // be read. "--transfer=x" has its "=" at index 10 and gives "x"; "--transfer" alone has the
  // terminator there and is refused.
  if (std::strncmp(argument, name, length) != 0 || argument[length] != '=') return false;
  value = argument + length + 1;
  return true;
}

std::string SelfPath(const char* argv0) {
  char path[4096];
  ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  // readlink does not terminate the path, so its length comes from n. If the link cannot be read,
  // argv[0] has to do.
  if (n > 0) return std::string(path, size_t(n));
  return argv0;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace zantic;
  ZteSettings settings;
  // The environment is read before the arguments, so a setting on the command line replaces it.
  if (const char* value = std::getenv("ZANTIC_INTERPRETER")) settings.interpreter = value;
  if (const char* value = std::getenv("ZANTIC_TRANSFER")) settings.transfer = value;
  settings.selfPath = SelfPath(argv[0]);
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    // Settings count only before the first word: in "zte prog --help" the last part is a word for
    // the program.
    if (words.empty() && argument[0] == '-' && argument[1] == '-') {
      if (std::strcmp(argument, "--help") == 0) {
        std::fputs(kHelp, stdout);
        return 0;
      }
      if (std::strcmp(argument, "--version") == 0) {
        std::puts("ZANTIC Editor version 2.0  12/01/91");
        return 0;
      }
      if (TakeSetting(argument, "--interpreter", settings.interpreter) ||
          TakeSetting(argument, "--transfer", settings.transfer)) {
        continue;
      }
      if (std::strcmp(argument, "--") == 0) {
        // After "--" everything is a word, so a file name may begin with two dashes.
        for (++i; i < argc; ++i) words.push_back(argv[i]);
        break;
      }
      std::fprintf(stderr, "zte: unknown setting %s (see zte --help)\n", argument);
      return 2;
    }
    words.push_back(argument);
  }
  // Tested after the arguments, so --help and --version also work with redirected output.
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
    std::fputs("zte: the editor needs a terminal for its input and output\n", stderr);
    return 2;
  }
  // The handlers stand before the terminal goes raw, so a signal from then on finds them in place.
  InstallZteSignals();
  ServiceHost services;
  // Declared after services and so destroyed first; its destructor restores the terminal once the
  // shell returns its exit status.
  HostTerminal terminal(STDIN_FILENO, STDOUT_FILENO);
  return RunEditorShell(words, settings, terminal, services);
}
