// The speaker: the tones and silences of the Portfolio's sound services,
// played through the host's audio device (SDL2) when there is one, and
// recorded, when asked, into a WAV file: 16-bit signed mono PCM at 44100 Hz,
// a square wave at each tone's frequency for exactly its length and zero
// samples for each silence, back to back in the order played.
//
// A sound always takes its length, heard or not (but in the instant mode of
// the fuzz targets and unit tests), and Ctrl-C (or a stop signal) cuts it
// short at once. The WAV file is complete after every sound,
// so it is whole however the run ends.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace zantic {

enum class SoundMode : uint8_t {
  kAuto,  // the host's audio device when one can be opened, silence otherwise
  kOff,   // never a device
  // Never a device and no waiting: each sound is recorded (when asked) and
  // returns at once, as if it had played (the fuzz targets and unit tests).
  kInstant,
};

constexpr int kWavSampleRate = 44100;
// The square wave swings between these two sample values.
constexpr int16_t kWavAmplitude = 12000;

class Speaker {
 public:
  explicit Speaker(SoundMode mode);
  ~Speaker();
  Speaker(const Speaker&) = delete;
  Speaker& operator=(const Speaker&) = delete;

  // Records every sound from now on into the WAV file at `path` (made anew).
  // False, with the reason, when the file cannot be made.
  bool RecordTo(const std::string& path, std::string* problem);

  // Plays `hertz` (0: a silence) for `milliseconds` and returns when it has
  // played; false when Ctrl-C or a stop signal cut it short (what played is
  // recorded).
  bool Play(int hertz, int milliseconds);

 private:
  struct Device;
  void OpenDevice();
  void Record(int hertz, int64_t samples);
  void WriteHeader();

  SoundMode mode_;
  bool deviceTried_ = false;
  std::unique_ptr<Device> device_;
  std::FILE* wav_ = nullptr;
  uint32_t wavSamples_ = 0;
};

// The samples of a square wave of `hertz` from its start (0 Hz: silence):
// sample i lies in half-period floor(2 * hertz * i / 44100), the even halves
// high and the odd ones low.
int16_t SquareWaveSample(int hertz, int64_t i);

// The number of samples of `milliseconds` at 44100 Hz, rounded.
int64_t SamplesFor(int64_t milliseconds);

}  // namespace zantic
