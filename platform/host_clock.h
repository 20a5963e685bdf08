// The machine's clock: the host's local time, or a start time given by a host
// setting (ZANTIC_CLOCK=YYYY-MM-DDTHH:MM:SS) from which it runs on, so that
// tests of DATE$, TIME$ and TIMER have known values. The fuzz targets run it
// as virtual time instead: from the start time, each reading a fixed step on,
// so that a wait of any length ends after a few readings, the same in every run.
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
  // Virtual time from the start time given (see SetStart): every reading of
  // the clock moves it `stepMilliseconds` on, and nothing else does.
  bool SetVirtual(const std::string& start, int64_t stepMilliseconds);
  ClockReading Now() const;
  // BIOS ticks since midnight, 18.2 a second (0x1800B0 in a day).
  uint32_t TicksSinceMidnight() const;
  // Seconds since the epoch of the machine's clock (for RANDOMIZE).
  int64_t Seconds() const;

 private:
  bool fixed_ = false;
  int64_t startSeconds_ = 0;  // the given start, as a local broken-down time in seconds
  std::chrono::steady_clock::time_point startedAt_;
  int64_t virtualStep_ = 0;                // milliseconds a reading; 0: real time
  mutable int64_t virtualElapsed_ = 0;     // milliseconds since the start
  // Milliseconds since the start time (fixed start or virtual time).
  int64_t ElapsedMilliseconds() const;
};

}  // namespace zantic
