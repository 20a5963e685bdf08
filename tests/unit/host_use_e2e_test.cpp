// The interpreter run whole as a user runs it from a shell: into a pipe that
// its reader closes, into a full disk, at a terminal after an error, with a
// program name that names no file, and for its help and version. Each test
// starts the built `zantic` in a folder of its own with the standard handles
// it needs; nothing here measures speed.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/unit/pty_terminal.h"

#ifndef ZANTIC_BINARY
#error "ZANTIC_BINARY must name the built interpreter (tests/CMakeLists.txt defines it)"
#endif

namespace zantic {
namespace {

// A fresh folder (the run's drive C:) removed at the end.
class Folder {
 public:
  Folder() {
    char name[] = "/tmp/zantic-host-XXXXXX";
    if (::mkdtemp(name) != nullptr) {
      char real[PATH_MAX];
      path_ = ::realpath(name, real) ? real : name;
    }
  }
  ~Folder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }
  void Write(const std::string& name, const std::string& contents) const {
    std::ofstream(path_ + "/" + name, std::ios::binary) << contents;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(path_ + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  std::string path_;
};

// Starts zantic with `arguments` in `folder`: standard input /dev/null,
// standard output `out`, standard error the file stderr.txt of the folder.
pid_t Start(const Folder& folder, const std::vector<std::string>& arguments, int out) {
  pid_t pid = ::fork();
  if (pid == 0) {
    int in = ::open("/dev/null", O_RDONLY);
    int errors = ::open((folder.path() + "/stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || errors < 0 || ::chdir(folder.path().c_str()) != 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 ||
        ::dup2(errors, 2) < 0) {
      ::_exit(127);
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(ZANTIC_BINARY));
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    ::execv(ZANTIC_BINARY, argv.data());
    ::_exit(127);
  }
  return pid;
}

// The exit status, or 1000 + the signal that ended the process.
int Wait(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
}

// Runs to the end with standard output into a pipe read whole.
int RunCapturing(const Folder& folder, const std::vector<std::string>& arguments, std::string& output) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
  pid_t pid = Start(folder, arguments, fds[1]);
  ::close(fds[1]);
  char chunk[4096];
  ssize_t n;
  while ((n = ::read(fds[0], chunk, sizeof chunk)) > 0) output.append(chunk, size_t(n));
  ::close(fds[0]);
  return Wait(pid);
}

TEST(HostUse, OutputIntoAPipeItsReaderClosedEndsTheRunAtOnceWithStatus141) {
  // As `zantic many.bas | head -1`: the reader takes one line and goes.
  Folder folder;
  folder.Write("MANY.BAS", "10 FOR I = 1 TO 10000000: PRINT I: NEXT\n20 PRINT \"never\": EXITCODE 0\n");
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  pid_t pid = Start(folder, {"MANY.BAS"}, fds[1]);
  ::close(fds[1]);
  char byte;
  int lines = 0;
  while (lines < 2 && ::read(fds[0], &byte, 1) == 1) lines += byte == '\n';
  ::close(fds[0]);
  EXPECT_EQ(Wait(pid), 141);
  EXPECT_EQ(folder.Read("stderr.txt"), "");
}

TEST(HostUse, AWriteErrorOnStandardOutputIsToldWithStatus1) {
  Folder folder;
  folder.Write("HI.BAS", "10 PRINT \"hello\"\n");
  int full = ::open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  pid_t pid = Start(folder, {"HI.BAS"}, full);
  ::close(full);
  EXPECT_EQ(Wait(pid), 1);
  EXPECT_EQ(folder.Read("stderr.txt"), "zantic: cannot write to standard output: No space left on device\n");
}

TEST(HostUse, AMissingProgramIsFileNotFoundWithWhatWasTriedOnStandardError) {
  Folder folder;
  std::filesystem::create_directory(folder.path() + "/sub");
  const std::string kRules = " (names match without regard to case; \".BAS\" is added when the name has no \".\")\n";
  struct Case {
    const char* name;
    std::string tried;
  };
  const Case kCases[] = {
      {"NOSUCH", "zantic: no file NOSUCH.BAS in " + folder.path() + kRules},
      {"sub/prog", "zantic: no file prog.BAS in " + folder.path() + "/sub" + kRules},
      {"other.txt", "zantic: no file other.txt in " + folder.path() + kRules},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string output;
    EXPECT_EQ(RunCapturing(folder, {c.name}, output), 1);
    EXPECT_EQ(output, "ZANTIC ver 4.91  BASIC for Linux\nFile Not Found\n");
    EXPECT_EQ(folder.Read("stderr.txt"), c.tried);
  }
}

TEST(HostUse, HelpAndVersion) {
  Folder folder;
  for (const char* help : {"--help", "-h"}) {
    SCOPED_TRACE(help);
    std::string output;
    EXPECT_EQ(RunCapturing(folder, {help}, output), 0);
    EXPECT_EQ(output.rfind("Usage: zantic ", 0), 0u) << output;
    EXPECT_NE(output.find("128+N"), std::string::npos) << output;
  }
  std::string output;
  EXPECT_EQ(RunCapturing(folder, {"--version"}, output), 0);
  EXPECT_EQ(output.rfind("ZANTIC ver 4.91  BASIC for Linux\nversion 4.91, commit ", 0), 0u) << output;
  EXPECT_NE(output.find(", compiler "), std::string::npos) << output;
}

TEST(HostUse, AtATerminalAnErrorReportIsFollowedByItsLineWithACaret) {
  Folder folder;
  folder.Write("ERR.BAS", "10 PRINT \"x\"\n20 A = 1 / 0\n");
  ptytest::PtyPair pty(25, 80);
  ASSERT_TRUE(pty.ok());
  pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();
    ::ioctl(pty.slave(), TIOCSCTTY, 0);
    if (::chdir(folder.path().c_str()) != 0) ::_exit(127);
    for (int fd = 0; fd < 3; ++fd) ::dup2(pty.slave(), fd);
    ::setenv("TERM", "xterm", 1);
    ::execl(ZANTIC_BINARY, ZANTIC_BINARY, "ERR.BAS", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // Read until the program has ended and its output is drained.
  std::string seen;
  char chunk[4096];
  int status = -1;
  for (int waited = 0; waited < 20'000; waited += 50) {
    struct pollfd p = {pty.master(), POLLIN, 0};
    if (::poll(&p, 1, 50) > 0) {
      ssize_t n = ::read(pty.master(), chunk, sizeof chunk);
      if (n > 0) seen.append(chunk, size_t(n));
      continue;
    }
    int raw = 0;
    if (status < 0 && ::waitpid(pid, &raw, WNOHANG) == pid) {
      status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 1000 + WTERMSIG(raw);
    } else if (status >= 0) {
      break;  // ended, and quiet since
    }
  }
  if (status < 0) {
    ::kill(pid, SIGKILL);
    Wait(pid);
  }
  EXPECT_EQ(status, 1);
  // The report (line 2, after the "0"), then the line and the caret below
  // the reported position.
  EXPECT_NE(seen.find("Division by Zero in 2 at 13 : 26"), std::string::npos) << seen;
  EXPECT_NE(seen.find("zantic: ERR.BAS, line 2:\r\n  20 A = 1 / 0\r\n              ^\r\n"), std::string::npos) << seen;
}

}  // namespace
}  // namespace zantic
