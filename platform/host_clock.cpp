/*
 * Turns either the host's local time or a given start time plus elapsed milliseconds into calendar
 * fields, a count of seconds and BIOS ticks. Both sources become a count of seconds since
 * 1970-01-01 in local calendar terms, which one routine splits into date and time. Once a start is
 * set, elapsed time comes from the steady clock, or in virtual mode from a counter that each
 * reading advances.
 */
#include "platform/host_clock.h"

#include <cstdio>
#include <ctime>

namespace zantic {

namespace {
// Days from 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so a leap day falls at the end of its year: 1970-01-01 becomes
  // year 1969, day 306.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + int64_t(doe) - 719468;
}

ClockReading FromSeconds(int64_t seconds, int hundredths) {
  // Rounds down for times before 1970 too, which keeps the rest within 0 to 86399: -1 second gives
  // day -1 and 23:59:59.
  int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
  int64_t rest = seconds - days * 86400;
  // civil_from_days
  int64_t z = days + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = unsigned(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t y = int64_t(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  ClockReading r{};
  r.year = int(y + (m <= 2));
  r.month = int(m);
  r.day = int(d);
  // The remainder may be as low as -6, so adding 11 (4 for Thursday, plus 7) keeps the sum
  // positive: day -1 gives 10 % 7 = 3, Wednesday.
  r.weekday = int(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  r.hour = int(rest / 3600);
  r.minute = int(rest / 60 % 60);
  r.second = int(rest % 60);
  r.hundredths = hundredths;
  return r;
}
}  // namespace

HostClock::HostClock() : startedAt_(std::chrono::steady_clock::now()) {}

bool HostClock::SetStart(const std::string& text) {
  int y, mo, d, h, mi, s;
  char sep;
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d%c%2d:%2d:%2d", &y, &mo, &d, &sep, &h, &mi, &s) != 7) return false;
  if ((sep != 'T' && sep != ' ') || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59 ||
      y < 1980 || y > 2099 || h < 0 || mi < 0 || s < 0) {
    return false;
  }
  fixed_ = true;
  startSeconds_ = DaysFromCivil(y, unsigned(mo), unsigned(d)) * 86400 + h * 3600 + mi * 60 + s;
  startedAt_ = std::chrono::steady_clock::now();
  return true;
}

namespace {

// The local time of a host instant, in seconds of the civil calendar.
int64_t LocalSeconds(std::time_t now) {
  std::tm local{};
  localtime_r(&now, &local);
  // The local fields are counted as if they had no time zone, so FromSeconds gives back the same
  // fields.
  return DaysFromCivil(local.tm_year + 1900, unsigned(local.tm_mon + 1), unsigned(local.tm_mday)) * 86400 +
         local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
}

}  // namespace

bool HostClock::SetVirtual(const std::string& start, int64_t stepMilliseconds) {
  // The step is tested first because a successful SetStart already changes the clock.
  if (stepMilliseconds <= 0 || !SetStart(start)) return false;
  virtualStep_ = stepMilliseconds;
  virtualElapsed_ = 0;
  return true;
}

int64_t HostClock::ElapsedMilliseconds() const {
  // Advances before returning, so the first reading is already one step past the start; a caller
  // must call this once per reading.
  if (virtualStep_ != 0) return virtualElapsed_ += virtualStep_;
  auto elapsed = std::chrono::steady_clock::now() - startedAt_;
  return std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
}

int64_t HostClock::Seconds() const {
  if (fixed_) return startSeconds_ + ElapsedMilliseconds() / 1000;
  return LocalSeconds(std::time(nullptr));
}

// The seconds and the hundredths come from one reading of the clock, so the
// time never steps back at the turn of a second.
ClockReading HostClock::Now() const {
  if (fixed_) {
    int64_t milliseconds = ElapsedMilliseconds();
    return FromSeconds(startSeconds_ + milliseconds / 1000, int(milliseconds / 10 % 100));
  }
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return FromSeconds(LocalSeconds(ts.tv_sec), int(ts.tv_nsec / 10000000));
}

uint32_t HostClock::TicksSinceMidnight() const {
  // A single reading supplies all the fields, and in virtual mode costs one step. Noon gives
  // 786520 ticks.
  ClockReading r = Now();
  double seconds = r.hour * 3600.0 + r.minute * 60.0 + r.second + r.hundredths / 100.0;
  // 1573040 ticks (0x1800B0) in 86400 seconds.
  return uint32_t(seconds * 1573040.0 / 86400.0);
}

}  // namespace zantic
