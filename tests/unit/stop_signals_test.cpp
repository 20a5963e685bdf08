// Two stop signals back to back, as `timeout -s INT` or an impatient user
// sends them: the run still ends with everything the program wrote, on the
// screen and in its files. The built interpreter runs whole, its standard
// output a pipe.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#ifndef ZANTIC_BINARY
#error "ZANTIC_BINARY must name the built interpreter (tests/CMakeLists.txt defines it)"
#endif

namespace zantic {
namespace {

namespace fs = std::filesystem;

// Writes 100 lines to a file and to the screen, says it is ready by making
// a second file, then waits in a loop that never looks at the keyboard, with
// the 100 lines still in their buffers.
constexpr char kProgram[] =
    "10 OPEN \"O\", 1, \"OUT.TXT\"\r\n"
    "20 FOR I = 1 TO 100: PRINT #1, I: PRINT I: NEXT\r\n"
    "30 PRINT \"DONE\"\r\n"
    "35 OPEN \"O\", 2, \"READY.TXT\": CLOSE 2\r\n"
    "40 GOTO 40\r\n";

// However loaded the machine, the program reaches its loop well within this.
constexpr int kPatienceMs = 30'000;

struct Ended {
  int status = -1;  // exit status, or -1 after a death by a signal
  std::string output;
};

// Runs the program in `folder`, sends `signal` twice, `gapUs` apart, once it
// has surely reached its loop, and collects what it printed.
Ended RunAndStopTwice(const fs::path& folder, int signal, useconds_t gapUs) {
  int out[2];
  if (::pipe(out) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    int devNull = ::open("/dev/null", O_RDONLY);
    ::dup2(devNull, STDIN_FILENO);
    ::close(out[0]);
    if (::chdir(folder.c_str()) != 0) ::_exit(120);
    ::execl(ZANTIC_BINARY, "zantic", "PROG.BAS", static_cast<char*>(nullptr));
    ::_exit(121);
  }
  ::close(out[1]);
  // Signals only once the program stands in its loop at line 40.
  for (int waited = 0; !fs::exists(folder / "READY.TXT") && waited < kPatienceMs; waited += 5) {
    ::usleep(5'000);
  }
  ::usleep(20'000);
  ::kill(child, signal);
  if (gapUs > 0) ::usleep(gapUs);
  ::kill(child, signal);
  Ended ended;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(out[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    ended.output.append(buffer, size_t(n));
  }
  ::close(out[0]);
  int wstatus = 0;
  ::waitpid(child, &wstatus, 0);
  ended.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  return ended;
}

int CountLines(const std::string& text) {
  int lines = 0;
  for (char c : text) lines += c == '\n';
  return lines;
}

TEST(StopSignals, TwoSignalsBackToBackLoseNothing) {
  // The second signal either merges with the first (no gap) or comes while
  // the run is ending on the first one.
  struct Case {
    int signal;
    int status;
    useconds_t gapUs;
  };
  const Case cases[] = {{SIGINT, 130, 0},         {SIGINT, 130, 20},
                        {SIGTERM, 128 + SIGTERM, 0}, {SIGTERM, 128 + SIGTERM, 20},
                        {SIGHUP, 128 + SIGHUP, 50}};
  char pattern[] = "/tmp/zantic-signals-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const fs::path folder = pattern;
  std::ofstream(folder / "PROG.BAS", std::ios::binary) << kProgram;
  for (const Case& c : cases) {
    for (int round = 0; round < 6; ++round) {
      fs::remove(folder / "OUT.TXT");
      fs::remove(folder / "READY.TXT");
      const Ended ended = RunAndStopTwice(folder, c.signal, c.gapUs);
      SCOPED_TRACE("signal " + std::to_string(c.signal) + " gap " + std::to_string(c.gapUs) +
                   ", round " + std::to_string(round));
      EXPECT_EQ(ended.status, c.status);
      // The banner, the 100 numbers and DONE (and "^C" after Ctrl-C).
      EXPECT_NE(ended.output.find("\n100\nDONE\n"), std::string::npos) << ended.output;
      EXPECT_GE(CountLines(ended.output), 102);
      std::ifstream file(folder / "OUT.TXT", std::ios::binary);
      std::stringstream written;
      written << file.rdbuf();
      EXPECT_EQ(CountLines(written.str()), 100);
      EXPECT_NE(written.str().find("\r\n100\r\n"), std::string::npos);
    }
  }
  fs::remove_all(folder);
}

}  // namespace
}  // namespace zantic
