/*
 * Turns environment entries and the leading command-line options into one HostSettings, and leaves
 * the remaining words for the program. Both sources pass through Apply, which checks one name and
 * value and stores it; the environment is read first, so an option on the command line replaces
 * the same setting. A refused setting does not stop the reading: the first one is kept as the
 * problem text for the caller. The two help texts describe the names and values that Apply
 * accepts, so they have to change together with it.
 */
#include "platform/host_settings.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace zantic {

// The extern declaration in the header gives this const array external linkage; without it the
// array would be private to this source. The defaults written here repeat the initial values in
// HostSettings, such as 100000000 for cpuLimit, so a changed default has to be changed in both
// places.
const char kInterpreterHelp[] =
    "Usage: zantic [--setting=value ...] PROGRAM[.BAS] [-T] [-E] [-P] [-ZTE] [words ...]\n"
    "       zantic --help | -h | --version\n"
    "\n"
    "Runs a ZANTIC BASIC program. Everything after the host settings is the DOS\n"
    "command line the program sees (COMMAND$, ARG$( and ARGC).\n"
    "\n"
    "Switches (any case):\n"
    "  -T      trace on from the start (as TRON)\n"
    "  -E      Portfolio mode on a PC\n"
    "  -P      in Portfolio mode, request the switch-off after the banner\n"
    "  -ZTE    editor mode (used by zte)\n"
    "\n"
    "Host settings (also as environment variables ZANTIC_NAME, e.g. ZANTIC_MACHINE):\n"
    "  --machine=pc|portfolio   the emulated machine (default pc)\n"
    "  --drive-X=FOLDER         host folder of drive X: (C: is the current folder)\n"
    "  --printer=FILE|'|CMD'    printer output (default the file ZANTIC.PRN in C:)\n"
    "  --serial=DEVICE|pty      the first serial port (default absent)\n"
    "  --clock=YYYY-MM-DDTHH:MM:SS  start the machine's clock at this time\n"
    "  --screen=auto|stream|terminal|window  how the screen is shown (default auto;\n"
    "                           window: an SDL window, or the terminal without a display)\n"
    "  --window-close=key|end   at the end the window waits for a key or the close\n"
    "                           button (key, the default) or closes at once (end)\n"
    "  --screen-text=FILE       when the run ends, the text screen written to FILE\n"
    "                           (one UTF-8 line per row, trailing blanks left out)\n"
    "  --screen-png=FILE        when the run ends, a PNG picture of the screen\n"
    "  --stream=exact|utf8      stream output: the program's bytes (default), or\n"
    "                           code page 437 written as UTF-8\n"
    "  --banner=on|off          the banner line at start (default on)\n"
    "  --cpu-limit=N            instructions one CALL may run (default 100000000)\n"
    "  --launcher=1             the launcher marker is present (ISALTR)\n"
    "  --exitcmd=show|run|off   the keys left for DOS (EXITCMD, the built-in editor's\n"
    "                           command): shown on standard error (default), the line\n"
    "                           typed up to its Enter run by /bin/sh -c, or dropped\n"
    "                           (under -ZTE they stay for the editor)\n"
    "  --sound=auto|off         play the Portfolio's sounds on the host's audio\n"
    "                           device when there is one (default auto)\n"
    "  --wav=FILE               record every tone and silence into a WAV file\n"
    "  --help, -h, --version\n"
    "\n"
    "Program text is code page 437; a file without any CR is read as Linux text\n"
    "(LF line ends, UTF-8 translated to code page 437).\n"
    "\n"
    "Exit status:\n"
    "  0        the program ended (END, SYSTEM, the end of its text)\n"
    "  1        an error, a missing program file, the usage message, or a\n"
    "           write error on standard output\n"
    "  N        EXITCODE n (its low 8 bits)\n"
    "  2        a host setting that cannot be used\n"
    "  130      Ctrl-C on a PC\n"
    "  141      standard output is a closed pipe\n"
    "  128+N    signal N ended the run (143 SIGTERM, 129 SIGHUP, 131 SIGQUIT)\n"
    "  with --exitcmd=run, the status of the command the program left for DOS\n";

// The defaults named here match traceSpeed '4' and traceLevel 3, which is C. Apply accepts the two
// trace options for either program and only marks them as given, as it is not told which one is
// running.
const char kTraceHelp[] =
    "Usage: zantic-trace [--setting=value ...] PROGRAM[.BAS] [-T] [-E] [words ...]\n"
    "\n"
    "Runs a ZANTIC BASIC program with the trace build (ZANTIC ver 4.6), which\n"
    "shows its own working on the 80 x 25 screen: the program's output in the\n"
    "left pane, a trace of each start-up step, statement, expression and token\n"
    "in the right pane, the speed and level on the status row and the statement\n"
    "about to run in the two bottom rows. Only the switches -T and -E are known.\n"
    "\n"
    "Keys while the trace runs (each taken at the end of a trace line):\n"
    "  0-9     trace speed: a pause of digit x 250 ms after each trace line\n"
    "  A B C   trace level: A start-up and statements, B also expressions,\n"
    "          C also every token (either case)\n"
    "  space   pause until the next key; Esc ends the run (exit status 1)\n"
    "\n"
    "Every host setting of zantic applies (see zantic --help), and two more:\n"
    "  --trace-speed=0..9       the trace speed to start with (default 4)\n"
    "  --trace-level=A|B|C      the trace level to start with (default C)\n"
    "\n"
    "On a terminal the panes are the screen. When standard output is not a\n"
    "terminal it carries what the program writes, as zantic's would; the panes\n"
    "are in the screen memory only (--screen-text=FILE keeps them) and each trace\n"
    "line is also written to standard error as one line: 2>trace.log is a log.\n"
    "Piped keys reach the status row when it tests the keyboard.\n";

namespace {

// on/off, yes/no, 1/0.
bool ReadSwitch(const std::string& value, bool& out) {
  // The words are compared as written, so ON is refused. On refusal out keeps its value, which
  // leaves a default or an earlier setting in force.
  if (value == "on" || value == "yes" || value == "1") {
    out = true;
  } else if (value == "off" || value == "no" || value == "0") {
    out = false;
  } else {
    return false;
  }
  return true;
}

// Returns false for an unknown name or an unusable value, and each such path leaves the settings
// as they were, because a value is checked before it is stored. The name comes by value since it
// is rewritten in place.
bool Apply(ParsedCommandLine& out, std::string name, const std::string& value) {
  // Folds both spellings into one: SCREEN_TEXT from the environment and screen-text from an option
  // reach the same branch.
  for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c) == '_' ? '-' : c));
  HostSettings& s = out.settings;
  if (name == "machine") {
    if (value == "pc" || value == "PC") {
      s.machine = MachineKind::kPc;
    } else if (value == "portfolio" || value == "PORTFOLIO") {
      s.machine = MachineKind::kPortfolio;
    } else {
      return false;
    }
  } else if (name.size() == 7 && name.compare(0, 6, "drive-") == 0 && std::isalpha(static_cast<unsigned char>(name[6]))) {
    // The length test above makes name[6] the single letter after drive-. It is stored in upper
    // case, so ZANTIC_DRIVE_D=/a and then --drive-d=/b share the key 'D' and the later folder
    // stays.
    s.drives[char(std::toupper(static_cast<unsigned char>(name[6])))] = value;
  } else if (name == "printer") {
    s.printer = value;
  } else if (name == "serial") {
    s.serial = value;
  } else if (name == "clock") {
    s.clock = value;
  } else if (name == "screen") {
    if (value != "auto" && value != "stream" && value != "terminal" && value != "window") return false;
    s.screen = value;
  } else if (name == "window-close") {
    if (value != "end" && value != "key") return false;
    s.windowCloseAtEnd = value == "end";
  } else if (name == "screen-text" && !value.empty()) {
    // An empty file name fails the condition above, matches no later branch and is refused at the
    // end of the chain.
    s.screenText = value;
  } else if (name == "screen-png" && !value.empty()) {
    s.screenPng = value;
  } else if (name == "cpu-limit") {
    // A number too large for the counter is refused, not taken as no limit.
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it, so an old ERANGE would refuse a good
    // number.
    errno = 0;
    long long n = std::strtoll(value.c_str(), &end, 10);
    // Refuses, in turn, a value with no digits, text left after the number (500k), zero or less,
    // and a number out of range. The last needs errno, since too large a number comes back as the
    // largest long long, which is positive.
    if (end == value.c_str() || *end != 0 || n <= 0 || errno == ERANGE) return false;
    s.cpuLimit = n;
  } else if (name == "sound") {
    if (value != "auto" && value != "off") return false;
    s.sound = value;
  } else if (name == "wav") {
    if (value.empty()) return false;
    s.wav = value;
  } else if (name == "banner") {
    if (!ReadSwitch(value, s.banner)) return false;
  } else if (name == "stream") {
    if (value != "exact" && value != "utf8") return false;
    s.streamUtf8 = value == "utf8";
  } else if (name == "launcher") {
    // Unlike banner, any other word is accepted here and means off.
    s.launcher = value == "1" || value == "yes" || value == "on";
  } else if (name == "exitcmd") {
    if (value == "show") {
      s.exitCommand = ExitCommandMode::kShow;
    } else if (value == "run") {
      s.exitCommand = ExitCommandMode::kRun;
    } else if (value == "off") {
      s.exitCommand = ExitCommandMode::kOff;
    } else {
      return false;
    }
  } else if (name == "trace-speed") {
    if (value.size() != 1 || value[0] < '0' || value[0] > '9') return false;
    // The digit is stored as a character: 7 becomes '7', not the number 7.
    s.traceSpeed = value[0];
    s.traceSettingGiven = true;
  } else if (name == "trace-level") {
    if (value.size() != 1 || (value[0] & 0xDF) < 'A' || (value[0] & 0xDF) > 'C') return false;
    // Clearing bit 20h turns a small letter into its capital: b is 62h, becomes 42h, and 'B' - 'A'
    // + 1 gives level 2.
    s.traceLevel = (value[0] & 0xDF) - 'A' + 1;
    s.traceSettingGiven = true;
  } else {
    return false;
  }
  return true;
}

}  // namespace

// The environment may be null; otherwise it must end with a null entry.
ParsedCommandLine ParseHostCommandLine(int argc, char** argv, char** environment) {
  ParsedCommandLine out;
  for (char** e = environment; e && *e; ++e) {
    if (std::strncmp(*e, "ZANTIC_", 7) != 0) continue;
    const char* equals = std::strchr(*e, '=');
    if (!equals) continue;
    // Skips the seven characters of the prefix and ends at the first equals sign, so a value may
    // itself hold further ones.
    std::string name(static_cast<const char*>(*e) + 7, equals);
    // Apply stands first in the condition so that it runs even after a problem is noted. An
    // unknown name counts too: ZANTIC_FOO=1 becomes the problem, quoted whole.
    if (!Apply(out, name, equals + 1) && out.problem.empty()) out.problem = *e;
  }
  // Declared outside the loop because it afterwards marks the first word that is not a host
  // option.
  int i = 1;
  for (; i < argc; ++i) {
    const char* a = argv[i];
    // In --banner=off GAME --banner=on the reading stops at GAME, so the last word goes to the
    // program.
    if (std::strncmp(a, "--", 2) != 0) break;
    if (std::strcmp(a, "--help") == 0) {
      out.help = true;
      // Reading goes on, so later options are still checked.
      continue;
    }
    if (std::strcmp(a, "--version") == 0) {
      out.version = true;
      continue;
    }
    const char* equals = std::strchr(a, '=');
    // A word with no equals sign, such as a lone --machine, is refused before Apply is called, as
    // there is no value to pass.
    if (!equals || !Apply(out, std::string(a + 2, equals), equals + 1)) {
      if (out.problem.empty()) out.problem = a;
    }
  }
  // -h where the program name would stand is the help, not a program.
  if (i < argc && (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "-H") == 0)) out.help = true;
  // A -h found above stays among these words as well.
  for (; i < argc; ++i) out.dosArguments.emplace_back(argv[i]);
  return out;
}

}  // namespace zantic
