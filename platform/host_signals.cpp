#include "platform/host_signals.h"

#include <signal.h>
#include <sys/time.h>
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
volatile sig_atomic_t forcedStatus = 0;

// How long a second stop signal leaves the interpreter to end by itself. The
// interpreter looks at the flags between statements and in every wait, so it
// normally ends long before this, with the screen's output and the program's
// files written out; only a run stuck where it cannot look is cut short.
constexpr suseconds_t kGraceMicroseconds = 500000;
// Once the run has taken the flags and is ending by itself it is not stuck:
// a loaded machine may take longer than the grace above to write out the
// screen's output and the program's files, so the grace grows to this.
constexpr time_t kEndingGraceSeconds = 10;
volatile sig_atomic_t endingByItself = 0;

void ArmGrace() {
  struct itimerval timer {};
  if (endingByItself) {
    timer.it_value.tv_sec = kEndingGraceSeconds;
  } else {
    timer.it_value.tv_usec = kGraceMicroseconds;
  }
  setitimer(ITIMER_REAL, &timer, nullptr);
}

void OnGraceOver(int) {
  if (emergencyRestore) emergencyRestore();
  _exit(forcedStatus);
}

// A second signal while the first is still untaken: the user insists. The
// run ends at the next look at the flags as for the first one, or when the
// grace time is over, whichever comes first.
void Insist(int status) {
  if (forcedStatus != 0) return;
  forcedStatus = status;
  struct sigaction action {};
  action.sa_handler = OnGraceOver;
  sigemptyset(&action.sa_mask);
  sigaction(SIGALRM, &action, nullptr);
  ArmGrace();
}

void OnSignal(int number) {
  if (number == SIGINT) {
    if (breakCount.fetch_add(1) >= 1) Insist(130);
    return;
  }
  if (stopSignal.exchange(number) != 0) Insist(128 + number);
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

int InsistedStatus() { return forcedStatus; }
void EndingByItself() {
  endingByItself = 1;
  if (forcedStatus != 0) ArmGrace();  // a grace already running grows
}
void RaiseStopSignal(int number) {
  int none = 0;
  stopSignal.compare_exchange_strong(none, number);
}

bool TakeBreak() { return breakCount.exchange(0) != 0; }
void SetEmergencyRestore(void (*restore)()) { emergencyRestore = restore; }

}  // namespace zantic
