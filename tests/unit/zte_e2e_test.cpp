// zte run whole on a pseudo-terminal, as a person at xterm runs it: the built
// editor on the program side of a pty, keys typed at the other side, and the
// screen read back through a terminal model (libvterm). Runs use the built
// interpreter. Every wait polls against a generous deadline; nothing here
// measures speed.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>
#include <utmp.h>
#include <vterm.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#ifndef ZTE_BINARY
#error "ZTE_BINARY must name the built editor (tests/CMakeLists.txt defines it)"
#endif
#ifndef ZANTIC_BINARY
#error "ZANTIC_BINARY must name the built interpreter (tests/CMakeLists.txt defines it)"
#endif

namespace zantic {
namespace {

constexpr long kPatienceMs = 20'000;

long NowMs() {
  struct timespec now;
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000L + now.tv_nsec / 1'000'000L;
}

// Keys as xterm sends them.
const std::string kF1 = "\x1bOP", kF2 = "\x1bOQ", kF3 = "\x1bOR", kF5 = "\x1b[15~", kF7 = "\x1b[18~";
const std::string kF8 = "\x1b[19~", kF9 = "\x1b[20~", kF10 = "\x1b[21~";
const std::string kDown = "\x1b[B", kEnd = "\x1b[F", kCtrlK = "\x0b", kCtrlQ = "\x11";

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}
void WriteFile(const std::string& path, const std::string& bytes, mode_t mode = 0644) {
  {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
  }
  ::chmod(path.c_str(), mode);
}
bool Exists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

// zte on a pty of 25 x 80 in a folder of its own.
class ZteSession {
 public:
  ZteSession(const std::string& folder, std::vector<std::string> arguments, bool withInterpreter = true) {
    vt_ = vterm_new(25, 80);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
    struct winsize size {};
    size.ws_row = 25;
    size.ws_col = 80;
    std::vector<std::string> words{ZTE_BINARY};
    if (withInterpreter) words.push_back(std::string("--interpreter=") + ZANTIC_BINARY);
    words.insert(words.end(), arguments.begin(), arguments.end());
    // The settings zte must give back are read before it starts, since once
    // it runs it may make the terminal raw at any moment.
    int slave = -1;
    if (::openpty(&master_, &slave, nullptr, nullptr, &size) != 0) return;
    ::tcgetattr(slave, &before_);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(master_);
      if (::login_tty(slave) != 0) ::_exit(125);
      if (::chdir(folder.c_str()) != 0) ::_exit(126);
      ::setenv("TERM", "xterm", 1);
      ::unsetenv("NO_COLOR");
      std::vector<char*> argv;
      for (std::string& word : words) argv.push_back(word.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(slave);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  }
  ~ZteSession() {
    if (pid_ > 0 && !ended_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
    vterm_free(vt_);
  }

  void Type(const std::string& keys) {
    ssize_t n = ::write(master_, keys.data(), keys.size());
    (void)n;
    // A lone Escape is told from the start of a sequence by a pause: the
    // next keys wait well past libtermkey's wait.
    Pump(keys == "\x1b" ? 400 : 60);
  }

  // Reads what zte writes for `ms` milliseconds.
  void Pump(int ms) {
    long until = NowMs() + ms;
    for (;;) {
      long left = until - NowMs();
      if (left <= 0) return;
      struct pollfd p = {master_, POLLIN, 0};
      if (::poll(&p, 1, int(left)) <= 0) continue;
      char bytes[8192];
      ssize_t n = ::read(master_, bytes, sizeof bytes);
      if (n > 0) vterm_input_write(vt_, bytes, size_t(n));
      if (n <= 0) {
        ::usleep(10'000);
      }
    }
  }

  std::string Row(int row) const {
    std::string text;
    for (int column = 0; column < 80; ++column) {
      VTermScreenCell cell;
      vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
      uint32_t c = cell.chars[0];
      text += c == 0 ? ' ' : c < 0x80 ? char(c) : '?';
    }
    size_t end = text.find_last_not_of(' ');
    return end == std::string::npos ? "" : text.substr(0, end + 1);
  }
  std::string Text() const {
    std::string text;
    for (int row = 0; row < 25; ++row) text += Row(row) + "\n";
    return text;
  }
  bool Shows(const std::string& text) const { return Text().find(text) != std::string::npos; }
  bool WaitFor(const std::string& text) {
    long until = NowMs() + kPatienceMs;
    while (NowMs() < until) {
      if (Shows(text)) return true;
      Pump(20);
    }
    return false;
  }
  bool WaitForGone(const std::string& text) {
    long until = NowMs() + kPatienceMs;
    while (NowMs() < until) {
      if (!Shows(text)) return true;
      Pump(20);
    }
    return false;
  }
  VTermPos Cursor() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos;
  }
  // The exit status, or -1 when zte did not end in time.
  int WaitExit() {
    long until = NowMs() + kPatienceMs;
    while (NowMs() < until) {
      Pump(20);
      int status;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        ended_ = true;
        Pump(50);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
    }
    return -1;
  }
  void Signal(int number) { ::kill(pid_, number); }
  // Whether the terminal's settings are what they were before zte took it.
  bool TerminalSane() const {
    struct termios now;
    if (::tcgetattr(master_, &now) != 0) return true;  // the pty has gone with zte
    return now.c_lflag == before_.c_lflag && now.c_iflag == before_.c_iflag && now.c_oflag == before_.c_oflag;
  }

 private:
  VTerm* vt_;
  VTermScreen* screen_;
  int master_ = -1;
  pid_t pid_ = -1;
  bool ended_ = false;
  struct termios before_ {};
};

class Zte : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/zte-e2e-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  void TearDown() override {
    std::string command = "rm -rf '" + folder_ + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  std::string Path(const std::string& name) const { return folder_ + "/" + name; }
  std::string folder_;
};

TEST_F(Zte, OpenEditSaveLeavesTheBackup) {
  WriteFile(Path("prog.bas"), "10 PRINT 1\r\n");
  ZteSession zte(folder_, {"prog"});
  ASSERT_TRUE(zte.WaitFor("C:\\PROG.BAS")) << zte.Text();
  EXPECT_EQ(zte.Row(1), "10 PRINT 1");
  zte.Type("5 REM\r");
  ASSERT_TRUE(zte.WaitFor("Modified"));
  zte.Type(kF2);
  EXPECT_EQ(zte.WaitExit(), 0);
  EXPECT_TRUE(zte.Shows("ZANTIC Editor version 2.0  12/01/91")) << zte.Text();
  EXPECT_EQ(ReadFile(Path("prog.bas")), "5 REM\r\n10 PRINT 1\r\n\x1a");
  EXPECT_EQ(ReadFile(Path("prog.bak")), "10 PRINT 1\r\n");
  EXPECT_TRUE(zte.TerminalSane());
}

TEST_F(Zte, CtrlKCtrlQAsksAndNLeavesTheFile) {
  WriteFile(Path("PROG.BAS"), "10 PRINT 1\r\n");
  ZteSession zte(folder_, {"PROG.BAS"});
  ASSERT_TRUE(zte.WaitFor("C:\\PROG.BAS"));
  zte.Type("x");
  zte.Type(kCtrlK + kCtrlQ);
  ASSERT_TRUE(zte.WaitFor("File modified. Save it? (Y/N)")) << zte.Text();
  zte.Type("q");  // neither Y nor N: ignored
  EXPECT_TRUE(zte.Shows("File modified. Save it? (Y/N)"));
  zte.Type("n");
  EXPECT_EQ(zte.WaitExit(), 0);
  EXPECT_EQ(ReadFile(Path("PROG.BAS")), "10 PRINT 1\r\n");
  EXPECT_FALSE(Exists(Path("PROG.BAK")));
}

TEST_F(Zte, HelpScreenAndParameterLine) {
  ZteSession zte(folder_, {"prog", "A", "B"});
  ASSERT_TRUE(zte.WaitFor("New File"));
  ASSERT_TRUE(zte.WaitFor("C:\\PROG.BAS"));
  zte.Type(kF1);
  ASSERT_TRUE(zte.WaitFor("Press any key to return to editor")) << zte.Text();
  EXPECT_TRUE(zte.Shows("F9   - Run - ZANTIC prog A B\n")) << zte.Text();
  EXPECT_TRUE(zte.Shows("<ALT>-R   - Run - ZANTIC prog A B\n"));
  EXPECT_TRUE(zte.Shows("HELP for ZANTIC Editor") || zte.Shows("^K^Q - Exit without Save"));
  zte.Type(" ");
  ASSERT_TRUE(zte.WaitForGone("Press any key to return to editor"));
  // F10 and Escape give the line back unchanged; Enter keeps the edit.
  // Each key waits for the answer to the one before: a lone Escape is told
  // from the start of a sequence only when zte has read it by itself.
  zte.Type(kF10);
  ASSERT_TRUE(zte.WaitFor("Parameters:A B\n")) << zte.Text();
  zte.Type("CD");
  ASSERT_TRUE(zte.WaitFor("Parameters:A B CD\n")) << zte.Text();
  zte.Type("\x1b");
  ASSERT_TRUE(zte.WaitForGone("Parameters:")) << zte.Text();
  zte.Type(kF10);
  ASSERT_TRUE(zte.WaitFor("Parameters:A B\n")) << zte.Text();
  zte.Type("X");
  ASSERT_TRUE(zte.WaitFor("Parameters:A B X\n")) << zte.Text();
  zte.Type("\r");
  ASSERT_TRUE(zte.WaitForGone("Parameters:")) << zte.Text();
  zte.Type(kF1);
  ASSERT_TRUE(zte.WaitFor("Press any key to return to editor"));
  EXPECT_TRUE(zte.Shows("F9   - Run - ZANTIC prog A B X\n")) << zte.Text();
  zte.Type(" ");
  zte.Type(kF2);  // nothing changed: nothing is written
  EXPECT_EQ(zte.WaitExit(), 0);
  EXPECT_FALSE(Exists(Path("prog.bas")));
}

TEST_F(Zte, RunPutsTheCursorOnTheError) {
  WriteFile(Path("err.bas"), "10 PRINT \"A\"\r\n20 X = 1 / 0\r\n");
  ZteSession zte(folder_, {"err"});
  ASSERT_TRUE(zte.WaitFor("C:\\ERR.BAS"));
  zte.Type(kF5);  // before any run: nothing
  EXPECT_TRUE(zte.Shows("10 PRINT \"A\""));
  zte.Type(kF9);
  ASSERT_TRUE(zte.WaitFor("Press any key to return to editor")) << zte.Text();
  EXPECT_TRUE(zte.Shows("Executing: ZANTIC C:\\ERR.BAS")) << zte.Text();
  // The error line ends with the position; the number before the cursor.
  std::string screen = zte.Text();
  size_t line = screen.find("Division by Zero");
  ASSERT_NE(line, std::string::npos) << screen;
  std::string errorLine = screen.substr(line, screen.find('\n', line) - line);
  long offset = std::atol(errorLine.substr(errorLine.rfind(' ') + 1).c_str());
  ASSERT_GE(offset, 14);  // on the second line, which starts at 14
  ASSERT_LE(offset, 26);
  zte.Type(" ");
  std::string status = "Line 2  Col " + std::to_string(offset - 14 + 1) + " ";
  ASSERT_TRUE(zte.WaitFor(status)) << zte.Text();
  EXPECT_EQ(zte.Cursor().row, 2);
  EXPECT_EQ(zte.Cursor().col, offset - 14);
  // F5: the screen the run left, until a key.
  zte.Type(kF5);
  ASSERT_TRUE(zte.WaitFor("Division by Zero")) << zte.Text();
  zte.Type(" ");
  ASSERT_TRUE(zte.WaitForGone("Division by Zero"));
  zte.Type(kCtrlK + kCtrlQ);
  EXPECT_EQ(zte.WaitExit(), 0);
  EXPECT_TRUE(zte.TerminalSane());
}

// A program that places its own output (LOCATE) leaves the cursor after
// the error's position too: the interpreter does not move it on at its end.
TEST_F(Zte, RunOfAPlacingProgramFindsTheError) {
  WriteFile(Path("loc.bas"), "10 LOCATE 5, 10\r\n20 X = 1 / 0\r\n");
  ZteSession zte(folder_, {"loc"});
  ASSERT_TRUE(zte.WaitFor("C:\\LOC.BAS"));
  zte.Type(kF9);
  ASSERT_TRUE(zte.WaitFor("Press any key to return to editor")) << zte.Text();
  std::string screen = zte.Text();
  size_t line = screen.find("Division by Zero");
  ASSERT_NE(line, std::string::npos) << screen;
  EXPECT_EQ(line, screen.rfind('\n', line) + 1 + 9) << screen;  // written from column 10
  std::string errorLine = screen.substr(line, screen.find('\n', line) - line);
  long offset = std::atol(errorLine.substr(errorLine.rfind(' ') + 1).c_str());
  ASSERT_GE(offset, 17);  // on the second line, which starts at 17
  ASSERT_LE(offset, 29);
  zte.Type(" ");
  ASSERT_TRUE(zte.WaitFor("Line 2  Col " + std::to_string(offset - 17 + 1) + " ")) << zte.Text();
  zte.Type(kCtrlK + kCtrlQ);
  EXPECT_EQ(zte.WaitExit(), 0);
  EXPECT_TRUE(zte.TerminalSane());
}

// A file with LF-only lines is read by the interpreter with each LF taken as
// CR LF: the position it reports is mapped back onto the LF text.
TEST_F(Zte, RunOfAnLfFileFindsTheErrorToo) {
  WriteFile(Path("lf.bas"), "10 PRINT 1\n20 X = 1 / 0\n");
  ZteSession zte(folder_, {"lf"});
  ASSERT_TRUE(zte.WaitFor("C:\\LF.BAS"));
  zte.Type(kF9);
  ASSERT_TRUE(zte.WaitFor("Press any key to return to editor")) << zte.Text();
  std::string screen = zte.Text();
  size_t line = screen.find("Division by Zero");
  ASSERT_NE(line, std::string::npos) << screen;
  std::string errorLine = screen.substr(line, screen.find('\n', line) - line);
  long offset = std::atol(errorLine.substr(errorLine.rfind(' ') + 1).c_str());
  ASSERT_GE(offset, 12);  // the second line starts at 12 in the CR LF form
  ASSERT_LE(offset, 24);
  zte.Type(" ");
  ASSERT_TRUE(zte.WaitFor("Line 2  Col " + std::to_string(offset - 12 + 1) + " ")) << zte.Text();
  zte.Type(kCtrlK + kCtrlQ);
  EXPECT_EQ(zte.WaitExit(), 0);
  EXPECT_EQ(ReadFile(Path("lf.bas")), "10 PRINT 1\n20 X = 1 / 0\n");  // not modified: not saved
}

TEST_F(Zte, ChildrenThatCannotStartOrCrash) {
  WriteFile(Path("p.bas"), "10 END\r\n");
  {
    ZteSession zte(folder_, {"--interpreter=/nonexistent/zantic", "p"}, false);
    ASSERT_TRUE(zte.WaitFor("C:\\P.BAS"));
    zte.Type(kF9);
    ASSERT_TRUE(zte.WaitFor("DOS Error #2 - Can not locate ZANTIC.EXE")) << zte.Text();
    EXPECT_TRUE(zte.WaitFor("Press any key to return to editor"));
    zte.Type(" ");
    zte.Type(kF7);  // no FT.COM in the folder
    ASSERT_TRUE(zte.WaitFor("DOS Error #2 - Can not locate FT.COM")) << zte.Text();
    EXPECT_TRUE(zte.WaitFor("Press any key to return to editor"));
    zte.Type(" ");
    zte.Type(kCtrlK + kCtrlQ);
    EXPECT_EQ(zte.WaitExit(), 0);
  }
  WriteFile(Path("crash"), "#!/bin/sh\necho crashing\nkill -SEGV $$\n", 0755);
  ZteSession zte(folder_, {"--interpreter=" + Path("crash"), "p"}, false);
  ASSERT_TRUE(zte.WaitFor("C:\\P.BAS"));
  zte.Type("x");
  zte.Type(kF9);
  ASSERT_TRUE(zte.WaitFor("The program ended by signal 11")) << zte.Text();
  EXPECT_TRUE(zte.Shows("crashing"));
  zte.Type(" ");
  zte.Type(kCtrlK + kCtrlQ);
  EXPECT_EQ(zte.WaitExit(), 0);  // the run saved the change: no question
  EXPECT_EQ(ReadFile(Path("p.bas")), "x10 END\r\n\x1a");
}

TEST_F(Zte, TransfersWithFtCom) {
  // A stand-in for FT.COM that notes its command line; on /R it makes the file.
  WriteFile(Path("Ft.Com"),
            "#!/bin/sh\necho \"$1 $2\" >> ft.log\n"
            "if [ \"$1\" = /R ]; then printf '10 REM GOT\\r\\n' > \"$2\"; fi\n",
            0755);
  WriteFile(Path("PROG.BAS"), "10 END\r\n");
  ZteSession zte(folder_, {"prog"});
  ASSERT_TRUE(zte.WaitFor("C:\\PROG.BAS"));
  zte.Type(kF7);  // unchanged: not saved
  ASSERT_TRUE(zte.WaitFor("Press any key to return to editor")) << zte.Text();
  EXPECT_FALSE(Exists(Path("PROG.BAK")));
  zte.Type(" ");
  zte.Type("x");
  zte.Type(kF8);  // changed: saved with its backup first, then received and loaded
  ASSERT_TRUE(zte.WaitFor("Press any key to return to editor")) << zte.Text();
  zte.Type(" ");
  ASSERT_TRUE(zte.WaitFor("10 REM GOT")) << zte.Text();
  EXPECT_EQ(ReadFile(Path("ft.log")), "/T C:\\PROG.BAS\n/R PROG.BAS\n");
  EXPECT_EQ(ReadFile(Path("PROG.BAK")), "10 END\r\n");  // the save before the transfer
  zte.Type(kCtrlK + kCtrlQ);
  EXPECT_EQ(zte.WaitExit(), 0);
}

TEST_F(Zte, StartUpRefusals) {
  struct Case {
    std::vector<std::string> arguments;
    const char* message;
    int status;
  };
  WriteFile(Path("BIG.BAS"), std::string(64001, 'A'));
  const Case cases[] = {
      {{"a*.bas"}, "Wildcards are not allowed in filename", 0},
      {{"big"}, "Insufficient text buffer size", 1},
      {{"nodir/x.bas"}, "Illegal file name", 1},
      {{std::string(255, 'n')}, "Illegal file name", 1},
  };
  for (const Case& c : cases) {
    ZteSession zte(folder_, c.arguments);
    EXPECT_TRUE(zte.WaitFor(c.message)) << zte.Text();
    EXPECT_EQ(zte.WaitExit(), c.status) << c.message;
    EXPECT_TRUE(zte.TerminalSane());
  }
  ZteSession prompt(folder_, {});
  ASSERT_TRUE(prompt.WaitFor("Enter file name to edit:"));
  prompt.Type("\r");
  EXPECT_EQ(prompt.WaitExit(), 0);
}

TEST_F(Zte, PortfolioMenuAnsweredByTheEditor) {
  WriteFile(Path("menu.bas"),
            "10 X = MENU(1, 1, 3, 0, 0, 4, \"Fruit\", \"Apple\", \"Avocado\", \"Banana\")\r\n"
            "20 IF X = 1 THEN PRINT \"the second item\"\r\n");
  ZteSession zte(folder_, {"menu"});
  ASSERT_TRUE(zte.WaitFor("C:\\MENU.BAS"));
  zte.Type(kF9);
  ASSERT_TRUE(zte.WaitFor("Avocado")) << zte.Text();
  zte.Type(kDown);
  zte.Type("\r");
  ASSERT_TRUE(zte.WaitFor("the second item")) << zte.Text();
  ASSERT_TRUE(zte.WaitFor("Press any key to return to editor"));
  zte.Type(" ");
  zte.Type(kF2);
  EXPECT_EQ(zte.WaitExit(), 0);
}

TEST_F(Zte, PictureServiceOverTheChannel) {
  // PGSAVE under the editor hands the name at DS:DX to zte's 62h, which saves
  // the (blank, text mode) picture with the "PC" header: 1920 zero bytes are
  // fifteen runs of 127 (FFh 00h) and one of 15 (8Fh 00h).
  WriteFile(Path("pic.bas"), "10 PGSAVE \"SHOT\"\r\n20 PRINT \"saved\"\r\n");
  ZteSession zte(folder_, {"pic"});
  ASSERT_TRUE(zte.WaitFor("C:\\PIC.BAS"));
  zte.Type(kF9);
  ASSERT_TRUE(zte.WaitFor("Press any key to return to editor")) << zte.Text();
  EXPECT_TRUE(zte.Shows("saved"));
  std::string expected("PC\x01", 3);
  for (int i = 0; i < 15; ++i) expected += std::string("\xff\x00", 2);
  expected += std::string("\x8f\x00", 2);
  EXPECT_EQ(ReadFile(Path("SHOT.PGC")), expected);
  zte.Type(" ");
  zte.Type(kF2);
  EXPECT_EQ(zte.WaitExit(), 0);
}

TEST_F(Zte, StopSignalSavesTheText) {
  WriteFile(Path("s.bas"), "10 END\r\n");
  ZteSession zte(folder_, {"s"});
  ASSERT_TRUE(zte.WaitFor("C:\\S.BAS"));
  zte.Type("1");
  ASSERT_TRUE(zte.WaitFor("Modified"));
  // The end of editing that is not a key: the text is saved, not lost.
  zte.Signal(SIGTERM);
  EXPECT_EQ(zte.WaitExit(), 0);
  EXPECT_EQ(ReadFile(Path("s.bas")), "110 END\r\n\x1a");
}

}  // namespace
}  // namespace zantic
