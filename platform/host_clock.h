// The machine's clock: the host's local time, or a start time given by a host
// setting (ZANTIC_CLOCK=YYYY-MM-DDTHH:MM:SS) from which it runs on, so that
// tests of DATE$, TIME$ and TIMER have known values.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace zantic {

struct ClockReading {
  int year, month, day, weekday;  // weekday 0 = Sunday
  int hour, minute, second, hundredths;
};

class HostClock {
 public:
  HostClock();
  // "YYYY-MM-DDTHH:MM:SS" (or with a blank for the T); false when malformed.
  bool SetStart(const std::string& text);
  ClockReading Now() const;
  // BIOS ticks since midnight, 18.2 a second (0x1800B0 in a day).
  uint32_t TicksSinceMidnight() const;
  // Seconds since the epoch of the machine's clock (for RANDOMIZE).
  int64_t Seconds() const;

 private:
  bool fixed_ = false;
  int64_t startSeconds_ = 0;  // the given start, as a local broken-down time in seconds
  std::chrono::steady_clock::time_point startedAt_;
};

}  // namespace zantic
