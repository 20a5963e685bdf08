#include "platform/host_signals.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>

namespace zantic {

namespace signal_flags {
std::atomic<int> breakCount{0};
std::atomic<int> stopSignal{0};
}  // namespace signal_flags

namespace {
using signal_flags::breakCount;
using signal_flags::stopSignal;
void (*emergencyRestore)() = nullptr;

void OnSignal(int number) {
  if (number == SIGINT) {
    // A second Ctrl-C while the first is still untaken: the program does not
    // look at the keyboard; leave at once with the terminal restored.
    if (breakCount.fetch_add(1) >= 1) {
      if (emergencyRestore) emergencyRestore();
      _exit(130);
    }
    return;
  }
  if (stopSignal.exchange(number) != 0) {
    if (emergencyRestore) emergencyRestore();
    _exit(128 + number);
  }
}
}  // namespace

void InstallSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocking key read returns with EINTR
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
  sigaction(SIGQUIT, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

bool TakeBreak() { return breakCount.exchange(0) != 0; }
void SetEmergencyRestore(void (*restore)()) { emergencyRestore = restore; }

}  // namespace zantic
