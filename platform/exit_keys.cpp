#include "platform/exit_keys.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <csignal>

#include "platform/terminal_presenter.h"

extern char** environ;

namespace zantic {

namespace {

constexpr uint8_t kEnter = 0x0D;
// The shell that runs an entered command, as DOS's COMMAND.COM ran it.
constexpr char kShell[] = "/bin/sh";
// The status of a command that could not be started, as the shell gives it.
constexpr int kCannotRun = 127;

void AppendCharacter(std::string& out, uint8_t c) {
  if (c >= 0x80) {
    const Utf8Glyph& glyph = Cp437Glyph(c);
    out.append(glyph.bytes, glyph.length);
  } else {
    out += char(c);
  }
}

// Runs the command through /bin/sh -c; its exit status (128 + the signal
// that ended it). As system() does, the interpreter itself ignores Ctrl-C
// and Ctrl-\ while it waits, and the command gets every signal's default.
int RunCommand(const std::string& command, std::FILE* diagnostics) {
  const char* argv[] = {kShell, "-c", command.c_str(), nullptr};
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigfillset(&defaults);
  sigdelset(&defaults, SIGKILL);
  sigdelset(&defaults, SIGSTOP);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  struct sigaction ignore {}, oldInterrupt {}, oldQuit {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &oldInterrupt);
  sigaction(SIGQUIT, &ignore, &oldQuit);
  pid_t child;
  int failure = posix_spawn(&child, kShell, nullptr, &attributes, const_cast<char**>(argv), environ);
  posix_spawnattr_destroy(&attributes);
  int result = 0;
  bool waited = false;
  if (failure == 0) {
    while (!(waited = waitpid(child, &result, 0) >= 0) && errno == EINTR) {
    }
  }
  sigaction(SIGINT, &oldInterrupt, nullptr);
  sigaction(SIGQUIT, &oldQuit, nullptr);
  if (failure != 0) {
    std::fprintf(diagnostics, "zantic: cannot run %s\n", kShell);
    return kCannotRun;
  }
  if (!waited) return kCannotRun;
  if (WIFEXITED(result)) return WEXITSTATUS(result);
  if (WIFSIGNALED(result)) return 128 + WTERMSIG(result);
  return kCannotRun;
}

}  // namespace

std::vector<uint16_t> TakeKeysLeft(Machine& machine) {
  std::vector<uint16_t> keys;
  uint16_t key;
  // The buffer holds 15 keys at most; the bound only guards the loop.
  while (keys.size() < 16 && machine.PopKey(key)) keys.push_back(key);
  return keys;
}

std::string ShownKeys(const std::vector<uint16_t>& keys) {
  std::string out;
  for (size_t i = 0; i < keys.size(); ++i) {
    uint8_t c = uint8_t(keys[i] & 0xFF);
    if (c == 0) continue;
    if (c == kEnter && i + 1 == keys.size()) break;
    if (c < 0x20 || c == 0x7F) {
      out += '^';
      out += char(c ^ 0x40);
    } else {
      AppendCharacter(out, c);
    }
  }
  return out;
}

bool EnteredCommand(const std::vector<uint16_t>& keys, std::string& command, std::vector<uint16_t>& rest) {
  command.clear();
  rest.clear();
  size_t i = 0;
  for (; i < keys.size(); ++i) {
    uint8_t c = uint8_t(keys[i] & 0xFF);
    if (c == kEnter) break;
    if (c != 0) AppendCharacter(command, c);
  }
  if (i == keys.size()) {
    command.clear();
    rest = keys;
    return false;
  }
  rest.assign(keys.begin() + long(i) + 1, keys.end());
  return true;
}

int HandOverKeys(const std::vector<uint16_t>& keys, ExitCommandMode mode, int status, std::FILE* diagnostics) {
  if (keys.empty() || mode == ExitCommandMode::kOff) return status;
  std::vector<uint16_t> shown = keys;
  std::string command;
  bool entered = mode == ExitCommandMode::kRun && EnteredCommand(keys, command, shown);
  if (entered) {
    std::fflush(nullptr);
    // An empty line does nothing at the DOS prompt.
    if (!command.empty()) status = RunCommand(command, diagnostics);
  }
  if (!shown.empty()) std::fprintf(diagnostics, "zantic: keys left for DOS: %s\n", ShownKeys(shown).c_str());
  return status;
}

}  // namespace zantic
