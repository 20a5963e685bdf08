// The interpreter run whole on a pseudo-terminal, as a person at xterm runs
// it: the built `zantic` on the program side of a pty (standard input and
// output both the terminal, which is also its controlling terminal, so Ctrl-C
// is a signal from the line discipline), keys typed at the other side, and the
// screen read back through the terminal model. Every wait polls against a
// generous deadline; nothing here measures speed.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/unit/pty_terminal.h"

#ifndef ZANTIC_BINARY
#error "ZANTIC_BINARY must name the built interpreter (tests/CMakeLists.txt defines it)"
#endif

extern char** environ;

namespace zantic {
namespace {

using ptytest::PtyPair;
using ptytest::SameSettings;
using ptytest::TerminalModel;

// How long a run may take to show what a test waits for. Far above what any
// step needs, so that a loaded machine or a sanitizer build never fails a test.
constexpr long kPatienceMs = 20'000;
// Each wait for output looks again this often.
constexpr int kPollMs = 20;

long NowMs() {
  struct timespec now;
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000L + now.tv_nsec / 1'000'000L;
}

// Keys as xterm sends them (normal cursor mode).
const std::string kUp = "\x1b[A";
const std::string kDown = "\x1b[B";
const std::string kRight = "\x1b[C";
const std::string kLeft = "\x1b[D";
const std::string kHome = "\x1b[H";
const std::string kDelete = "\x1b[3~";
const std::string kF1 = "\x1bOP";
const std::string kF10 = "\x1b[21~";
const std::string kEscape = "\x1b";
const std::string kBackspace = "\x7f";  // what xterm sends for Backspace
const std::string kCtrlH = "\x08";      // and what some other terminals send
const std::string kEnter = "\r";
const std::string kCtrlC = "\x03";

struct RunOptions {
  std::vector<std::string> settings;  // host settings before the program name
  int rows = 25;
  int columns = 80;
  const char* term = "xterm";  // TERM; null: unset
  bool nameTheProgram = true;  // false: no file name on the command line
  // More files in drive C: (name relative to it, contents).
  std::vector<std::pair<std::string, std::string>> files;
  // The run in a process group of its own below a parent that stays in the
  // session, as a shell with job control starts it (so a stop signal stops it).
  bool jobControl = false;
  // What the run must leave on the standard error.
  std::string expectedStderr;
  const char* binary = ZANTIC_BINARY;  // or the trace build
};

RunOptions WithSettings(const std::vector<std::string>& settings, int rows = 25, int columns = 80) {
  RunOptions options;
  options.settings = settings;
  options.rows = rows;
  options.columns = columns;
  return options;
}

// One run of `zantic` on a fresh pseudo-terminal. The program is written to a
// folder of its own, which is the run's drive C:.
class TerminalRun {
 public:
  explicit TerminalRun(const std::string& program, const RunOptions& options = {})
      : pty_(options.rows, options.columns),
        model_(options.rows, options.columns),
        rows_(options.rows),
        jobControl_(options.jobControl),
        expectedStderr_(options.expectedStderr) {
    char folder[] = "/tmp/zantic-e2e-XXXXXX";
    if (::mkdtemp(folder) == nullptr) {
      ADD_FAILURE() << "no temporary folder";
      return;
    }
    folder_ = folder;
    std::ofstream(folder_ + "/test.bas", std::ios::binary) << program;
    for (const auto& [name, contents] : options.files) {
      std::filesystem::path path = folder_ + "/" + name;
      std::filesystem::create_directories(path.parent_path());
      std::ofstream(path, std::ios::binary) << contents;
    }
    if (!pty_.ok()) {
      ADD_FAILURE() << "no pseudo-terminal";
      return;
    }
    ::tcgetattr(pty_.slave(), &before_);
    Start(options);
  }

  ~TerminalRun() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
  }

  TerminalRun(const TerminalRun&) = delete;
  TerminalRun& operator=(const TerminalRun&) = delete;

  // A signal from outside, as `kill` sends it.
  void Signal(int number) {
    ASSERT_GT(pid_, 0);
    ASSERT_EQ(::kill(jobControl_ ? -Job() : pid_, number), 0);
  }

  // With job control: the run's process group (the terminal's foreground one).
  pid_t Job() const { return ::tcgetpgrp(pty_.master()); }

  // Text written to the terminal from outside the run, as a shell writes.
  void WriteAsShell(const std::string& text) {
    ASSERT_EQ(::write(pty_.slave(), text.data(), text.size()), ssize_t(text.size()));
  }

  // Reads what the run writes for a while.
  void PumpFor(long ms) {
    long until = NowMs() + ms;
    while (NowMs() < until) Pump(kPollMs);
  }

  // Everything the run wrote so far.
  const std::string& output() const { return output_; }

  // Keys at the terminal.
  void Type(const std::string& keys) {
    ASSERT_EQ(::write(pty_.master(), keys.data(), keys.size()), ssize_t(keys.size()));
  }

  // Reads the screen until `done` holds; false (with the screen in the
  // failure message) when the deadline passes first.
  bool WaitFor(const std::function<bool(const TerminalModel&)>& done, const std::string& what) {
    long deadline = NowMs() + kPatienceMs;
    for (;;) {
      if (done(model_)) return true;
      if (NowMs() > deadline) {
        ADD_FAILURE() << "never saw " << what << "\n" << Screen();
        return false;
      }
      Pump(kPollMs);
    }
  }

  // Waits until the row under the cursor reads `text` with the cursor at
  // `column`, and, unless `above` is null, the row above it reads `above`.
  bool WaitForCursorLine(const std::string& text, int column, const char* above = nullptr) {
    std::string what = "the cursor line \"" + text + "\" at column " + std::to_string(column);
    if (above) what += " below \"" + std::string(above) + "\"";
    return WaitFor(
        [&](const TerminalModel& m) {
          if (m.RowText(m.row()) != text || m.column() != column) return false;
          return above == nullptr || (m.row() > 0 && m.RowText(m.row() - 1) == above);
        },
        what);
  }

  // Waits until some row reads `text`; its number, or -1.
  int WaitForRow(const std::string& text) {
    int found = -1;
    WaitFor(
        [&](const TerminalModel&) {
          found = FindRow(text);
          return found >= 0;
        },
        "a row \"" + text + "\"");
    return found;
  }

  // The first row that reads `text`, or -1.
  int FindRow(const std::string& text) const {
    for (int row = 0; row < rows_; ++row) {
      if (model_.RowText(row) == text) return row;
    }
    return -1;
  }

  // Waits for the process to end, reading its output meanwhile, then reads
  // everything it wrote. Checks what every run must leave behind: the
  // terminal's settings as they were, no sequence the terminal would not
  // know, a visible cursor in plain colours at the start of a line, and
  // nothing on the standard error (a sanitizer's report would land there).
  // Returns the exit status, or -1 when the process did not exit by itself.
  int Finish() {
    long deadline = NowMs() + kPatienceMs;
    int status = 0;
    while (pid_ > 0) {
      pid_t done = ::waitpid(pid_, &status, WNOHANG);
      if (done == pid_) {
        pid_ = -1;
        break;
      }
      if (NowMs() > deadline) {
        ADD_FAILURE() << "the run did not end\n" << Screen();
        return -1;
      }
      Pump(kPollMs);
    }
    DrainAfterExit();
    struct termios after {};
    EXPECT_EQ(::tcgetattr(pty_.slave(), &after), 0);
    EXPECT_TRUE(SameSettings(after, before_)) << "the terminal's settings were not given back";
    EXPECT_EQ(model_.faults(), 0) << "sequences the terminal does not know\n" << Escaped(output_);
    EXPECT_TRUE(model_.cursorVisible());
    EXPECT_EQ(model_.foreground(), TerminalModel::kDefault);
    EXPECT_EQ(model_.background(), TerminalModel::kDefault);
    EXPECT_EQ(model_.column(), 0) << "the shell would go on inside a line\n" << Screen();
    std::string errors = StandardError();
    EXPECT_EQ(errors, expectedStderr_) << "on the standard error";
    if (!WIFEXITED(status)) {
      ADD_FAILURE() << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
      return -1;
    }
    return WEXITSTATUS(status);
  }

  const TerminalModel& model() const { return model_; }

  // The terminal's settings now, and as they were before the run.
  struct termios Settings() const {
    struct termios now {};
    ::tcgetattr(pty_.slave(), &now);
    return now;
  }
  const struct termios& SettingsBefore() const { return before_; }

  std::string Screen() const {
    std::ostringstream text;
    text << "--- screen (cursor at row " << model_.row() << ", column " << model_.column() << ") ---\n";
    for (int row = 0; row < rows_; ++row) text << model_.RowText(row) << "\n";
    return text.str();
  }

 private:
  void Start(const RunOptions& options) {
    // Everything the child needs is made before the fork.
    std::vector<std::string> arguments = {options.binary};
    for (const std::string& setting : options.settings) arguments.push_back(setting);
    if (options.nameTheProgram) arguments.push_back("test.bas");
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    // The environment without the host settings the tester may have set.
    std::vector<std::string> environment;
    if (options.term) environment.push_back(std::string("TERM=") + options.term);
    for (char** entry = environ; *entry; ++entry) {
      if (std::strncmp(*entry, "ZANTIC_", 7) == 0 || std::strncmp(*entry, "TERM=", 5) == 0) continue;
      environment.push_back(*entry);
    }
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string errorFile = folder_ + "/stderr.txt";
    int errors = ::open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(errors, 0);

    std::fflush(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      // The terminal becomes the run's controlling terminal, its process
      // group the foreground one, so Ctrl-C typed at the master is SIGINT.
      ::setsid();
      if (::ioctl(pty_.slave(), TIOCSCTTY, 0) != 0) ::_exit(120);
      if (::dup2(pty_.slave(), STDIN_FILENO) < 0 || ::dup2(pty_.slave(), STDOUT_FILENO) < 0 ||
          ::dup2(errors, STDERR_FILENO) < 0) {
        ::_exit(121);
      }
      ::close(pty_.master());
      if (options.jobControl) {
        // This process stays as the shell; the run gets a group of its own
        // and the terminal's foreground.
        pid_t run = ::fork();
        if (run < 0) ::_exit(123);
        if (run > 0) {
          ::setpgid(run, run);
          ::close(pty_.slave());
          int status = 0;
          while (::waitpid(run, &status, 0) < 0) {
          }
          if (WIFEXITED(status)) ::_exit(WEXITSTATUS(status));
          ::signal(WTERMSIG(status), SIG_DFL);
          ::kill(::getpid(), WTERMSIG(status));
          ::_exit(124);
        }
        ::setpgid(0, 0);
        ::signal(SIGTTOU, SIG_IGN);
        ::tcsetpgrp(STDIN_FILENO, ::getpid());
        ::signal(SIGTTOU, SIG_DFL);
      }
      ::close(pty_.slave());
      if (::chdir(folder_.c_str()) != 0) ::_exit(122);
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    ::close(errors);
    ASSERT_GT(pid_, 0);
  }

  // Reads what has arrived (waiting up to timeoutMs for the first byte).
  void Pump(int timeoutMs) {
    struct pollfd p = {pty_.master(), POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) return;
    char chunk[4096];
    ssize_t n = ::read(pty_.master(), chunk, sizeof chunk);
    if (n <= 0) return;
    std::string bytes(chunk, size_t(n));
    output_ += bytes;
    model_.Feed(bytes);
  }

  // The process has ended: a marker written behind its output shows when all
  // of that output has been read.
  void DrainAfterExit() {
    static const char kMarker[] = "\x1b[0;0;0#";  // no sequence the presenter writes
    ASSERT_EQ(::write(pty_.slave(), kMarker, sizeof kMarker - 1), ssize_t(sizeof kMarker - 1));
    std::string tail = pty_.ReadUntil(kMarker);
    output_ += tail;
    model_.Feed(tail);
  }

  // A file the run left in its drive C:.
 public:
  std::string FileText(const std::string& name) const {
    std::ifstream file(folder_ + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
  }

 private:
  std::string StandardError() const {
    std::ifstream file(folder_ + "/stderr.txt", std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
  }

  static std::string Escaped(const std::string& bytes) {
    std::string text;
    for (unsigned char c : bytes) {
      if (c == 0x1b) {
        text += "\\e";
      } else if (c < 0x20) {
        text += "^" + std::string(1, char(c + '@'));
      } else {
        text += char(c);
      }
    }
    return text;
  }

  PtyPair pty_;
  TerminalModel model_;
  int rows_;
  bool jobControl_;
  std::string expectedStderr_;
  std::string folder_;
  struct termios before_ {};
  pid_t pid_ = -1;
  std::string output_;
};

// A program file with CR LF line ends, as DOS keeps them.
std::string Program(std::initializer_list<const char*> lines) {
  std::string text;
  for (const char* line : lines) text += std::string(line) + "\r\n";
  return text;
}

// ---------------------------------------------------------------------------
// INPUT on a terminal.

TEST(TerminalEndToEnd, InputEchoesErasesAndStoresWhatWasTyped) {
  TerminalRun run(Program({
      "10 INPUT \"Name\"; N$",
      "20 PRINT \"[\"; N$; \"]\"",
      "30 INPUT \"Age\", A",
      "40 PRINT \"[\"; A * 2; \"]\"",
      "50 INPUT X, Y$",
      "60 PRINT \"[\"; X; \"|\"; Y$; \"]\"",
      "70 PRINT \"end\";",
  }));
  struct Step {
    const char* name;
    std::string keys;
    const char* above;  // the row above the cursor, or null: not looked at
    const char* line;   // the row of the cursor (trailing blanks cut)
    int column;
  };
  const Step kSteps[] = {
      {"a prompt and \";\" show the prompt and \"? \"", "", nullptr, "Name?", 6},
      {"typed characters echo", "Bobx", nullptr, "Name? Bobx", 10},
      {"Backspace erases the last one", kBackspace, nullptr, "Name? Bob", 9},
      {"Backspace stops at the start of the line", kBackspace + kBackspace + kBackspace + kBackspace, nullptr,
       "Name?", 6},
      {"typing goes on after erasing", "Ann", nullptr, "Name? Ann", 9},
      {"Enter ends the line; the text is stored; a prompt and \",\" show the prompt alone", kEnter, "[Ann]", "Age",
       3},
      {"Ctrl-H erases as Backspace does", "4x" + kCtrlH, nullptr, "Age4", 4},
      {"a number is stored as a number; no prompt shows \"? \"", "2" + kEnter, "[84]", "?", 2},
      {"the second variable waits on the next line, with no prompt", "abc" + kEnter, "? abc", "", 0},
  };
  for (const Step& step : kSteps) {
    SCOPED_TRACE(step.name);
    run.Type(step.keys);
    ASSERT_TRUE(run.WaitForCursorLine(step.line, step.column, step.above));
  }
  // The echo is the interpreter's own: the terminal's is off while it runs.
  EXPECT_FALSE(SameSettings(run.Settings(), run.SettingsBefore()));
  EXPECT_EQ(run.Settings().c_lflag & (ECHO | ICANON), 0u);
  // A text that is no number stores 0; a string takes the whole line.
  run.Type("two words" + kEnter);
  EXPECT_EQ(run.Finish(), 0);
  int end = run.FindRow("end");
  ASSERT_GE(end, 1) << run.Screen();
  EXPECT_EQ(run.model().RowText(end - 2), "two words");
  EXPECT_EQ(run.model().RowText(end - 1), "[0|two words]");
  // The program ended inside the line "end": the shell goes on below it.
  EXPECT_EQ(run.model().row(), end + 1);
}

TEST(TerminalEndToEnd, AnEraseTakesBackWhatTheEchoOfThatCharacterShowed) {
  // A tab is echoed up to the next stop of 8 columns, a bell moves nothing:
  // Backspace (and Esc, which starts the line over) must take back just that,
  // so that the line shown is the line stored.
  TerminalRun run(Program({
      "10 INPUT \"T\"; T$",
      "20 PRINT \"[\"; T$; \"]\"; LEN(T$)",
  }));
  struct Step {
    const char* name;
    std::string keys;
    const char* line;
    int column;
  };
  const Step kSteps[] = {
      {"the prompt", "", "T?", 3},
      {"a tab fills to column 8", "ab\tc", "T? ab   c", 9},
      {"erasing the tab goes back to where it began", kBackspace + kBackspace, "T? ab", 5},
      {"a bell shows nothing", "\a", "T? ab", 5},
      {"erasing the bell erases nothing shown", kBackspace, "T? ab", 5},
      {"Esc takes back a tab and a bell as well", "\t\ax" + kEscape, "T?", 3},
      {"typing after the erases", "x\ty", "T? x    y", 9},
  };
  for (const Step& step : kSteps) {
    SCOPED_TRACE(step.name);
    run.Type(step.keys);
    ASSERT_TRUE(run.WaitForCursorLine(step.line, step.column));
  }
  run.Type(kEnter);
  EXPECT_EQ(run.Finish(), 0);
  // What was stored: x, the tab, y.
  EXPECT_GE(run.FindRow("[x      y]3"), 0) << run.Screen();
}

TEST(TerminalEndToEnd, AKeyboardLineHoldsAtMost254Characters) {
  TerminalRun run(Program({
      "10 INPUT A$",
      "20 PRINT \"[\"; LEN(A$); \"]\"",
  }));
  ASSERT_TRUE(run.WaitForCursorLine("?", 2));
  // 300 typed: the echo stops with the 254th, "? " and 254 characters fill
  // three rows of 80 and 16 columns of the fourth.
  run.Type(std::string(300, 'k'));
  ASSERT_TRUE(run.WaitForCursorLine(std::string(16, 'k'), 16, std::string(80, 'k').c_str()));
  run.Type(kEnter);
  EXPECT_GE(run.WaitForRow("[254]"), 0);
  EXPECT_EQ(run.Finish(), 0);
}

// ---------------------------------------------------------------------------
// INKEY$ with the keys a terminal sends as sequences.

// Prints the codes of the characters of each key INKEY$ gives, one line per
// key, until q.
const std::string kInkeyProgram = Program({
    "10 PRINT \"ready\"",
    "20 K$ = INKEY$",
    "30 IF K$ = \"\" THEN GOTO 20",
    "40 FOR I = 1 TO LEN(K$)",
    "50 PRINT ASC(MID$(K$, I, 1)); \" \";",
    "60 NEXT I",
    "70 PRINT \"/\"",
    "80 IF K$ <> \"q\" THEN GOTO 20",
});

struct KeyCase {
  const char* name;
  std::string keys;
  const char* shown;  // the codes of the characters INKEY$ gave
};

// Types the keys one at a time, each after the last one's answer (a lone
// Esc followed at once by a letter would be Alt and that letter), and checks
// the answers; the last key must be q, and the run must then end.
void ExpectInkeyCodes(TerminalRun& run, const std::vector<KeyCase>& cases) {
  ASSERT_TRUE(run.WaitForCursorLine("", 0, "ready"));
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    run.Type(c.keys);
    ASSERT_TRUE(run.WaitForCursorLine("", 0, c.shown));
  }
  EXPECT_EQ(run.Finish(), 0);
}

TEST(TerminalEndToEnd, InkeyGivesExtendedKeysAsTwoCharactersOfTheirSecondCode) {
  TerminalRun run(kInkeyProgram);
  ExpectInkeyCodes(run, {
                            {"Up", kUp, "72 72 /"},
                            {"Down", kDown, "80 80 /"},
                            {"Left", kLeft, "75 75 /"},
                            {"Right", kRight, "77 77 /"},
                            {"Home", kHome, "71 71 /"},
                            {"Delete", kDelete, "83 83 /"},
                            {"F1", kF1, "59 59 /"},
                            {"F10", kF10, "68 68 /"},
                            {"a", "a", "97 /"},
                            {"Shift-A", "A", "65 /"},
                            {"Esc alone", kEscape, "27 /"},
                            {"Enter", kEnter, "13 /"},
                            {"Backspace", kBackspace, "8 /"},
                            {"Tab", "\t", "9 /"},
                            {"Ctrl-A", "\x01", "1 /"},
                            {"e acute, typed in UTF-8, is its code page byte", "\xc3\xa9", "130 /"},
                            {"q, which ends the loop", "q", "113 /"},
                        });
}

TEST(TerminalEndToEnd, KeysDecodeWhateverTheTerminalTypeAndNothingIsWrittenToSwitchItsKeypad) {
  // The terminal's normal forms decode under any type, also with TERM unset;
  // a type's own forms (the Linux console's F1) decode too. Finish() checks
  // that only sequences the terminal model knows were written.
  struct Case {
    const char* name;
    const char* term;
    std::vector<KeyCase> keys;
  };
  const Case kCases[] = {
      {"TERM unset", nullptr, {{"Up", kUp, "72 72 /"}, {"F1", kF1, "59 59 /"}, {"q", "q", "113 /"}}},
      {"TERM=dumb", "dumb", {{"Up", kUp, "72 72 /"}, {"F10", kF10, "68 68 /"}, {"q", "q", "113 /"}}},
      {"TERM=linux",
       "linux",
       {{"Up", kUp, "72 72 /"}, {"F1 of the console", "\x1b[[A", "59 59 /"}, {"q", "q", "113 /"}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    RunOptions options;
    options.term = c.term;
    TerminalRun run(kInkeyProgram, options);
    ExpectInkeyCodes(run, c.keys);
  }
}

TEST(TerminalEndToEnd, AnEscapeSequenceThatNeverEndsDoesNotStallTheKeysBehindIt) {
  // Stray bytes pasted at the terminal: an introducer and more parameters
  // than any key has, with no final byte. What they become is no matter;
  // the keys typed after them still arrive.
  TerminalRun run(kInkeyProgram);
  ASSERT_TRUE(run.WaitForCursorLine("", 0, "ready"));
  std::string stray = "\x1b[";
  for (int i = 0; i < 300; ++i) stray += "1;";
  run.Type(stray);
  run.Type("q");
  ASSERT_TRUE(run.WaitForCursorLine("", 0, "113 /"));
  EXPECT_EQ(run.Finish(), 0);
}

// ---------------------------------------------------------------------------
// The terminal after the run.

TEST(TerminalEndToEnd, TheTerminalIsGivenBackSaneWithTheCursorAtTheStartOfALine) {
  struct Case {
    const char* name;
    std::string program;
    int status;
    const char* lastLine;  // the last row of text the run leaves
  };
  const Case kCases[] = {
      {"the program ends inside a line", Program({"10 PRINT \"abc\";"}), 0, "abc"},
      {"the program ends after a line end", Program({"10 PRINT \"abc\"", "20 END"}), 0, "abc"},
      {"EXITCODE inside a line", Program({"10 PRINT \"xyz\";", "20 EXITCODE 7"}), 7, "xyz"},
      {"an error report, which has no line end", Program({"10 THEN"}), 1, "Syntax Error in 1 at 3 : 3"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TerminalRun run(c.program);
    EXPECT_EQ(run.Finish(), c.status);  // checks the settings and the cursor's column
    int last = run.FindRow(c.lastLine);
    ASSERT_GE(last, 0) << run.Screen();
    EXPECT_EQ(run.model().row(), last + 1) << run.Screen();
    EXPECT_EQ(run.model().RowText(last + 1), "");
  }
}

TEST(TerminalEndToEnd, ARunStartedFromTheBuiltInEditorEndsWithPressAKeyOnALineOfItsOwn) {
  // No file name: the built-in editor's current file, a zero-terminated name
  // at offset 182 of its settings file, is run; with the launcher marker the
  // end asks for a key, on a fresh line since the program ended inside one.
  // (The editor's command it then types for DOS is dropped here.)
  constexpr size_t kNameOffset = 182;
  RunOptions options;
  options.nameTheProgram = false;
  options.settings = {"--launcher=1", "--exitcmd=off"};
  options.files = {{"SYSTEM/PERMDATA.DAT", std::string(kNameOffset, '\0') + "TEST.BAS" + std::string(40, '\0')}};
  TerminalRun run(Program({"10 PRINT \"hi\";"}), options);
  ASSERT_TRUE(run.WaitForCursorLine("Press a key...", 14, "hi"));
  EXPECT_EQ(run.model().RowText(run.model().row() - 2), "Using TEST.BAS");
  int row = run.model().row();
  run.Type("x");
  EXPECT_EQ(run.Finish(), 0);
  EXPECT_EQ(run.model().RowText(row), "Press a key...");
  EXPECT_EQ(run.model().row(), row + 1);
}

TEST(TerminalEndToEnd, ACommandLeftForDosRunsOnTheTerminalGivenBackWithItsStatus) {
  // --exitcmd=run: the line EXITCMD typed runs through /bin/sh once the
  // terminal is in its own settings again (canonical input, echo).
  RunOptions options;
  options.settings = {"--exitcmd=run"};
  options.files = {{"t.sh",
                    "s=$(stty -a | tr ' ;' '\\n\\n')\n"
                    "if printf '%s\\n' \"$s\" | grep -qx icanon && printf '%s\\n' \"$s\" | grep -qx echo\n"
                    "then echo given back; exit 5; fi\n"
                    "echo still raw; exit 6\n"}};
  TerminalRun run(Program({"10 PRINT \"hi\"", "20 EXITCMD \"sh t.sh\""}), options);
  EXPECT_EQ(run.Finish(), 5) << run.Screen();
  EXPECT_GE(run.FindRow("given back"), 0) << run.Screen();
}

// ---------------------------------------------------------------------------
// Ctrl-C.

TEST(TerminalEndToEnd, CtrlCEndsAPcRunWithItsMarkAndStatus130) {
  struct Case {
    const char* name;
    std::string program;
    // The cursor's line once the program waits or loops (and the row above).
    const char* readyAbove;
    const char* readyLine;
    int readyColumn;
    std::string keys;  // typed before Ctrl-C; the cursor's line then reads
    const char* line;
  };
  const Case kCases[] = {
      {"a running loop", Program({"10 PRINT \"running\"", "20 I = I + 1", "30 GOTO 20"}), "running", "", 0, "", ""},
      {"a loop on INKEY$", Program({"10 PRINT \"polling\";", "20 K$ = INKEY$", "30 GOTO 20"}), nullptr, "polling", 7,
       "", "polling"},
      {"INPUT waiting for its line", Program({"10 INPUT \"val\"; A", "20 PRINT \"never\""}), nullptr, "val?", 5, "12",
       "val? 12"},
      {"a loop on the screen view", Program({"10 PRINT @ 85, \"busy\";", "20 GOTO 20"}), nullptr, "     busy", 9, "",
       "     busy"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TerminalRun run(c.program);
    ASSERT_TRUE(run.WaitForCursorLine(c.readyLine, c.readyColumn, c.readyAbove));
    int row = run.model().row();
    run.Type(c.keys);
    ASSERT_TRUE(run.WaitForCursorLine(c.line, int(std::strlen(c.line))));
    run.Type(kCtrlC);
    EXPECT_EQ(run.Finish(), 130);  // also: the terminal restored
    EXPECT_EQ(run.model().RowText(row), std::string(c.line) + "^C") << run.Screen();
    EXPECT_EQ(run.model().row(), row + 1);
    EXPECT_EQ(run.FindRow("never"), -1);
  }
}

TEST(TerminalEndToEnd, CtrlCOnAPortfolioIsTheBreakErrorThatOnErrorCatches) {
  TerminalRun run(Program({
                      "10 ON ERROR GOTO 100",
                      "20 PRINT \"looping\"",
                      "30 I = I + 1",
                      "40 GOTO 30",
                      "100 PRINT \"caught \"; ERR; \" \"; ERMSG$",
                      "110 END",
                  }),
          WithSettings({"--machine=portfolio"}));
  ASSERT_TRUE(run.WaitForCursorLine("", 0, "looping"));
  int row = run.model().row();
  run.Type(kCtrlC);
  ASSERT_TRUE(run.WaitForCursorLine("", 0, "caught 38 BREAK"));
  EXPECT_EQ(run.Finish(), 0);
  EXPECT_EQ(run.model().RowText(row), "caught 38 BREAK");
}

TEST(TerminalEndToEnd, AStopSignalEndsTheRunWithTheTerminalGivenBack) {
  struct Case {
    const char* name;
    int signal;
    std::string program;
    const char* ready;  // the cursor's line once the loop runs
  };
  const Case kCases[] = {
      {"SIGTERM while streaming", SIGTERM, Program({"10 PRINT \"going\";", "20 GOTO 20"}), "going"},
      {"SIGTERM on the screen view", SIGTERM, Program({"10 PRINT @ 85, \"going\";", "20 GOTO 20"}), "     going"},
      {"SIGHUP while INPUT waits", SIGHUP, Program({"10 INPUT \"going\"; A$"}), "going?"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TerminalRun run(c.program);
    ASSERT_TRUE(run.WaitFor([&](const TerminalModel& m) { return m.RowText(m.row()) == c.ready; },
                            std::string("\"") + c.ready + "\""));
    int row = run.model().row();
    run.Signal(c.signal);
    EXPECT_EQ(run.Finish(), 128 + c.signal);  // also: the terminal restored, the cursor below
    EXPECT_EQ(run.model().RowText(row), c.ready);
    EXPECT_EQ(run.model().row(), row + 1);
  }
}

TEST(TerminalEndToEnd, TheScreenDumpIsWrittenWhenCtrlCOrAStopSignalEndsTheRun) {
  struct Case {
    const char* name;
    int signal;  // 0: Ctrl-C typed
    const char* lastLine;
    int status;
  };
  const Case kCases[] = {
      {"Ctrl-C", 0, "going^C", 130},
      {"SIGTERM", SIGTERM, "going", 128 + SIGTERM},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TerminalRun run(Program({"10 PRINT \"going\";", "20 GOTO 20"}), WithSettings({"--screen-text=SCREEN.TXT"}));
    ASSERT_TRUE(run.WaitFor([&](const TerminalModel& m) { return m.RowText(m.row()) == "going"; }, "\"going\""));
    if (c.signal == 0) {
      run.Type(kCtrlC);
    } else {
      run.Signal(c.signal);
    }
    EXPECT_EQ(run.Finish(), c.status);
    EXPECT_EQ(run.FileText("SCREEN.TXT"),
              std::string("ZANTIC ver 4.91  BASIC for Linux\n") + c.lastLine + "\n" + std::string(23, '\n'));
  }
}

// ---------------------------------------------------------------------------
// Terminals of every size and kind.

TEST(TerminalEndToEnd, ATerminalSmallerThanTheScreenPansToTheCursorAndSaysSoAtTheEnd) {
  RunOptions options = WithSettings({}, 24, 80);
  options.expectedStderr =
      "zantic: the terminal (80 x 24) was smaller than the screen (80 x 25): part of it was not shown\n";
  TerminalRun run(Program({
                      "10 PRINT @ 0, \"top\";",
                      "20 PRINT @ 1920, \"bottom\";",
                      "30 K$ = INKEY$: IF K$ = \"\" THEN 30",
                  }),
                  options);
  // The cursor after "bottom" is on the 25th row: the view starts a row down.
  ASSERT_TRUE(run.WaitForCursorLine("bottom", 6));
  EXPECT_EQ(run.model().row(), 23);
  EXPECT_EQ(run.FindRow("top"), -1);
  run.Type("q");
  EXPECT_EQ(run.Finish(), 0);
}

TEST(TerminalEndToEnd, TheCursorShapeHidesAndShowsTheTerminalsCursor) {
  struct Case {
    const char* name;
    const char* print;  // the statement that writes the marks
  };
  const Case kCases[] = {{"streaming", "PRINT M$"}, {"on the screen view", "PRINT @ 85, M$;"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string hide = std::string("10 REG 1, &H100: REG 3, &H2000: CALL INTERRUPT &H10: M$ = \"hidden\": ") + c.print;
    std::string show = std::string("30 REG 1, &H100: REG 3, &H607: CALL INTERRUPT &H10: M$ = \"shown \": ") + c.print;
    TerminalRun run(Program({hide.c_str(), "20 K$ = INKEY$: IF K$ = \"\" THEN 20", show.c_str(),
                             "40 K$ = INKEY$: IF K$ = \"\" THEN 40"}));
    ASSERT_GE(run.WaitForRow(std::string(c.print[6] == '@' ? "     " : "") + "hidden"), 0);
    ASSERT_TRUE(run.WaitFor([](const TerminalModel& m) { return !m.cursorVisible(); }, "the cursor hidden"));
    run.Type("a");
    ASSERT_GE(run.WaitForRow(std::string(c.print[6] == '@' ? "     " : "") + "shown"), 0);
    ASSERT_TRUE(run.WaitFor([](const TerminalModel& m) { return m.cursorVisible(); }, "the cursor shown"));
    run.Type("b");
    EXPECT_EQ(run.Finish(), 0);
  }
}

TEST(TerminalEndToEnd, ADumbTerminalGetsTheStreamAndNoEscapeSequence) {
  RunOptions options;
  options.term = "dumb";
  TerminalRun run(Program({"10 PRINT @ 85, \"placed\";", "20 PRINT \" again\"", "30 K$ = INKEY$: IF K$ = \"\" THEN 30"}),
                  options);
  ASSERT_GE(run.WaitForRow("placed again"), 0);
  run.Type("q");
  EXPECT_EQ(run.Finish(), 0);
  EXPECT_EQ(run.output().find('\x1b'), std::string::npos);
}

TEST(TerminalEndToEnd, AfterAStopAndContinueTheTerminalIsRawAgainAndTheScreenRepainted) {
  RunOptions options;
  options.jobControl = true;
  TerminalRun run(Program({"10 PRINT @ 85, \"screen\";", "20 K$ = INKEY$: IF K$ = \"\" THEN 20",
                           "30 PRINT @ 165, \"key \"; K$;"}),
                  options);
  ASSERT_GE(run.WaitForRow("     screen"), 0);
  run.Signal(SIGTSTP);
  // Stopped: the terminal as the shell gave it, the cursor shown.
  ASSERT_TRUE(run.WaitFor(
      [&](const TerminalModel& m) { return SameSettings(run.Settings(), run.SettingsBefore()) && m.cursorVisible(); },
      "the terminal given back at the stop"));
  // The terminal is given back just before the process stops: look again
  // until it has.
  std::string state;
  for (long deadline = NowMs() + kPatienceMs; state != "T" && NowMs() < deadline;) {
    std::ifstream stat("/proc/" + std::to_string(run.Job()) + "/stat");
    std::string pid, name;
    stat >> pid >> name >> state;
    if (state != "T") ::usleep(kPollMs * 1000);
  }
  EXPECT_EQ(state, "T") << "the run is stopped";
  // The shell writes over the screen while the run is stopped.
  run.WriteAsShell("\x1b[H\x1b[2J[1]+  Stopped\r\n");
  ASSERT_GE(run.WaitForRow("[1]+  Stopped"), 0);
  run.Signal(SIGCONT);
  ASSERT_GE(run.WaitForRow("     screen"), 0);
  ASSERT_TRUE(run.WaitFor([&](const TerminalModel&) { return run.FindRow("[1]+  Stopped") < 0; }, "the repaint"));
  EXPECT_FALSE(SameSettings(run.Settings(), run.SettingsBefore()));
  EXPECT_EQ(run.Settings().c_lflag & ECHO, 0u);
  run.Type("k");
  ASSERT_GE(run.WaitForRow("     key k"), 0);
  EXPECT_EQ(run.Finish(), 0);
}

// ---------------------------------------------------------------------------
// Graphics.

// The Portfolio's 240 x 64 screen as braille: a diagonal x = y drawn through
// the video service is, in cell row r (pixel rows 4r to 4r + 3), the dots 1
// and 5 at cell column 2r (U+2811) and the dots 3 and 8 beside it (U+2884).
// On a terminal too narrow for 120 cells the picture is halved: pixels 8r to
// 8r + 7 fall in cell row r, cell columns 2r and 2r + 1 as before.
TEST(TerminalEndToEnd, APortfolioGraphicsScreenIsShownInBrailleAndTheTextScreenComesBack) {
  struct Case {
    const char* name;
    int columns;
    int cellRows;
  };
  const Case kCases[] = {{"whole", 120, 16}, {"halved on 80 columns", 80, 8}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TerminalRun run(Program({
                        "10 PRINT \"text before\"",
                        "20 REG 1, 4: CALL INTERRUPT &H10",
                        "30 FOR I = 0 TO 63: REG 1, &HC01: REG 3, I: REG 4, I: CALL INTERRUPT &H10: NEXT",
                        "40 K$ = INKEY$: IF K$ = \"\" THEN 40",
                        "50 REG 1, 7: CALL INTERRUPT &H10",
                        "60 PRINT \"text again\"",
                        "70 K$ = INKEY$: IF K$ = \"\" THEN 70",
                    }),
                    WithSettings({"--machine=portfolio"}, 25, c.columns));
    const std::string kPair = "\u2811\u2884";
    ASSERT_TRUE(run.WaitFor(
        [&](const TerminalModel& m) { return m.RowText(c.cellRows - 1) == std::string(size_t(2 * (c.cellRows - 1)), ' ') + kPair; },
        "the last braille row"));
    for (int row = 0; row < c.cellRows; ++row) {
      EXPECT_EQ(run.model().RowText(row), std::string(size_t(2 * row), ' ') + kPair) << run.Screen();
    }
    EXPECT_EQ(run.model().RowText(c.cellRows), "");
    EXPECT_EQ(run.FindRow("text before"), -1);
    EXPECT_FALSE(run.model().cursorVisible());
    run.Type("x");
    ASSERT_GE(run.WaitForRow("text again"), 0);
    EXPECT_EQ(run.model().RowText(0), "text again");
    for (int row = 1; row < 25; ++row) EXPECT_EQ(run.model().RowText(row), "") << run.Screen();
    EXPECT_TRUE(run.model().cursorVisible());
    run.Type("y");
    EXPECT_EQ(run.Finish(), 0);  // also: the terminal restored
  }
}

TEST(TerminalEndToEnd, APcGraphicsScreenIsShownInBrailleInItsColours) {
  // Mode 13h, 320 x 200, on a terminal of 160 x 50 cells: colour 14 (yellow)
  // at (0, 0) and (3, 7), the second cell's dot 8; colour 1 (blue) at (318, 199).
  RunOptions options = WithSettings({}, 50, 160);
  TerminalRun run(Program({
                      "10 REG 1, &H13: CALL INTERRUPT &H10",
                      "20 REG 1, &HC0E: REG 3, 0: REG 4, 0: CALL INTERRUPT &H10",
                      "30 REG 1, &HC0E: REG 3, 3: REG 4, 7: CALL INTERRUPT &H10",
                      "40 REG 1, &HC01: REG 3, 318: REG 4, 199: CALL INTERRUPT &H10",
                      "50 K$ = INKEY$: IF K$ = \"\" THEN 50",
                  }),
                  options);
  ASSERT_TRUE(run.WaitFor([&](const TerminalModel& m) { return m.RowText(49) == std::string(159, ' ') + "\u2840"; },
                          "the blue dot"));
  EXPECT_EQ(run.model().RowText(0), "\u2801");
  EXPECT_EQ(run.model().RowText(1), " \u2880");
  // The terminal's numbers: bright yellow (93) and blue (34).
  EXPECT_EQ(run.model().At(0, 0).foreground, 11);
  EXPECT_EQ(run.model().At(1, 1).foreground, 11);
  EXPECT_EQ(run.model().At(49, 159).foreground, 4);
  run.Type("q");
  EXPECT_EQ(run.Finish(), 0);
}

// ---------------------------------------------------------------------------
// Error reports.

TEST(TerminalEndToEnd, AnErrorReportStartsOnItsOwnLineAndEndsTheRunWithStatus1) {
  // THEN cannot begin a statement: error 2 at its first byte. The report
  // gives the line of the file, the column (which counts the line feed
  // after the CR) and the offset from the start of the text.
  struct Case {
    const char* name;
    std::string program;
    std::vector<std::string> settings;
    std::vector<const char*> rows;  // the last rows of the screen, the report last
  };
  const Case kCases[] = {
      {"the cursor at the start of a line", Program({"10 PRINT \"a\"", "20 THEN"}), {},
       {"a", "Syntax Error in 2 at 4 : 17"}},
      {"PRINT left the cursor inside a line", Program({"10 PRINT \"a\";", "20 THEN"}), {},
       {"a", "Syntax Error in 2 at 4 : 18"}},
      {"on the screen view", Program({"10 PRINT @ 165, \"xy\";", "20 THEN"}), {},
       {"     xy", "Syntax Error in 2 at 4 : 26"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TerminalRun run(c.program, WithSettings(c.settings));
    EXPECT_EQ(run.Finish(), 1);
    int report = run.FindRow(c.rows.back());
    ASSERT_GE(report, 0) << run.Screen();
    for (size_t i = 0; i < c.rows.size(); ++i) {
      EXPECT_EQ(run.model().RowText(report - int(c.rows.size() - 1 - i)), c.rows[i]) << run.Screen();
    }
    EXPECT_EQ(run.model().row(), report + 1);
  }
}

// ---------------------------------------------------------------------------
// The screen view.

TEST(TerminalEndToEnd, PrintAtSwitchesToTheScreenViewWithTheTextInItsCell) {
  // "@p" counts 40 columns on either machine: p = 165 is row 4, column 5;
  // p = 39 row 0, column 39.
  struct Case {
    const char* name;
    std::vector<std::string> settings;
    int screenRows, screenColumns;
    int cursorRow, cursorColumn;  // after "R" at row 0, column 39
  };
  const Case kCases[] = {
      {"PC", {}, 25, 80, 0, 40},
      {"Portfolio", {"--machine=portfolio"}, 8, 40, 1, 0},
  };
  // A terminal larger than either screen: the screen stands at its top left.
  constexpr int kRows = 25;
  constexpr int kColumns = 100;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TerminalRun run(Program({
                "10 PRINT \"first\"",
                "20 PRINT @ 165, \"here\";",
                "30 PRINT @ 39, \"R\";",
                "40 IF INKEY$ = \"\" THEN GOTO 40",
            }),
            WithSettings(c.settings, kRows, kColumns));
    auto placed = [&](const TerminalModel& m) {
      return m.RowText(4) == "     here" && m.At(0, 39).character == U'R' && m.row() == c.cursorRow &&
             m.column() == c.cursorColumn;
    };
    ASSERT_TRUE(run.WaitFor(placed, "\"here\" at row 4, column 5 and \"R\" at row 0, column 39"));
    EXPECT_TRUE(run.model().cursorVisible());
    // What was streamed before stays where it was on the emulated screen.
    int first = run.FindRow("first");
    EXPECT_GT(first, 0) << run.Screen();
    EXPECT_LT(first, 4) << run.Screen();
    // Nothing outside the machine's screen.
    for (int row = 0; row < kRows; ++row) {
      for (int column = row < c.screenRows ? c.screenColumns : 0; column < kColumns; ++column) {
        ASSERT_EQ(run.model().At(row, column).character, U' ') << "row " << row << " column " << column;
      }
    }
    run.Type("x");
    EXPECT_EQ(run.Finish(), 0);
    // The final screen stays readable, the shell goes on below it.
    EXPECT_EQ(run.model().RowText(4), "     here");
    EXPECT_EQ(run.model().At(0, 39).character, U'R');
    EXPECT_EQ(run.model().row(), 5);
  }
}

// ---------------------------------------------------------------------------
// The Portfolio's dialogs on a terminal: frames in code page 437, the menu's
// selection and the line-edit field in inverse, driven by the keys.

bool StartsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

TEST(TerminalEndToEnd, AMenuShowsItsSelectionInInverseAndFollowsTheArrows) {
  TerminalRun run(Program({
                      "10 X = MENU(3, 3, 3, 0, 0, 4, \"Fruit\", \"Apple\", \"Avocado\", \"Banana\")",
                      "20 PRINT: PRINT \"chose\"; X",
                  }),
                  WithSettings({"--machine=portfolio"}));
  // Rows 2 to 6, columns 2 to 12: the double frame while the menu runs.
  auto shown = [](const TerminalModel& m) {
    return m.RowText(2) == "  ╔═ Fruit ═╗" && m.RowText(3) == "  ║ Apple   ║" &&
           m.RowText(6) == "  ╚═════════╝" &&
           m.At(3, 4).background == 7;
  };
  ASSERT_TRUE(run.WaitFor(shown, "the menu with Apple selected"));
  EXPECT_EQ(run.model().At(4, 4).background, TerminalModel::kDefault);
  run.Type(kDown);
  ASSERT_TRUE(run.WaitFor(
      [](const TerminalModel& m) { return m.At(4, 4).background == 7 && m.At(3, 4).background != 7; },
      "Avocado selected"));
  run.Type(kEnter);
  ASSERT_TRUE(run.WaitFor([](const TerminalModel& m) { return StartsWith(m.RowText(3), "chose1"); }, "chose1"));
  EXPECT_EQ(run.Finish(), 0);
  // Drawn again in single lines when it ended.
  EXPECT_EQ(run.model().RowText(2), "  ┌─ Fruit ─┐");
}

TEST(TerminalEndToEnd, ALineEditFieldTakesTheEditingKeys) {
  TerminalRun run(Program({
                      "10 A$ = EDIT$(\"Name\", \"abc\")",
                      "20 PRINT: PRINT \"[\"; A$; \"]\"",
                  }),
                  WithSettings({"--machine=portfolio"}));
  // At the cursor (row 1, column 0), 38 columns wide: the title at column
  // 37 div 2 - 3, the prompt " " and the text in the inverse field.
  auto shown = [](const TerminalModel& m) {
    std::string top = "╔";
    for (int i = 1; i < 15; ++i) top += "═";
    top += " Name ";
    for (int i = 21; i < 37; ++i) top += "═";
    top += "╗";
    return m.RowText(1) == top && StartsWith(m.RowText(2), "║ abc ") && m.At(2, 2).background == 7 &&
           m.At(2, 1).background == TerminalModel::kDefault;
  };
  ASSERT_TRUE(run.WaitFor(shown, "the framed field holding abc"));
  run.Type(kLeft + kLeft + "X" + kHome + kDelete + "\x1b[F" + "Z" + kBackspace + "Q" + kHome + "\x1b[2~" + "y");
  ASSERT_TRUE(run.WaitFor([](const TerminalModel& m) { return StartsWith(m.RowText(2), "║ ybcQ "); },
                          "the field edited to ybcQ"));
  run.Type(kEnter);
  ASSERT_TRUE(run.WaitFor([](const TerminalModel& m) { return StartsWith(m.RowText(2), "[ybcQ]"); }, "[ybcQ]"));
  EXPECT_EQ(run.Finish(), 0);
  EXPECT_TRUE(StartsWith(run.model().RowText(1), "┌─"));
}

TEST(TerminalEndToEnd, CtrlCEndsAMenuWithTheBreakErrorInAMessageWindow) {
  TerminalRun run(Program({"10 X = MENU(1, 21, 2, 0, 0, 3, \"T\", \"One\", \"Two\")"}),
                  WithSettings({"--machine=portfolio"}));
  ASSERT_TRUE(run.WaitFor([](const TerminalModel& m) { return m.At(1, 22).background == 7; }, "the menu"));
  run.Type(kCtrlC);
  // Error 38 where the menu waited, in a double frame at row 3, column 3.
  ASSERT_TRUE(run.WaitFor([](const TerminalModel& m) { return m.RowText(4) == "   \u2551 BREAK in 1 \u2551"; },
                          "the report's window"));
  run.Type("x");
  EXPECT_EQ(run.Finish(), 1);
  EXPECT_EQ(run.model().RowText(4), "");  // the screen as it was before the window
}

// ---------------------------------------------------------------------------
// The trace build on a terminal: the panes are the screen, keys typed reach
// the status row at the end of the next trace line.

TEST(TerminalEndToEnd, TheTraceBuildShowsItsPanesAndTakesTypedKeysAtTheStatusRow) {
  RunOptions options = WithSettings({"--trace-speed=2", "--trace-level=A"});
  options.binary = ZANTIC_TRACE_BINARY;
  TerminalRun run(Program({"10 PRINT \"GO\"", "20 GOTO 20"}), options);
  auto rowHolds = [&](int row, const std::string& text) {
    return run.WaitFor([&](const TerminalModel& m) { return m.RowText(row).find(text) != std::string::npos; },
                       "row " + std::to_string(row) + " holding \"" + text + "\"");
  };
  ASSERT_TRUE(rowHolds(0, "ZANTIC ver 4.6"));
  ASSERT_TRUE(rowHolds(1, "GO"));
  EXPECT_TRUE(StartsWith(run.model().RowText(0).substr(45), "│Start Processing"));
  ASSERT_TRUE(rowHolds(22, "Speed : 2"));
  EXPECT_NE(run.model().RowText(22).find("Level : A"), std::string::npos);
  ASSERT_TRUE(rowHolds(24, "[2]  GOTO 20"));
  run.Type("0");
  ASSERT_TRUE(rowHolds(22, "Speed : 0"));
  run.Type("b");
  ASSERT_TRUE(rowHolds(22, "Level : B"));
  ASSERT_TRUE(run.WaitFor(
      [](const TerminalModel& m) {
        for (int row = 0; row < 22; ++row) {
          if (m.RowText(row).find("│ Get Numeric Expression") != std::string::npos) return true;
        }
        return false;
      },
      "an expression in the trace pane"));
  run.Type("\x1b");
  EXPECT_EQ(run.Finish(), 1);
}

}  // namespace
}  // namespace zantic
